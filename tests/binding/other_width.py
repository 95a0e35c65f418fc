#!/usr/bin/env python3
"""A reference library of the other width, named on "session begin": the
32-bit program given a 64-bit library and the 64-bit program given a 32-bit
one. Each must name the library and give the loader's reason on the script's
line, then end in FAIL with exit code 1; no crash, no call into the library.

Usage:
  other_width.py --tarvik PROGRAM --orca LIBRARY [--launcher CMD]
                 --other-tarvik PROGRAM --other-orca LIBRARY

PROGRAM and LIBRARY are of one width (run under the launcher when given),
the other pair of the other width (run as they are). Exit status 0 when both
runs hold, 1 otherwise.
"""

import argparse
import os
import shlex
import subprocess
import sys
import tempfile

TIMEOUT = 60
SCRIPT = "script.tvk"


def refusal_problem(argv, library):
    """Runs `argv` on a script that begins a session with `library`; the
    problem with what it did, or "" when it refused the library as it should."""
    with tempfile.TemporaryDirectory(prefix="tarvik_width_") as work:
        with open(os.path.join(work, SCRIPT), "wb") as f:
            f.write(b"session begin %s\r\n" % library.encode())
        done = subprocess.run(argv + [SCRIPT], cwd=work, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                              timeout=TIMEOUT)
    output = done.stdout.decode("latin-1")
    lines = output.split("\n")
    prefix = "%s (1) : %s: " % (SCRIPT, library)
    holds = (done.returncode == 1 and len(lines) == 5 and lines[0] == "session begin"
             and lines[1].startswith(prefix) and len(lines[1]) > len(prefix)
             and lines[2:] == ["", "FAIL", ""])
    if holds:
        print("other width: %s" % lines[1])
        return ""
    return "%s with %s: exit code %d, output:\n%s" % (argv[-1], library, done.returncode, output)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--other-tarvik", required=True)
    parser.add_argument("--other-orca", required=True)
    options = parser.parse_args()
    program = shlex.split(options.launcher) + [os.path.abspath(options.tarvik)]
    other_program = [os.path.abspath(options.other_tarvik)]
    problems = [refusal_problem(program, os.path.abspath(options.other_orca)),
                refusal_problem(other_program, os.path.abspath(options.orca))]
    problems = [p for p in problems if p]
    for problem in problems:
        print("other width: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
