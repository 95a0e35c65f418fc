#!/usr/bin/env python3
"""Kills tarvik (SIGKILL) at random moments while it exports a reference
library over a folder of older export files, and checks that no file was
torn: every file under an exported name is the old one or the new one,
whole, a file that was not there before is absent or new and whole, and
nothing else is left in the folder but at most one temporary file under
a name that no export-file pattern picks up. A run to the end over the
killed folder then leaves every file new and no temporary file. Natively,
one export runs first under a limit on file sizes, as on a disk that fills:
it must fail naming the real file, keep the old one and leave nothing aside.

Usage: kill_export.py --tarvik PROGRAM --orca LIBRARY [--launcher CMD]
                      [--runs N] [--seed S] [--keep]
Exit status 0 when every run left every file whole.
"""

import fnmatch
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

from kill_import import (parse_fault_options, print_problems, run_follow_up, run_script,
                         write_script)

ENTRIES = 30
OLD_ENTRIES = 20  # the first ones have an older file in the folder
TEMPORARY = "~tarvik-*.tmp~"
EXPORT_PATTERNS = ["*.sr?", "*.sr*", "*.srw", "*.bin", "w_*"]


def entry_name(number):
    return "w_%03d" % number


def export_file(name, version):
    """The file of an entry in one of two versions; about 100 KB, so that
    writing it takes several writes of the C runtime's buffer."""
    padding = ("// version %d of %s\r\n" % (version, name)) * 4000
    return ("$PBExportHeader$%s.srw\r\nglobal type %s from window\r\n%send type\r\n" % (
        name, name, padding)).encode()


def make_library(options, directory):
    """lib.pbl holding every entry in its new version."""
    os.makedirs(os.path.join(directory, "src"))
    for n in range(1, ENTRIES + 1):
        with open(os.path.join(directory, "src", entry_name(n) + ".srw"), "wb") as f:
            f.write(export_file(entry_name(n), 2))
    write_script(directory, "make.tvk", [
        "session begin %s" % options.orca, "library create lib.pbl,exported when killed",
        "import src\\*.srw, lib.pbl"])
    code, out, _ = run_script(options, directory, "make.tvk", os.path.join(directory, "make.trace"))
    if code != 0:
        raise SystemExit("kill: the library cannot be made:\n" + out.decode(errors="replace"))


def prepare(options, template, directory):
    shutil.copy(os.path.join(template, "lib.pbl"), directory)
    out_dir = os.path.join(directory, "out")
    os.makedirs(out_dir)
    for n in range(1, OLD_ENTRIES + 1):
        with open(os.path.join(out_dir, entry_name(n) + ".srw"), "wb") as f:
            f.write(export_file(entry_name(n), 1))
    write_script(directory, "export.tvk", [
        "session begin %s" % options.orca, "export lib.pbl, , , out"])


def temporary_files(out_dir):
    return {n for n in os.listdir(out_dir) if fnmatch.fnmatchcase(n, TEMPORARY)}


def check_folder(out_dir, finished, left_before=frozenset()):
    """A list of problems, empty when every file is whole; a run to the end
    leaves no temporary file of its own."""
    problems = []
    names = sorted(os.listdir(out_dir))
    temporary = sorted(temporary_files(out_dir))
    own = [n for n in temporary if n not in left_before]
    if len(own) > (0 if finished else 1):
        problems.append("temporary files left: %s" % ", ".join(own))
    for name in temporary:
        caught = [p for p in EXPORT_PATTERNS if fnmatch.fnmatch(name.lower(), p)]
        if caught:
            problems.append("%s is matched by %s" % (name, ", ".join(caught)))
    for n in range(1, ENTRIES + 1):
        name = entry_name(n)
        file_name = name + ".srw"
        allowed = {2} if finished else ({1, 2} if n <= OLD_ENTRIES else {None, 2})
        if file_name not in names:
            version = None
        else:
            with open(os.path.join(out_dir, file_name), "rb") as f:
                data = f.read()
            version = next((v for v in (1, 2) if data == export_file(name, v)),
                           "torn (%d bytes)" % len(data))
        if version not in allowed:
            problems.append("%s is %s, expected one of %s" % (
                file_name, version if version is not None else "absent",
                sorted(allowed, key=str)))
    expected = {entry_name(n) + ".srw" for n in range(1, ENTRIES + 1)}
    strays = [n for n in names if n not in expected and n not in temporary]
    if strays:
        problems.append("other files: %s" % ", ".join(strays))
    return problems


def full_disk_check(options, template):
    """A disk that fills while a file is written aside, made by a limit on
    the size of the files the process writes (natively only): the message
    names the real file, the old file stays, no temporary file is left."""
    def limit_file_size():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (50000, 50000))

    directory = tempfile.mkdtemp(prefix="tarvik-kill-export-")
    try:
        prepare(options, template, directory)
        process = subprocess.run([options.tarvik, "export.tvk"], cwd=directory,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 stdin=subprocess.DEVNULL, preexec_fn=limit_file_size,
                                 timeout=120)
        problems = []
        expected = b'export.tvk (2) : can\'t write file "out\\w_001.srw"\n'
        if process.returncode != 1 or expected not in process.stdout:
            problems.append("expected exit code 1 and %r, got %d:\n%s" % (
                expected, process.returncode, process.stdout.decode(errors="replace")))
        out_dir = os.path.join(directory, "out")
        if temporary_files(out_dir):
            problems.append("temporary files left: %s" % ", ".join(temporary_files(out_dir)))
        with open(os.path.join(out_dir, "w_001.srw"), "rb") as f:
            if f.read() != export_file("w_001", 1):
                problems.append("the old w_001.srw was not kept")
        print("kill: a full disk while a file is written aside: %s" % (
            "old file kept, nothing left aside" if not problems else "WRONG"))
        for problem in problems:
            print("    " + problem)
        return not problems
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def one_run(options, template, number, delay):
    directory = tempfile.mkdtemp(prefix="tarvik-kill-export-")
    try:
        prepare(options, template, directory)
        trace = os.path.join(directory, "export.trace")
        code, _, _ = run_script(options, directory, "export.tvk", trace, kill_after=delay)
        out_dir = os.path.join(directory, "out")
        problems = check_folder(out_dir, finished=False)
        if not problems:
            left = temporary_files(out_dir)
            code_after, out, _ = run_follow_up(options, directory, "export.tvk",
                                               trace + ".again")
            if code_after != 0:
                problems = ["a run over the killed folder failed with exit code %d:\n" %
                            code_after + out.decode(errors="replace")]
            else:
                problems = check_folder(out_dir, finished=True, left_before=left)
        state = "killed" if code != 0 else "finished"
        print("kill: run %2d: %s after %.3f s: %s" % (
            number, state, delay, "every file whole" if not problems else "FILES TORN"))
        print_problems(problems, options, directory)
        return not problems
    finally:
        if not options.keep:
            shutil.rmtree(directory, ignore_errors=True)


def parse_options(argv):
    return parse_fault_options(argv, "SIGKILL during exports", "keep torn runs' directories")


def main(argv):
    options = parse_options(argv)
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    generator = random.Random(seed)
    template = tempfile.mkdtemp(prefix="tarvik-kill-export-")
    try:
        make_library(options, template)
        # One run to the end gives the span within which the kills fall.
        directory = tempfile.mkdtemp(prefix="tarvik-kill-export-")
        try:
            prepare(options, template, directory)
            code, out, span = run_script(options, directory, "export.tvk",
                                         os.path.join(directory, "export.trace"))
            problems = check_folder(os.path.join(directory, "out"), finished=True)
        finally:
            shutil.rmtree(directory, ignore_errors=True)
        if code != 0 or problems:
            print("kill: the export fails without a kill:\n" + out.decode(errors="replace") +
                  "\n".join(problems))
            return 1
        print("kill: %d runs, seed %d, an undisturbed export takes %.3f s" % (
            options.runs, seed, span))
        disk_ok = options.launcher != "" or full_disk_check(options, template)
        whole = sum(one_run(options, template, n + 1, generator.uniform(0, span))
                    for n in range(options.runs))
    finally:
        shutil.rmtree(template, ignore_errors=True)
    print("kill: %d runs, %d left every file whole, %d tore one" % (
        options.runs, whole, options.runs - whole))
    return 0 if whole == options.runs and disk_ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
