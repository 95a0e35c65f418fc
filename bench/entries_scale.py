#!/usr/bin/env python3
"""Scale run of the entry commands against the reference library.

Generates reference libraries and times two scripts at two sizes (a tenth
and the whole):
  regenerateall  N entries in 4 libraries, in chains of at most 5 entries
                 that inherit from one another, listed in the worst order
                 (each turn regenerates one more link of every chain)
  copy item      every entry of an M-entry library into an empty one

For each run it prints the ORCA calls made (counted once with the call
trace on), the best wall time of several untraced runs, and the time per
call; linear growth shows as a steady time per call.

With --log-to-file the log goes to a file, as a CI job sends it, instead of
/dev/null; each line is then written to the file as it ends.

Usage: bench/entries_scale.py [--tarvik build/bin/tarvik]
                              [--orca build/bin/liborcaref.so]
                              [--entries 2000] [--copies 5000] [--repeat 3]
                              [--log-to-file]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import orcaref_library  # noqa: E402

LIBRARIES = 4
CHAIN_LENGTH = 5


def chain_entries(count):
    """Per library, the entries of count / 5 chains: k_z from a built-in
    class, k_1 from k_z, k_2 from k_1 and so on. Link d lives in library
    d - 1 and the base in the last one, after the links: the first pass
    regenerates only the bases, and the retry list (last failure first)
    holds every chain's deepest link first, so each turn regenerates just
    one more link of every chain."""
    libraries = [[] for _ in range(LIBRARIES)]
    for chain in range(count // CHAIN_LENGTH):
        prefix = "c%05d" % chain
        ancestor = prefix + "_z"
        libraries[-1].append(("uo", ancestor, "nonvisualobject", False))
        for depth in range(1, CHAIN_LENGTH):
            name = "%s_%d" % (prefix, depth)
            libraries[depth - 1].append(("uo", name, ancestor, False))
            ancestor = name
    return libraries


def write_library(path, entries):
    with open(path, "wb") as f:
        f.write(orcaref_library.library_bytes(entries))


def run(options, work, script, trace):
    env = dict(os.environ)
    env.pop("ORCAREF_TRACE", None)
    if trace:
        env["ORCAREF_TRACE"] = os.path.join(work, "calls.trace")
    log_path = os.path.join(work, "run.log") if options.log_to_file else os.devnull
    with open(log_path, "wb") as log:
        started = time.perf_counter()
        result = subprocess.run([options.tarvik, script], cwd=work, env=env, stdout=log)
    elapsed = time.perf_counter() - started
    if result.returncode != 0:
        sys.exit("bench: %s failed in %s" % (script, work))
    return elapsed


def measure(options, name, prepare, body):
    """Prepares fresh libraries before every run; gives (calls, best seconds)."""
    work = tempfile.mkdtemp(prefix="tarvik-bench-")
    try:
        script = os.path.join(work, "bench.tvk")
        with open(script, "w") as f:
            f.write("session begin %s\n%s\n" % (options.orca, body))
        prepare(work)
        run(options, work, script, trace=True)
        with open(os.path.join(work, "calls.trace"), "rb") as f:
            calls = sum(1 for _ in f)
        best = float("inf")
        for _ in range(options.repeat):
            prepare(work)
            best = min(best, run(options, work, script, trace=False))
        print("%-26s %8d calls %9.3f s %8.1f us/call" % (name, calls, best, best / calls * 1e6))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def regenerate_all(options, entries):
    libraries = chain_entries(entries)
    names = ["lib%d.pbl" % n for n in range(LIBRARIES)]

    def prepare(work):
        for name, library in zip(names, libraries):
            write_library(os.path.join(work, name), library)

    body = "set liblist begin\n%s\nset liblist end\nregenerateall" % "\n".join(names)
    measure(options, "regenerateall %d" % entries, prepare, body)


def copy_item(options, entries):
    def prepare(work):
        write_library(os.path.join(work, "big.pbl"),
                      [("fn", "f_%06d" % n, None, True) for n in range(entries)])
        write_library(os.path.join(work, "copy.pbl"), [])

    measure(options, "copy item %d" % entries, prepare, "copy item big.pbl,,,copy.pbl")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tarvik", default="build/bin/tarvik")
    parser.add_argument("--orca", default="build/bin/liborcaref.so")
    parser.add_argument("--entries", type=int, default=2000)
    parser.add_argument("--copies", type=int, default=5000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--log-to-file", action="store_true")
    options = parser.parse_args()
    options.tarvik = os.path.abspath(options.tarvik)
    options.orca = os.path.abspath(options.orca)
    for entries in (options.entries // 10, options.entries):
        regenerate_all(options, entries)
    for entries in (options.copies // 10, options.copies):
        copy_item(options, entries)


if __name__ == "__main__":
    main()
