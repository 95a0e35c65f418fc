#!/usr/bin/env python3
"""--check of the corpus application's whole build script, timed beside the
build itself.

The build is that of tests/corpus/target_build.py: the PFC application of
the shared corpus made from its export files through the target commands
(create the libraries, set the list, import every object, rebuild, build
the executable). The corpus is read where it lies; a scratch folder gets
its folders and the target file, as in that test.

The corpus application has some 550 objects; a second script imports
--objects export files (the corpus's 8-bit ones, copied in turn into the
scratch folder under names of their own) into three libraries and
rebuilds them, for an application of 1,500 objects.

For each it prints the best wall time of several runs; it fails unless the
check ends in OK and leaves the scratch folder as it found it.

Usage: bench/check_scale.py [--tarvik build/bin/tarvik]
                            [--orca build/bin/liborcaref.so]
                            [--corpus DIR] [--repeat 5] [--objects 1500]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "corpus"))
import target_build  # noqa: E402


def tree(folder):
    return sorted((os.path.relpath(os.path.join(d, n), folder), os.path.getsize(os.path.join(d, n)))
                  for d, _, names in os.walk(folder) for n in names)


def object_count(corpus):
    """The objects the PBG files of the application's libraries list."""
    count = 0
    for library in target_build.target_values(os.path.join(corpus, target_build.TARGET),
                                              "liblist"):
        pbg = os.path.join(corpus, "pfcapp", library.replace("\\", os.sep))[:-1] + "g"
        with open(pbg, encoding="latin-1") as f:
            text = f.read()
        listed = text[text.lower().find("@begin objects"):]
        count += len(re.findall(r'^\s*"', listed, re.M))
    return count


def timed(argv, work, env):
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    return time.perf_counter() - start, done


def export_files(corpus_root):
    """The corpus's 8-bit export files (plain or HA) as bytes, in a fixed order."""
    files = []
    for directory, _, names in sorted(os.walk(corpus_root)):
        for name in sorted(names):
            if re.search(r"\.sr[a-z]$", name, re.I):
                with open(os.path.join(directory, name), "rb") as f:
                    data = f.read()
                if data.startswith((b"$PBExportHeader$", b"HA$PBExportHeader$")):
                    files.append((name[-4:].lower(), data))
    return files


def scaled_script(work, corpus_root, objects):
    """Writes `objects` export files, each named after its own entry, and the
    script that imports them into three libraries and rebuilds them."""
    files = export_files(corpus_root)
    for n in range(objects):
        extension, data = files[n % len(files)]
        name = "o_%04d" % n
        line_end = data.index(b"\r\n")
        prefix = b"HA" if data.startswith(b"HA") else b""
        header = prefix + b"$PBExportHeader$" + name.encode() + extension.encode()
        folder = os.path.join(work, "src%d" % (n % 3))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + extension), "wb") as f:
            f.write(header + data[line_end:])
    lines = ["session begin %%ORCA%%"]
    lines += ["library create lib%d.pbl, scaled" % n for n in range(3)]
    lines += ["set liblist begin"] + ["lib%d.pbl" % n for n in range(3)] + ["set liblist end"]
    lines += ["import src%d/*.sr?, lib%d.pbl" % (n, n) for n in range(3)]
    lines += ["regenerateall", ""]
    with open(os.path.join(work, "scaled.tvk"), "w") as f:
        f.write("\n".join(lines))


def measure(tarvik, work, env, script, repeat):
    """Best times of the check and of the run; None after a failure."""
    before = tree(work)
    checks = []
    for _ in range(repeat):
        seconds, done = timed([tarvik, "--check", script], work, env)
        if done.returncode != 0 or tree(work) != before:
            print("the check failed or touched the folder:\n" + done.stdout.decode("latin-1"))
            return None
        checks.append(seconds)
    runs = []
    for _ in range(max(1, repeat // 2)):
        # Every run starts from the folder as the check saw it.
        for path, _ in set(tree(work)) - set(before):
            os.remove(os.path.join(work, path))
        seconds, done = timed([tarvik, script], work, env)
        if done.returncode != 0:
            print("the run failed:\n" + done.stdout.decode("latin-1")[-4000:])
            return None
        runs.append(seconds)
    return min(checks), min(runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", default="build/bin/tarvik")
    parser.add_argument("--orca", default="build/bin/liborcaref.so")
    parser.add_argument("--corpus", default=target_build.default_corpus())
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--objects", type=int, default=1500)
    args = parser.parse_args()
    corpus = target_build.application_folder(os.path.abspath(args.corpus))
    if corpus is None:
        print("no corpus application in %s" % os.path.abspath(args.corpus))
        return target_build.SKIPPED
    env = dict(os.environ, ORCA=os.path.abspath(args.orca), LANG="C")
    tarvik = os.path.abspath(args.tarvik)
    with tempfile.TemporaryDirectory(prefix="tarvik_check_") as work:
        for directory, _, _ in os.walk(corpus):
            os.makedirs(os.path.join(work, os.path.relpath(directory, corpus)), exist_ok=True)
        target = os.path.join(work, target_build.TARGET)
        with open(os.path.join(corpus, target_build.TARGET), "rb") as f, open(target, "wb") as t:
            t.write(f.read())
        with open(os.path.join(work, "build.tvk"), "w") as f:
            f.write(target_build.script(corpus))
        pfc = measure(tarvik, work, env, "build.tvk", args.repeat)
    with tempfile.TemporaryDirectory(prefix="tarvik_check_") as work:
        scaled_script(work, os.path.dirname(corpus), args.objects)
        scaled = measure(tarvik, work, env, "scaled.tvk", args.repeat)
    if pfc is None or scaled is None:
        return 1
    print("| script | objects | --check | run |")
    print("|---|---:|---:|---:|")
    print("| the PFC application's build | %d | %.3f s | %.3f s |" % ((object_count(corpus),) + pfc))
    print("| import into 3 libraries, regenerateall | %d | %.3f s | %.3f s |"
          % ((args.objects,) + scaled))
    return 0


if __name__ == "__main__":
    sys.exit(main())
