#!/usr/bin/env python3
"""Runs examples/build/build.tvk, the whole build of the example
application, on a scratch copy of its folder, and checks what it leaves:
the log ends in OK, the executable names the libraries with their flags and
the version information, the dynamic library holds the report objects, and
the exported sources are byte for byte the sources that were imported.

Usage:
  build_example.py --tarvik PROGRAM [--launcher CMD]

The script names the reference library as "orcaref.dll", found beside
tarvik.
"""

import argparse
import filecmp
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                       "build")
TIMEOUT_SECONDS = 120

EXPECTED_LINES = [
    "application: pbl\\shop.pbl shop",
    "icon: shop.ico",
    "pbr: shop.pbr",
    "library: pbl\\shop.pbl 0",
    "library: pbl\\common.pbl 0",
    "library: pbl\\reports.pbl 1",
    "entry: pbl\\shop.pbl w_main 7",
    "entry: pbl\\common.pbl w_base 7",
    "company_name: Example Ltd",
    "file_version: 1.0.12 (demo build)",
]


def check(work, code, output):
    problems = []
    if code != 0 or not output.endswith("\nOK\n"):
        return ["build.tvk ended with %d:\n%s" % (code, output)]
    with open(os.path.join(work, "shop.exe"), encoding="latin-1") as f:
        manifest = f.read().splitlines()
    problems += ["shop.exe lacks %r" % line for line in EXPECTED_LINES if line not in manifest]
    with open(os.path.join(work, "pbl", "reports.pbd"), encoding="latin-1") as f:
        pbd = f.read().splitlines()
    if "entry: w_report 7 compiled" not in pbd or "pbr: reports.pbr" not in pbd:
        problems.append("reports.pbd is not the report library:\n" + "\n".join(pbd))
    sources = [name for name in os.listdir(os.path.join(work, "src")) if ".sr" in name]
    _, mismatch, errors = filecmp.cmpfiles(os.path.join(work, "src"),
                                           os.path.join(work, "export"), sources, shallow=False)
    problems += ["export/%s differs from src/%s" % (name, name) for name in mismatch + errors]
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--launcher", default="")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="tarvik_example_") as scratch:
        work = os.path.join(scratch, "build")
        shutil.copytree(EXAMPLE, work)
        argv = shlex.split(args.launcher) + [os.path.abspath(args.tarvik), "build.tvk"]
        done = subprocess.run(argv, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT_SECONDS)
        output = done.stdout.replace(b"\r\n", b"\n").decode("latin-1")
        problems = check(work, done.returncode, output)
    for problem in problems:
        print(problem)
    print("example: %s" % ("FAILED" if problems else "built as expected"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
