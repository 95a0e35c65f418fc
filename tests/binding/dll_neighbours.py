#!/usr/bin/env python3
"""Loads an ORCA library that needs a DLL of its own, as the vendor's DLL
needs the other DLLs of its installation.

orcaref_needs_neighbour.dll imports from orcaref_neighbour.dll. Both are
copied into a folder of their own, away from the program and from PATH; a
script in another folder names the library by a relative and by an
absolute path, and the session must open (on Windows because the
library's folder is searched for the DLLs it needs; on Linux the library
names its own folder as where its neighbours lie). Without the neighbour,
and with a library of the other width (--other-width, e.g. the i686
build's orcaref.dll for the x86-64 program), "session begin" must fail
with a message that names the library and the system's reason, "FAIL"
and exit code 1.

Usage: dll_neighbours.py --tarvik PROGRAM --neighbours DIR [--launcher wine]
                         [--system posix|windows] [--other-width DLL] [--keep]
DIR holds orcaref_needs_neighbour.dll and orcaref_neighbour.dll (on Linux
liborcaref_needs_neighbour.so and liborcaref_neighbour.so).
Exit status 0 when every case holds.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

FILE_NAMES = {  # the library and its neighbour
    "windows": ("orcaref_needs_neighbour.dll", "orcaref_neighbour.dll"),
    "posix": ("liborcaref_needs_neighbour.so", "liborcaref_neighbour.so"),
}
TIMEOUT = 60
OPENED = "session begin\nsession end\n\nOK\n"


def program_path(options, path):
    """How the program spells a path of this machine: under Wine on drive Z."""
    if options.system == "posix":
        return os.path.abspath(path)
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def relative(options, *parts):
    return ("/" if options.system == "posix" else "\\").join(parts)


def shown_path(options, work, *parts):
    """The library as a failed load names it: in full on Windows, as the
    script spelled it on Linux."""
    if options.system == "posix":
        return relative(options, "..", *parts)
    return program_path(options, os.path.join(work, *parts))


def run_script(options, work, dll):
    """Runs a script in work/scripts that names `dll`, from work itself;
    gives the exit code and the log with Windows line ends read back."""
    scripts = os.path.join(work, "scripts")
    os.makedirs(scripts, exist_ok=True)
    with open(os.path.join(scripts, "script.tvk"), "w") as f:
        f.write("session begin %s\n" % dll)
    env = {k: v for k, v in os.environ.items() if k != "WINEPATH"}
    argv = shlex.split(options.launcher) + [options.tarvik, relative(options, "scripts", "script.tvk")]
    for _ in range(2):
        done = subprocess.run(argv, cwd=work, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                              timeout=TIMEOUT)
        # Wine on a loaded machine now and then fails to start a process.
        if done.stdout or not options.launcher:
            break
    return done.returncode, done.stdout.replace(b"\r\n", b"\n").decode("latin-1")


def place(work, folder, files):
    """Copies `files` into work/folder; gives that folder."""
    target = os.path.join(work, folder)
    os.makedirs(target, exist_ok=True)
    for path in files:
        shutil.copy(path, target)
    return target


def expect_opened(problems, name, code, log):
    if code != 0 or log != OPENED:
        problems.append("%s: exit code %d, log %r; expected 0 and %r" % (name, code, log, OPENED))
    else:
        print("  %s: opened" % name)


def expect_refused(problems, name, code, log, library):
    """One message after "session begin" that names the library in full and
    gives a reason, then FAIL and exit code 1."""
    pattern = re.compile(r"session begin\nscript\.tvk \(1\) : (.*)\n\nFAIL\n\Z")
    match = pattern.match(log)
    said = match.group(1) if match else ""
    reason = said.replace(library, "", 1).strip(" :.")
    if code != 1 or library not in said or not reason:
        problems.append("%s: exit code %d, log %r; expected 1 and a message naming %s and why"
                        % (name, code, log, library))
    else:
        print("  %s: %s" % (name, said))


def run_cases(options, work):
    problems = []
    library_name, neighbour_name = FILE_NAMES[options.system]
    library = os.path.join(options.neighbours, library_name)
    neighbour = os.path.join(options.neighbours, neighbour_name)
    program_dir = os.path.dirname(os.path.abspath(options.tarvik))
    if os.path.exists(os.path.join(program_dir, neighbour_name)):
        return ["%s lies beside the program, where any load finds it" % neighbour_name]

    orca = place(work, "orca", [library, neighbour])
    for name, dll in (("relative path", relative(options, "..", "orca", library_name)),
                      ("relative path with slashes", "../orca/" + library_name),
                      ("absolute path", program_path(options, os.path.join(orca, library_name)))):
        code, log = run_script(options, work, dll)
        expect_opened(problems, name, code, log)

    place(work, "alone", [library])
    code, log = run_script(options, work, relative(options, "..", "alone", library_name))
    expect_refused(problems, "missing neighbour", code, log,
                   shown_path(options, work, "alone", library_name))

    if options.other_width:
        place(work, "other", [options.other_width])
        base = os.path.basename(options.other_width)
        code, log = run_script(options, work, relative(options, "..", "other", base))
        expect_refused(problems, "library of the other width", code, log,
                       shown_path(options, work, "other", base))
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--neighbours", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--system", choices=("posix", "windows"),
                        default="windows" if os.name == "nt" else "posix")
    parser.add_argument("--other-width")
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args(argv)
    options.tarvik = os.path.abspath(options.tarvik)
    work = tempfile.mkdtemp(prefix="tarvik-neighbours-")
    try:
        problems = run_cases(options, work)
    finally:
        if options.keep:
            print("kept %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print("FAIL %s" % problem)
    print("neighbours: %s" % ("%d problems" % len(problems) if problems else "all cases hold"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
