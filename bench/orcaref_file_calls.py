#!/usr/bin/env python3
"""File-system calls per object of a whole application build against orcaref.

The application of the shared corpus (see tests/corpus/target_build.py) is
built from its export files through the target commands, in one run of
tarvik, phase by phase:

  create       session begin, target create lib
  import       target set liblist, target import
  regenerate   regenerateall
  build        target set app, build app full
  export       every library exported into a folder of its own

The corpus is read where it lies; a scratch folder gets its folders, the
target file and, for the export, one empty folder per library. The run is
made three ways:

  strace -f -k -o LOG  every system call, split into phases at the `echo`
                       lines the script prints between them, and told apart
                       by its stack: made from within orcaref or not
  strace -f -c         the system-call time per call name
  plain                wall time, the best of --repeat runs

File-system calls are strace's %file class (open, openat, stat, lstat,
newfstatat, statx, access, readlink, rename, unlink, mkdir...) with fstat
and getdents64. Objects are the entries the build leaves in its libraries
(each export file of the PBG files once). No trace of orcaref is written:
ORCAREF_TRACE would open its file at every call.

Usage:
  bench/orcaref_file_calls.py --tarvik build/bin/tarvik --orca build/bin/liborcaref.so \\
      [--target pfcapp/generic_pfc_app.pbt] [--repeat 3] [--corpus DIR]

--target names the target file relative to the application folder of the
corpus (the folder that holds pfcapp/); `examples/appexamp/pfc examples.pbt`
builds the larger example application of 16 libraries. Without the corpus
the script says so and exits with 77.
"""

import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "corpus"))
from target_build import SKIPPED, TARGET, application_folder, default_corpus, target_values  # noqa: E402,E501

PHASES = ["create", "import", "regenerate", "build", "export"]
PHASE_MARK = "phase "
FILE_CALLS_BEYOND_CLASS = {"fstat", "getdents64", "getdents"}
STAT_CALLS = {"stat", "lstat", "newfstatat", "statx", "fstat", "fstatat64", "stat64", "lstat64"}
# strace's %file class for x86-64 and aarch64 (`strace -e trace=%file`),
# written out so the log can be read without a second traced run.
FILE_CLASS = {
    "access", "acct", "chdir", "chmod", "chown", "chroot", "creat", "execve", "execveat",
    "faccessat", "faccessat2", "fanotify_mark", "fchmodat", "fchownat", "fsconfig", "futimesat",
    "getcwd", "getxattr", "inotify_add_watch", "lchown", "lgetxattr", "link", "linkat",
    "listxattr", "llistxattr", "lremovexattr", "lsetxattr", "lstat", "mkdir", "mkdirat",
    "mknod", "mknodat", "mount", "mount_setattr", "move_mount", "name_to_handle_at",
    "newfstatat", "open", "open_tree", "openat", "openat2", "pivot_root", "quotactl",
    "readlink", "readlinkat", "removexattr", "rename", "renameat", "renameat2", "rmdir",
    "setxattr", "stat", "statfs", "statx", "swapoff", "swapon", "symlink", "symlinkat",
    "truncate", "umount2", "unlink", "unlinkat", "uselib", "utime", "utimensat", "utimes",
}
# A call's first line (whole, or "<unfinished ...>" when another thread cut
# in); its "<... resumed>" line does not match.
RUN_TIME = re.compile(r"/(libc|libstdc\+\+|libm|libgcc_s|ld-linux[^/]*)\.so")
CALL_LINE = re.compile(r"^\d+\s+([a-z_0-9]+)\(")


def is_file_call(name):
    return name in FILE_CLASS or name in FILE_CALLS_BEYOND_CLASS


def library_paths(corpus, target):
    """The target's libraries, relative to the application folder."""
    folder = os.path.dirname(target)
    return [os.path.normpath(os.path.join(folder, value.replace("\\", os.sep)))
            for value in target_values(os.path.join(corpus, target), "liblist")]


def script(corpus, target, work):
    """The build script, its phases marked by echo lines; makes the export
    folders it names."""
    source = os.path.join(corpus, os.path.dirname(target)).replace("%", "%%").replace(",", "%,")
    lines = ["session begin %%ORCA%%", "echo %screate" % PHASE_MARK,
             "target create lib " + target,
             "echo %simport" % PHASE_MARK,
             "target set liblist " + target, "target import %s, %s" % (target, source),
             "echo %sregenerate" % PHASE_MARK, "regenerateall",
             "echo %sbuild" % PHASE_MARK, "target set app " + target, "build app full",
             "echo %sexport" % PHASE_MARK]
    for n, library in enumerate(library_paths(corpus, target)):
        folder = os.path.join("exported", "%02d" % n)
        os.makedirs(os.path.join(work, folder), exist_ok=True)
        lines.append("export %s,,, %s" % (library, folder))
    lines.append("echo %send" % PHASE_MARK)
    return "\n".join(lines) + "\n"


def prepare(corpus, target, work):
    if os.path.exists(work):
        shutil.rmtree(work)
    for directory, _, _ in os.walk(corpus):
        os.makedirs(os.path.join(work, os.path.relpath(directory, corpus)), exist_ok=True)
    shutil.copyfile(os.path.join(corpus, target), os.path.join(work, target))
    with open(os.path.join(work, "build.tvk"), "w") as f:
        f.write(script(corpus, target, work))


def run(options, work, prefix, environment=None):
    env = dict(os.environ, ORCA=os.path.abspath(options.orca), LANG="C")
    env.pop("ORCAREF_TRACE", None)
    env.update(environment or {})
    start = time.perf_counter()
    done = subprocess.run(prefix + [os.path.abspath(options.tarvik), "build.tvk"], cwd=work,
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    output = done.stdout.decode("latin-1")
    if done.returncode != 0 or not output.endswith("OK\n"):
        sys.exit("tarvik failed:\n%s\n%s" % (output[-3000:], done.stderr.decode("latin-1")[-3000:]))
    return elapsed, output, done.stderr.decode("latin-1")


def phase_counts(log_path):
    """Per phase: a Counter of system calls by name, and one of those made
    from within the reference library (a frame of its stack in liborcaref)."""
    counts = {phase: collections.Counter() for phase in ["start"] + PHASES}
    library = {phase: collections.Counter() for phase in ["start"] + PHASES}
    phase = "start"
    # The call whose stack is being read: its phase, the first frame outside
    # the C and C++ run-time libraries (None until read), its name. That frame
    # tells who made it: a callback of tarvik's called by orcaref is tarvik's.
    pending = None

    def settle():
        if pending is not None and pending[1] is not None and "liborcaref" in pending[1]:
            library[pending[0]][pending[2]] += 1

    with open(log_path, encoding="latin-1") as log:
        for line in log:
            if line.startswith(" > "):
                if pending is not None and pending[1] is None and not RUN_TIME.search(line):
                    pending[1] = line
                continue
            match = CALL_LINE.match(line)
            if not match:
                continue
            settle()
            name = match.group(1)
            marker = re.search(r'write\(1, "%s(\w+)' % PHASE_MARK, line)
            if marker:
                phase = "export" if marker.group(1) == "end" else marker.group(1)
            counts.setdefault(phase, collections.Counter())[name] += 1
            pending = [phase, None, name]
    settle()
    return counts, library


def time_shares(summary):
    """From `strace -c` output: seconds by call name."""
    seconds = {}
    for line in summary.splitlines():
        fields = line.split()
        if len(fields) >= 5 and re.match(r"^[\d.]+$", fields[0]) and fields[-1] != "total":
            seconds[fields[-1]] = float(fields[1])
    return seconds


def object_count(work):
    """Entries the export wrote: each object once (a binary part is part of
    its object)."""
    return sum(1 for _, _, names in os.walk(os.path.join(work, "exported"))
               for name in names if re.search(r"\.sr[a-z]$", name, re.I))


def file_and_stat_calls(counter):
    return (sum(n for name, n in counter.items() if is_file_call(name)),
            sum(n for name, n in counter.items() if name in STAT_CALLS))


def report(counts, library, objects, seconds, wall):
    print("objects: %d" % objects)
    print()
    print("| phase | file-system calls | per object | stat family | getcwd | all calls "
          "| orcaref's file-system calls | per object |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    totals = [0] * 6
    for phase in ["start"] + PHASES + ["whole build"]:
        if phase == "whole build":
            row = totals
        else:
            counter = counts.get(phase, collections.Counter())
            own = library.get(phase, collections.Counter())
            row = list(file_and_stat_calls(counter)) + [counter["getcwd"], sum(counter.values())]
            row += [file_and_stat_calls(own)[0], own["getcwd"]]
            totals = [a + b for a, b in zip(totals, row)]
        print("| %s | %d | %.1f | %d | %d | %d | %d | %.1f |" % (
            phase, row[0], row[0] / objects, row[1], row[2], row[3], row[4], row[4] / objects))
    print()
    print("without getcwd: %.1f file-system calls per object, orcaref's %.1f" % (
        (totals[0] - totals[2]) / objects, (totals[4] - totals[5]) / objects))
    everything = sum(seconds.values()) or 1.0
    file_seconds = sum(s for name, s in seconds.items() if is_file_call(name))
    stat_seconds = sum(s for name, s in seconds.items() if name in STAT_CALLS)
    print("system-call time under strace -c: %.3f s; file-system calls %.0f %%, stat family "
          "%.0f %%" % (everything, 100 * file_seconds / everything,
                       100 * stat_seconds / everything))
    top = sorted(((n, name) for name, n in sum(counts.values(), collections.Counter()).items()
                  if is_file_call(name)), reverse=True)[:8]
    print("most made: " + ", ".join("%s %d" % (name, n) for n, name in top))
    print("wall time without strace, best of runs: %.3f s" % wall)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--target", default=TARGET)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--corpus", default=default_corpus())
    parser.add_argument("--keep-log", help="copy the full strace log here")
    options = parser.parse_args()
    corpus = application_folder(os.path.abspath(options.corpus))
    if corpus is None:
        print("orcaref_file_calls: skipped, no %s in %s" % (TARGET, os.path.abspath(options.corpus)))
        return SKIPPED
    if shutil.which("strace") is None:
        sys.exit("orcaref_file_calls: strace is not installed")

    with tempfile.TemporaryDirectory(prefix="tarvik_file_calls_") as scratch:
        work = os.path.join(scratch, "work")
        log = os.path.join(scratch, "strace.log")
        prepare(corpus, options.target, work)
        run(options, work, ["strace", "-f", "-k", "-qq", "-s", "48", "-o", log])
        objects = object_count(work)
        counts, library = phase_counts(log)
        if options.keep_log:
            shutil.copyfile(log, options.keep_log)
        prepare(corpus, options.target, work)
        _, _, summary = run(options, work, ["strace", "-f", "-c", "-o", "/dev/stderr"])
        walls = []
        for _ in range(options.repeat):
            prepare(corpus, options.target, work)
            walls.append(run(options, work, [])[0])
    report(counts, library, objects, time_shares(summary), min(walls))
    return 0


if __name__ == "__main__":
    sys.exit(main())
