#!/usr/bin/env python3
"""What a folder spelled in other letter case costs an import.

N small export files (default 10000) lie in the folder "src". Each variant
times one run of tarvik importing all of them into a fresh orcaref library,
spelled two ways:

  pattern  "import src/*.srw, lib.pbl"  against  "import SRC/*.SRW, lib.pbl"
  lines    N lines "import src\\w_00000.srw, lib.pbl"  against  the same
           lines spelled "import SRC\\W_00000.SRW, lib.pbl"

The ratio column is the other spelling's time over the exact one's; it
should stay at or below 1.2 (the folder is read once for the run, not once
per file).

Usage:
  bench/letter_case.py --tarvik build/bin/tarvik --orca build/bin/liborcaref.so \\
      [--count 10000] [--repeat 3]

The best of --repeat runs is reported for each step.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_scale import LIBRARY_HEADER, write_sources  # noqa: E402


def script_lines(variant, spelling, count):
    if variant == "pattern":
        return ["import src/*.srw, lib.pbl" if spelling == "exact"
                else "import SRC/*.SRW, lib.pbl"]
    line = "import src\\w_%05d.srw, lib.pbl"
    if spelling != "exact":
        line = "import SRC\\W_%05d.SRW, lib.pbl"
    return [line % i for i in range(count)]


def timed_run(options, work, lines):
    with open(os.path.join(work, "lib.pbl"), "wb") as f:
        f.write(LIBRARY_HEADER)
    with open(os.path.join(work, "script.tvk"), "w") as f:
        f.write("session begin %%ORCA%%\n" + "\n".join(lines) + "\n")
    env = dict(os.environ, ORCA=options.orca)
    env.pop("ORCAREF_TRACE", None)
    start = time.perf_counter()
    done = subprocess.run([options.tarvik, "script.tvk"], cwd=work, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("tarvik failed:\n%s" % done.stdout.decode()[-2000:])
    return elapsed


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--repeat", type=int, default=3)
    options = parser.parse_args(argv)
    options.tarvik = os.path.abspath(options.tarvik)
    options.orca = os.path.abspath(options.orca)

    work = tempfile.mkdtemp(prefix="tarvik-case-")
    try:
        write_sources(os.path.join(work, "src"), options.count)
        print("%8s %8s %10s %10s %7s" % ("variant", "files", "exact s", "other s", "ratio"))
        for variant in ("pattern", "lines"):
            best = {}
            # Alternated, so that a slow spell of the machine hits both.
            for _ in range(options.repeat):
                for spelling in ("exact", "other"):
                    lines = script_lines(variant, spelling, options.count)
                    elapsed = timed_run(options, work, lines)
                    best[spelling] = min(best.get(spelling, float("inf")), elapsed)
            print("%8s %8d %10.3f %10.3f %7.2f" % (variant, options.count, best["exact"],
                                                   best["other"],
                                                   best["other"] / best["exact"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
