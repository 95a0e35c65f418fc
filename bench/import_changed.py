#!/usr/bin/env python3
"""What TARVIK_IMPORT=changed saves on a workspace that keeps its libraries.

The PFC application of the shared corpus (see tests/corpus/) is imported
through its target file into fresh orcaref libraries and built, as a CI
job's first build would do. Then the same import runs again on the kept
libraries, each run timed and its compile calls counted in orcaref's trace:

  full, fresh libraries      today's import into empty libraries
  all, kept libraries        today's import again (TARVIK_IMPORT unset)
  changed, nothing changed   TARVIK_IMPORT=changed: no compile call
  changed, 1 in 100 changed  TARVIK_IMPORT=changed after one source file in
                             a hundred gained a line: one compile call each

The corpus is read where it lies; its sources are copied into a scratch
directory (never into the repository) so that some can be changed. Before
each timed run the libraries are put back as the build left them.

Usage:
  bench/import_changed.py --tarvik build/bin/tarvik --orca build/bin/liborcaref.so \\
      [--repeat 3] [--corpus DIR]

The best of --repeat runs is reported for each step. Without the corpus the
script says so and exits with 77.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "corpus"))
from target_build import SKIPPED, TARGET, application_folder, default_corpus  # noqa: E402

BINARY_MARKER = b"Start of PowerBuilder Binary Data Section"
COMPILE_CALL = "PBORCA_CompileEntryImport("


def run(options, work, lines, mode=None):
    """Runs the script; gives its time, the number of compile calls and of
    all ORCA calls, and its output."""
    with open(os.path.join(work, "bench.tvk"), "w") as f:
        f.write("session begin %%ORCA%%\n" + "\n".join(lines) + "\n")
    trace = os.path.join(work, "bench.trace")
    if os.path.exists(trace):
        os.remove(trace)
    env = dict(os.environ, ORCA=os.path.abspath(options.orca), ORCAREF_TRACE=trace, LANG="C")
    env.pop("TARVIK_IMPORT", None)
    if mode:
        env["TARVIK_IMPORT"] = mode
    start = time.perf_counter()
    done = subprocess.run([os.path.abspath(options.tarvik), "bench.tvk"], cwd=work, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    elapsed = time.perf_counter() - start
    output = done.stdout.decode("latin-1")
    if done.returncode != 0:
        sys.exit("tarvik failed:\n%s" % output[-3000:])
    with open(trace, encoding="latin-1") as f:
        calls = f.read().splitlines()
    compiles = sum(1 for line in calls if line.startswith(COMPILE_CALL))
    return elapsed, compiles, len(calls), output


def libraries(work):
    found = []
    for folder, _, names in os.walk(work):
        found += [os.path.join(folder, n) for n in names if n.lower().endswith(".pbl")]
    return found


def snapshot(work, keep):
    for path in libraries(work):
        shutil.copyfile(path, os.path.join(keep, os.path.relpath(path, work).replace(os.sep, "_")))


def restore(work, keep):
    for path in libraries(work):
        shutil.copyfile(os.path.join(keep, os.path.relpath(path, work).replace(os.sep, "_")), path)


def imported_files(output, work):
    """The files an import with TARVIK_IMPORT=changed named as unchanged."""
    files = []
    for line in output.splitlines():
        if line.startswith("\tunchanged: "):
            path = line[len("\tunchanged: "):].replace("\\", os.sep)
            files.append(os.path.join(work, path))
    return files


def change_one_in_a_hundred(files):
    """Adds a line at the end of every hundredth file without a binary
    section; gives how many were changed."""
    changed = 0
    for path in sorted(files)[::100]:
        with open(path, "rb") as f:
            data = f.read()
        if BINARY_MARKER in data:
            continue
        with open(path, "wb") as f:
            f.write(data + b"\r\n")
        changed += 1
    return changed


def best(options, work, keep, lines, mode):
    results = []
    for _ in range(options.repeat):
        restore(work, keep)
        results.append(run(options, work, lines, mode))
    return min(results, key=lambda r: r[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--corpus", default=default_corpus())
    options = parser.parse_args()
    corpus = application_folder(os.path.abspath(options.corpus))
    if corpus is None:
        print("import_changed: skipped, no %s in %s" % (TARGET, os.path.abspath(options.corpus)))
        return SKIPPED

    with tempfile.TemporaryDirectory(prefix="tarvik_import_changed_") as scratch:
        work = os.path.join(scratch, "work")
        source = os.path.join(scratch, "src")
        keep = os.path.join(scratch, "keep")
        shutil.copytree(corpus, source)
        for directory, _, _ in os.walk(corpus):
            os.makedirs(os.path.join(work, os.path.relpath(directory, corpus)), exist_ok=True)
        shutil.copyfile(os.path.join(corpus, TARGET), os.path.join(work, TARGET))
        os.makedirs(keep)

        target_import = ["target set liblist " + TARGET, "target import %s, %s" % (TARGET, os.path.join(source, "pfcapp"))]
        fresh = []
        for _ in range(options.repeat):
            for path in libraries(work):
                os.remove(path)
            fresh.append(run(options, work, ["target create lib " + TARGET] + target_import))
        full = min(fresh, key=lambda r: r[0])
        run(options, work, ["target set liblist " + TARGET, "target set app " + TARGET,
                            "build app full"])
        snapshot(work, keep)

        rows = [("full, fresh libraries", full)]
        rows.append(("all, kept libraries", best(options, work, keep, target_import, None)))
        unchanged = best(options, work, keep, target_import, "changed")
        rows.append(("changed, nothing changed", unchanged))
        files = imported_files(unchanged[3], work)
        changed = change_one_in_a_hundred(files)
        rows.append(("changed, %d of %d files changed" % (changed, len(files)),
                     best(options, work, keep, target_import, "changed")))

    print("| run | compile calls | ORCA calls | time |")
    print("|---|---:|---:|---:|")
    for name, (elapsed, compiles, calls, _) in rows:
        print("| %s | %d | %d | %.3f s |" % (name, compiles, calls, elapsed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
