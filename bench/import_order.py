#!/usr/bin/env python3
"""What TARVIK_ORDER=ancestry saves, and what the ordering costs.

The PFC application of the shared corpus (see tests/corpus/) is imported
through its target file into fresh orcaref libraries, then regenerated with
"regenerateall", once in the listed order and once with
TARVIK_ORDER=ancestry. For each order it reports the import's compile calls
and how many of them failed (counted in orcaref's trace), the compile calls
of "regenerateall" and its other ORCA calls (the ancestry order reads each
entry's source back), and the wall time of the import and of the
regeneration, the best of --repeat runs made without the trace.

The two imports make the same compile calls, one per file, but a failed
compile costs orcaref more than one that succeeds, so their difference is
not the ordering's cost. That is measured apart: the same import again over
the libraries it filled, with TARVIK_IMPORT=changed, makes no compile call
and the same read-back calls in either order, so its time in ancestry order
less its time in listed order is what reading each file's ancestor and
sorting costs; it is given as a share of the listed import's time. For
these two figures the processor time of the program (user and system, the
library's included) is taken, which a machine busy with other work changes
less than the wall time.

Usage:
  bench/import_order.py --tarvik build/bin/tarvik --orca build/bin/liborcaref.so \\
      [--repeat 5] [--corpus DIR] [--lf]

With --lf the sources are LF copies read with TARVIK_IMPORT_LINE_ENDS=any.
Without the corpus the script says so and exits with 77.
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "corpus"))
from target_build import SKIPPED, TARGET, application_folder, default_corpus, lf_copy  # noqa: E402

IMPORT = "PBORCA_CompileEntryImport("
REGENERATE = "PBORCA_CompileEntryRegenerate("


def run(options, work, lines, order, trace=False, mode=None):
    """Runs the script; gives its wall time, its processor time and the
    trace's lines (none without the trace)."""
    with open(os.path.join(work, "bench.tvk"), "w") as f:
        f.write("session begin %%ORCA%%\n" + "\n".join(lines) + "\n")
    trace_path = os.path.join(work, "bench.trace")
    if os.path.exists(trace_path):
        os.remove(trace_path)
    env = dict(os.environ, ORCA=os.path.abspath(options.orca), LANG="C")
    for name in ("TARVIK_ORDER", "TARVIK_REGENERATEALL", "TARVIK_IMPORT", "ORCAREF_TRACE"):
        env.pop(name, None)
    env["TARVIK_ORDER"] = order
    if options.lf:
        env["TARVIK_IMPORT_LINE_ENDS"] = "any"
    if trace:
        env["ORCAREF_TRACE"] = trace_path
    if mode:
        env["TARVIK_IMPORT"] = mode
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run([os.path.abspath(options.tarvik), "bench.tvk"], cwd=work, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    processor = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if done.returncode != 0:
        sys.exit("tarvik failed:\n%s" % done.stdout.decode("latin-1")[-3000:])
    if not trace:
        return elapsed, processor, []
    with open(trace_path, encoding="latin-1") as f:
        return elapsed, processor, f.read().splitlines()


def fresh_libraries(work):
    for folder, _, names in os.walk(work):
        for name in names:
            if name.lower().endswith(".pbl"):
                os.remove(os.path.join(folder, name))


def compiles(calls, prefix):
    made = [line for line in calls if line.startswith(prefix)]
    return len(made), sum(1 for line in made if not line.endswith(") = 0"))


def target_import(source):
    return ["target set liblist " + TARGET,
            "target import %s, %s" % (TARGET, os.path.join(source, "pfcapp"))]


def unchanged_import_time(options, work, source, order):
    """The least processor time of an import that compiles nothing."""
    return min(run(options, work, target_import(source), order, mode="changed")[1]
               for _ in range(options.repeat))


def measure(options, work, source, order):
    """The row of one order: counts from a traced run, times from the best
    of the untraced ones."""
    create = ["target create lib " + TARGET]
    regenerate = ["target set liblist " + TARGET, "regenerateall"]

    fresh_libraries(work)
    calls = run(options, work, create + target_import(source), order, trace=True)[2]
    imported, import_failed = compiles(calls, IMPORT)
    calls = run(options, work, regenerate, order, trace=True)[2]
    regenerated, _ = compiles(calls, REGENERATE)
    other = sum(1 for line in calls if line.startswith("PBORCA_LibraryEntry"))

    imports, regenerations = [], []
    for _ in range(options.repeat):
        fresh_libraries(work)
        run(options, work, create, order)
        imports.append(run(options, work, target_import(source), order))
        regenerations.append(run(options, work, regenerate, order))
    return {"imported": imported, "import_failed": import_failed, "regenerated": regenerated,
            "read_back": other, "import_time": min(r[0] for r in imports),
            "import_processor": min(r[1] for r in imports),
            "regenerate_time": min(r[0] for r in regenerations)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--corpus", default=default_corpus())
    parser.add_argument("--lf", action="store_true")
    options = parser.parse_args()
    corpus = application_folder(os.path.abspath(options.corpus))
    if corpus is None:
        print("import_order: skipped, no %s in %s" % (TARGET, os.path.abspath(options.corpus)))
        return SKIPPED

    with tempfile.TemporaryDirectory(prefix="tarvik_import_order_") as scratch:
        work = os.path.join(scratch, "work")
        source = corpus
        if options.lf:
            source = os.path.join(scratch, "lf")
            lf_copy(corpus, source)
        for directory, _, _ in os.walk(corpus):
            os.makedirs(os.path.join(work, os.path.relpath(directory, corpus)), exist_ok=True)
        shutil.copyfile(os.path.join(corpus, TARGET), os.path.join(work, TARGET))
        rows = [(order, measure(options, work, source, order)) for order in ("listed", "ancestry")]
        unchanged = {order: unchanged_import_time(options, work, source, order)
                     for order in ("listed", "ancestry")}

    print("| TARVIK_ORDER | import compile calls | failed | regenerateall compile calls "
          "| its information and export calls | import | regenerateall |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for order, row in rows:
        print("| %s | %d | %d | %d | %d | %.3f s | %.3f s |" % (
            order, row["imported"], row["import_failed"], row["regenerated"], row["read_back"],
            row["import_time"], row["regenerate_time"]))
    listed = rows[0][1]
    cost = unchanged["ancestry"] - unchanged["listed"]
    print("\nprocessor time: import listed %.3f s; import compiling nothing "
          "(TARVIK_IMPORT=changed) listed %.3f s, ancestry %.3f s"
          % (listed["import_processor"], unchanged["listed"], unchanged["ancestry"]))
    print("ordering: %+.3f s, %+.1f %% of the listed import's processor time" %
          (cost, 100.0 * cost / listed["import_processor"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
