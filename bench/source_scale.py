#!/usr/bin/env python3
"""How import and export scale with the number of files.

For each count N (default 1000, 2000, 5000, 10000) the script writes N small
export files, then times two runs of tarvik against one fresh orcaref
library: "import src/*.srw, lib.pbl" (every file into the library) and
"export lib.pbl,,, out" (every entry back out). Time must grow linearly with
N: the last column, microseconds per file, should stay flat.

Usage:
  bench/source_scale.py --tarvik build/bin/tarvik --orca build/bin/liborcaref.so \\
      [--counts 1000,2000,5000,10000] [--repeat 3]

The best of --repeat runs is reported for each step.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

LIBRARY_HEADER = b"ORCAREF1" + b"\0" * 8


def write_sources(folder, count):
    os.makedirs(folder)
    for i in range(count):
        name = "w_%05d" % i
        text = ("$PBExportHeader$%s.srw\r\n$PBExportComments$window %d\r\n"
                "global type %s from window\r\ninteger width = %d\r\nend type\r\n" % (
                    name, i, name, i))
        with open(os.path.join(folder, name + ".srw"), "wb") as f:
            f.write(text.encode("ascii"))


def timed_run(options, work, command):
    with open(os.path.join(work, "script.tvk"), "w") as f:
        f.write("session begin %%ORCA%%\n" + command + "\n")
    env = dict(os.environ, ORCA=options.orca)
    env.pop("ORCAREF_TRACE", None)
    start = time.perf_counter()
    done = subprocess.run([options.tarvik, "script.tvk"], cwd=work, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("tarvik failed on %r:\n%s" % (command, done.stdout.decode()[-2000:]))
    return elapsed


def measure(options, count):
    best_import = best_export = float("inf")
    for _ in range(options.repeat):
        work = tempfile.mkdtemp(prefix="tarvik-scale-")
        try:
            write_sources(os.path.join(work, "src"), count)
            os.makedirs(os.path.join(work, "out"))
            with open(os.path.join(work, "lib.pbl"), "wb") as f:
                f.write(LIBRARY_HEADER)
            best_import = min(best_import, timed_run(options, work, "import src/*.srw, lib.pbl"))
            best_export = min(best_export, timed_run(options, work, "export lib.pbl,,, out"))
            exported = len(os.listdir(os.path.join(work, "out")))
            if exported != count:
                sys.exit("%d files exported of %d" % (exported, count))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return best_import, best_export


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--counts", default="1000,2000,5000,10000")
    parser.add_argument("--repeat", type=int, default=3)
    options = parser.parse_args(argv)
    options.tarvik = os.path.abspath(options.tarvik)
    options.orca = os.path.abspath(options.orca)

    print("%8s %10s %10s %14s %14s" % ("files", "import s", "export s", "import us/file",
                                       "export us/file"))
    for count in (int(c) for c in options.counts.split(",")):
        imported, exported = measure(options, count)
        print("%8d %10.3f %10.3f %14.1f %14.1f" % (count, imported, exported,
                                                   imported / count * 1e6,
                                                   exported / count * 1e6))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
