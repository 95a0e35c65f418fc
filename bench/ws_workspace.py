#!/usr/bin/env python3
"""A workspace of the IDE's layout at scale: how its build grows, and what
its parts cost.

The PFC application of the shared corpus is laid out as
tests/corpus/ws_objects_build.py lays it out (a target at the workspace
root, ws_objects\\VALUE.src\\ per library with its export files and
NAME.pbg), then repeated: copy NN of each of its 11 libraries lies in
ws_objects\\cNN\\NAME_NN.pbl.src\\, every object of the copy renamed NAME_NN
in file names and text alike, so that each copy is an application of its
own whose ancestors cross its folders. --copies 20 (the default) makes
10,960 objects in 220 folders; the tenth size is --copies / 10.

Each figure is a whole run of tarvik against orcaref (--orca), the best of
--repeat, without orcaref's trace:

  build         create the libraries, set the list, ONE "target import"
                line and "regenerateall", with TARVIK_ORDER=ancestry and
                TARVIK_REGENERATEALL=strict, into fresh libraries: at the
                tenth and the full size (ten times the objects should take
                at most twelve times the time)
  import        the same without "regenerateall" (full size)
  changed       the import again over the libraries the build left, with
                TARVIK_IMPORT=changed: nothing compiles (full size)
  gathering     the ancestry gathering (the start of every file read for
                its ancestor, the sort): a target import whose libraries do
                not exist fails at its first file, once every object list
                is read (both orders read them all first), in ancestry
                order after the gathering; the difference of the two, as a
                share of the import's wall time (at most 5 %) and processor
                time
  changed order the changed import's processor time (tarvik and orcaref)
                with TARVIK_ORDER=ancestry less that with the listed order,
                as bench/import_order.py takes the ordering's cost: here it
                also holds what reading entries back in ancestry order,
                from library to library, costs orcaref
  --check       tarvik --check of the build script, against the build
                (at most a tenth)
  listings      the changed import's PBORCA_LibraryDirectory calls in
                either order, counted in one run with orcaref's trace: the
                listings the unchanged import reads its entries' spellings
                from (one per library is enough)

With --listings only the build (once), the listings and the changed
import's times in either order are made.

The workspace is made in a scratch directory; the corpus is read where it
lies. Usage:
  bench/ws_workspace.py --tarvik build/bin/tarvik --orca build/bin/liborcaref_wide.so --wide \\
      [--copies 20] [--repeat 3] [--corpus DIR] [--listings]

Without the corpus the script says so and exits with 77.
"""

import argparse
import os
import re
import resource
import shutil
import shlex
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "corpus"))
import ws_objects_build as ws  # noqa: E402
from target_build import SKIPPED, TARGET, application_folder, default_corpus  # noqa: E402

CI_OPTIONS = ["TARVIK_ORDER=ancestry", "TARVIK_REGENERATEALL=strict"]
WORD = re.compile(rb"[A-Za-z0-9_]+")


def object_names(corpus):
    """The file names of every object of the application, without type."""
    return sorted({os.path.splitext(name)[0] for _, pbg in ws.corpus_libraries(corpus)
                   for name, _ in ws.library_sources(pbg)})


def renamer(names, copy):
    """Bytes to bytes: each object name, as a whole word in any letter
    case, followed by _NN."""
    suffix = b"_%02d" % copy
    taken = {n.lower().encode("latin-1") for n in names}
    if any(n + suffix in taken for n in taken):
        sys.exit("ws_workspace: copy %d would give a name the corpus has" % copy)

    def renamed(m):
        word = m.group(0)
        return word + suffix if word.lower() in taken else word
    return lambda data: WORD.sub(renamed, data)


def copies_of(corpus, copies):
    """(value, corpus library, rename) of every library of copies 1 to
    copies - 1."""
    names = object_names(corpus)
    libraries = [name for name, _ in ws.corpus_libraries(corpus)]
    laid = []
    for copy in range(1, copies):
        rename = renamer(names, copy)
        laid += [("c%02d\\%s_%02d.pbl" % (copy, name, copy), name, rename) for name in libraries]
    return laid


def fresh_libraries(root):
    for folder, _, names in os.walk(root):
        if os.path.basename(folder) == "ws_objects":
            continue
        for name in names:
            if name.lower().endswith(".pbl"):
                os.remove(os.path.join(folder, name))


def timed(args, root, lines, options, check=False, failing=False, trace=None):
    """Runs (or checks) the script; gives its wall and processor time. The
    run must end in OK, or in FAIL when `failing`."""
    with open(os.path.join(root, "build.tvk"), "w", newline="\r\n") as f:
        f.write("\n".join(["session begin %%ORCA%%"] + lines + [""]))
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("TARVIK_") and k != "ORCAREF_TRACE"}
    env.update(ORCA=os.path.abspath(args.orca), LANG="C")
    if trace:
        env["ORCAREF_TRACE"] = trace
    argv = shlex.split(args.launcher) + [os.path.abspath(args.tarvik)] + \
        (["--check"] if check else []) + ["-D" + o for o in options] + ["build.tvk"]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=root, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    output = done.stdout.replace(b"\r\n", b"\n").decode("latin-1")
    times = wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if (done.returncode != 0) != failing or not output.endswith("FAIL\n" if failing else "OK\n"):
        sys.exit("ws_workspace: tarvik ended with %d:\n%s" % (done.returncode, output[-3000:]))
    return times


def best(args, root, lines, options, fresh, check=False):
    runs = []
    for _ in range(args.repeat):
        if fresh:
            fresh_libraries(root)
        runs.append(timed(args, root, lines, options, check))
    return min(r[0] for r in runs), min(r[1] for r in runs)


def lay_out(args, corpus, root, copies):
    values, files = ws.lay_out_workspace(corpus, root, args.wide,
                                         copies_of(corpus, copies), pbd=args.pbd or None)
    return len(values), sum(len(f) for f in files.values())


def measure_build(args, corpus, root, copies):
    folders, objects = lay_out(args, corpus, root, copies)
    build = best(args, root, ws.build_lines(), CI_OPTIONS, fresh=True)
    return folders, objects, build


def gathering(args, root):
    """The ancestry gathering's wall and processor time: the import of a
    copy of the target in a folder of its own, whose libraries do not
    exist, fails at its first file, once every list is read; in ancestry
    order after reading the start of every file of the command as well."""
    os.makedirs(os.path.join(root, "gather"), exist_ok=True)
    shutil.copyfile(os.path.join(root, ws.TARGET_FILE), os.path.join(root, "gather",
                                                                     ws.TARGET_FILE))
    lines = ["target import gather\\%s, ws_objects" % ws.TARGET_FILE]
    runs = {order: [timed(args, root, lines, ["TARVIK_ORDER=" + order], failing=True)
                    for _ in range(args.repeat)] for order in ("listed", "ancestry")}
    return tuple(min(r[i] for r in runs["ancestry"]) - min(r[i] for r in runs["listed"])
                 for i in (0, 1))


def listings(args, root):
    """The changed import's directory listings in each order, over the
    libraries a build left."""
    counted = {}
    trace = os.path.join(root, "listings.trace")
    for order in ("listed", "ancestry"):
        if os.path.exists(trace):
            os.remove(trace)
        timed(args, root, ws.build_lines(regenerate=False),
              ["TARVIK_ORDER=" + order, "TARVIK_IMPORT=changed"], trace=trace)
        with open(trace, "rb") as f:
            counted[order] = sum(line.startswith(b"PBORCA_LibraryDirectory(") for line in f)
    os.remove(trace)
    return counted


def report_listings(folders, counted):
    print("changed import, directory listings of %d libraries: ancestry %d, listed %d" % (
        folders, counted["ancestry"], counted["listed"]))


def measure_full(args, corpus, root):
    folders, objects, build = measure_build(args, corpus, root, args.copies)
    gathered = gathering(args, root)
    check = best(args, root, ws.build_lines(), CI_OPTIONS, fresh=False, check=True)
    imported = best(args, root, ws.build_lines(regenerate=False), CI_OPTIONS, fresh=True)
    timed(args, root, ws.build_lines(), CI_OPTIONS)
    changed = {order: best(args, root, ws.build_lines(regenerate=False),
                           ["TARVIK_ORDER=" + order, "TARVIK_IMPORT=changed"], fresh=False)
               for order in ("listed", "ancestry")}
    return {"folders": folders, "objects": objects, "build": build, "check": check,
            "import": imported, "changed": changed, "gathering": gathered,
            "listings": listings(args, root)}


def load():
    return os.getloadavg()[0] if hasattr(os, "getloadavg") else float("nan")


def report(small, full):
    s_folders, s_objects, s_build = small
    print("| workspace | library folders | objects | build, wall | build, processor |")
    print("|---|---:|---:|---:|---:|")
    print("| tenth | %d | %d | %.2f s | %.2f s |" % ((s_folders, s_objects) + s_build))
    print("| full | %d | %d | %.2f s | %.2f s |" % ((full["folders"], full["objects"]) +
                                                  full["build"]))
    print("\nobjects x%.2f, build time x%.2f wall, x%.2f processor (at most 12 for ten times "
          "the objects)" % (full["objects"] / s_objects, full["build"][0] / s_build[0],
                            full["build"][1] / s_build[1]))
    imported, changed = full["import"], full["changed"]
    reading_back = changed["ancestry"][1] - changed["listed"][1]
    gathered = full["gathering"]
    print("import (ancestry, fresh libraries): %.2f s wall, %.2f s processor"
          % imported)
    print("changed import, nothing changed: ancestry %.2f s wall (%.2f s processor), "
          "listed %.2f s wall (%.2f s processor)" % (changed["ancestry"] + changed["listed"]))
    print("ancestry gathering: %.3f s wall, %.3f s processor: %.1f %% of the import's wall "
          "time, %.1f %% of its processor time" % (gathered + (100 * gathered[0] / imported[0],
                                                    100 * gathered[1] / imported[1])))
    print("changed import, ancestry less listed: %.3f s processor, %.1f %% of the import's "
          "processor time" % (reading_back, 100 * reading_back / imported[1]))
    print("changed import against the import: %.2f wall, %.2f processor"
          % (changed["ancestry"][0] / imported[0], changed["ancestry"][1] / imported[1]))
    print("--check: %.2f s wall, %.2f s processor, against the build: %.3f wall, %.3f "
          "processor" % (full["check"] + (full["check"][0] / full["build"][0],
                                          full["check"][1] / full["build"][1])))
    report_listings(full["folders"], full["listings"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--wide", action="store_true",
                        help="--orca is the wide generation: UTF-8 export files")
    parser.add_argument("--copies", type=int, default=20)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--corpus", default=default_corpus())
    parser.add_argument("--pbd", default=ws.VENDOR_PBD,
                        help="the vendor-style PBD ending the list ('' for none)")
    parser.add_argument("--listings", action="store_true",
                        help="only the build, once, and the changed import's listings")
    args = parser.parse_args()
    corpus = application_folder(os.path.abspath(args.corpus))
    if corpus is None:
        print("ws_workspace: skipped, no %s in %s" % (TARGET, os.path.abspath(args.corpus)))
        return SKIPPED
    if args.listings:
        with tempfile.TemporaryDirectory(prefix="tarvik_ws_listings_") as root:
            folders, _ = lay_out(args, corpus, root, args.copies)
            timed(args, root, ws.build_lines(), CI_OPTIONS)
            report_listings(folders, listings(args, root))
            for order in ("listed", "ancestry"):
                print("changed import, %s order: %.2f s wall, %.2f s processor" % (
                    (order,) + best(args, root, ws.build_lines(regenerate=False),
                                    ["TARVIK_ORDER=" + order, "TARVIK_IMPORT=changed"],
                                    fresh=False)))
        return 0
    print("load average before: %.1f" % load())
    with tempfile.TemporaryDirectory(prefix="tarvik_ws_small_") as root:
        small = measure_build(args, corpus, root, max(1, args.copies // 10))
    with tempfile.TemporaryDirectory(prefix="tarvik_ws_full_") as root:
        full = measure_full(args, corpus, root)
    report(small, full)
    print("load average after: %.1f" % load())
    return 0


if __name__ == "__main__":
    sys.exit(main())
