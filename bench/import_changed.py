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
      [--repeat 3] [--copies N] [--corpus DIR]

With --copies N the application is N times as large: its libraries' export
and PBG files are copied N-1 times more, every object, file, folder and
library name of a copy given the ending _cK (K = 2..N) wherever it is
spelled (file names, PBG lines, headers, ancestors, references), and the
target's library list names every copy's libraries too.

The best of --repeat runs is reported for each step: its wall time and its
processor time (user and system, of tarvik with orcaref in it; a machine
busy with other work changes it less than the wall time). The timed runs
are made without orcaref's trace, which would add the quoting of every
imported source to the full imports; the calls are counted in one more run
with it. The last line gives the unchanged import's time over the full
import's. Without the corpus the script says so and exits with 77.
"""

import argparse
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "corpus"))
from target_build import (SKIPPED, TARGET, application_folder, default_corpus,  # noqa: E402
                          target_values)

BINARY_MARKER = b"Start of PowerBuilder Binary Data Section"
COMPILE_CALL = "PBORCA_CompileEntryImport("


class Result:
    def __init__(self, wall, cpu, output):
        self.wall, self.cpu, self.output = wall, cpu, output
        self.compiles = self.calls = 0


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(options, work, lines, mode=None, traced=False):
    """Runs the script; gives its wall and processor time and its output,
    and with `traced` the number of compile calls and of all ORCA calls."""
    with open(os.path.join(work, "bench.tvk"), "w") as f:
        f.write("session begin %%ORCA%%\n" + "\n".join(lines) + "\n")
    trace = os.path.join(work, "bench.trace")
    if os.path.exists(trace):
        os.remove(trace)
    env = dict(os.environ, ORCA=os.path.abspath(options.orca), LANG="C")
    env.pop("ORCAREF_TRACE", None)
    if traced:
        env["ORCAREF_TRACE"] = trace
    env.pop("TARVIK_IMPORT", None)
    if mode:
        env["TARVIK_IMPORT"] = mode
    cpu = children_cpu()
    start = time.perf_counter()
    done = subprocess.run([os.path.abspath(options.tarvik), "bench.tvk"], cwd=work, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    result = Result(time.perf_counter() - start, children_cpu() - cpu,
                    done.stdout.decode("latin-1"))
    if done.returncode != 0:
        sys.exit("tarvik failed:\n%s" % result.output[-3000:])
    if traced:
        with open(trace, encoding="latin-1") as f:
            calls = f.read().splitlines()
        result.compiles = sum(1 for line in calls if line.startswith(COMPILE_CALL))
        result.calls = len(calls)
    return result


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


def best(results):
    """The least wall and the least processor time of the untimed runs (the
    first, traced, only counts), with the call counts of the traced one."""
    timed = results[1:] or results
    fastest = min(timed, key=lambda r: r.wall)
    fastest.cpu = min(r.cpu for r in timed)
    fastest.compiles, fastest.calls = results[0].compiles, results[0].calls
    return fastest


def best_on_kept(options, work, keep, lines, mode):
    results = []
    for attempt in range(options.repeat + 1):
        restore(work, keep)
        results.append(run(options, work, lines, mode, traced=attempt == 0))
    return best(results)


# ---- a larger application: the corpus's libraries copied under other names ----

NAME = re.compile(rb"[A-Za-z0-9_]+")


def library_folders(corpus):
    """The folders of the target's libraries, relative to the corpus."""
    target_folder = os.path.dirname(TARGET)
    return [os.path.normpath(os.path.join(target_folder, os.path.dirname(value.replace("\\", "/"))))
            for value in target_values(os.path.join(corpus, TARGET), "LibList")]


def renamer(corpus, folders, copy):
    """Gives each name of an object, a library or its folder the ending of
    the copy, wherever it is spelled and in whatever letter case."""
    names = set()
    for folder in folders:
        names.add(os.path.basename(folder).lower())
        for name in os.listdir(os.path.join(corpus, folder)):
            names.add(os.path.splitext(name)[0].lower())
    ending = b"_c%d" % copy

    def rename(text):
        return NAME.sub(lambda m: m.group(0) + ending if m.group(0).decode().lower() in names
                        else m.group(0), text)
    return rename


def copied_value(value, rename):
    """A library of the target's list as the copy's library, spelled as the
    target file spells it: relative to its folder, backslashes doubled."""
    target_folder = os.path.dirname(TARGET)
    library = os.path.normpath(os.path.join(target_folder, value.replace("\\", "/")))
    copied = rename(library.encode()).decode()
    return os.path.relpath(copied, target_folder).replace(os.sep, "\\\\")


def add_copies(corpus, source, work, copies):
    """Writes copies 2..N of the target's libraries beside the corpus's
    (sources into `source`, empty folders for the libraries into `work`)
    and names their libraries in the work folder's target file."""
    folders = library_folders(corpus)
    target = os.path.join(work, TARGET)
    with open(target, "rb") as f:
        text = f.read()
    values = re.search(rb'LibList\s*"([^"]*)"', text, re.I)
    added = []
    for copy in range(2, copies + 1):
        rename = renamer(corpus, folders, copy)
        for folder in folders:
            copied = rename(folder.encode()).decode()
            os.makedirs(os.path.join(source, copied))
            os.makedirs(os.path.join(work, copied), exist_ok=True)
            for name in os.listdir(os.path.join(corpus, folder)):
                if name == os.path.basename(TARGET):
                    continue
                with open(os.path.join(corpus, folder, name), "rb") as f:
                    data = f.read()
                with open(os.path.join(source, copied, rename(name.encode()).decode()), "wb") as f:
                    f.write(rename(data))
        added += [copied_value(value, rename) for value in
                  target_values(os.path.join(corpus, TARGET), "LibList")]
    listed = b";".join([values.group(1)] + [value.encode() for value in added])
    with open(target, "wb") as f:
        f.write(text[:values.start(1)] + listed + text[values.end(1):])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--copies", type=int, default=1)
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

        if options.copies > 1:
            add_copies(corpus, source, work, options.copies)

        target_import = ["target set liblist " + TARGET,
                         "target import %s, %s" % (TARGET, os.path.join(source, "pfcapp"))]
        fresh = []
        for attempt in range(options.repeat + 1):
            for path in libraries(work):
                os.remove(path)
            fresh.append(run(options, work, ["target create lib " + TARGET] + target_import,
                             traced=attempt == 0))
        full = best(fresh)
        run(options, work, ["target set liblist " + TARGET, "target set app " + TARGET,
                            "build app full"])
        snapshot(work, keep)

        rows = [("full, fresh libraries", full)]
        rows.append(("all, kept libraries", best_on_kept(options, work, keep, target_import,
                                                         None)))
        unchanged = best_on_kept(options, work, keep, target_import, "changed")
        rows.append(("changed, nothing changed", unchanged))
        files = imported_files(unchanged.output, work)
        changed = change_one_in_a_hundred(files)
        rows.append(("changed, %d of %d files changed" % (changed, len(files)),
                     best_on_kept(options, work, keep, target_import, "changed")))

    print("| run | compile calls | ORCA calls | wall time | processor time |")
    print("|---|---:|---:|---:|---:|")
    for name, result in rows:
        print("| %s | %d | %d | %.3f s | %.3f s |" % (name, result.compiles, result.calls,
                                                     result.wall, result.cpu))
    print("changed, nothing changed, over full: %.2f (wall), %.2f (processor)" %
          (unchanged.wall / full.wall, unchanged.cpu / full.cpu))
    return 0


if __name__ == "__main__":
    sys.exit(main())
