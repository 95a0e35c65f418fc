#!/usr/bin/env python3
"""`tarvik --help` names everything a user reads of in the documentation:
every option that the README and docs/*.md give tarvik on a command line,
and every TARVIK_* variable they name that the program reads. The files are
scanned as they stand, so the test follows the text wherever it moves.

Usage: check_help.py --tarvik PROGRAM [--launcher CMD] [--docs FOLDER]
FOLDER holds README.md and docs/ (default: the repository). Exit status 0
when --help exits with 0 and names all of them.
"""

import argparse
import glob
import os
import re
import shlex
import subprocess
import sys

# TARVIK_* names of the build, the tests and the compiler, which the
# documents for developers name too; the program never reads them.
NOT_THE_PROGRAMS = {
    "TARVIK_WERROR", "TARVIK_TESTS", "TARVIK_SANITIZE", "TARVIK_FUZZ", "TARVIK_FUZZ_JOBS",
    "TARVIK_CORPUS", "TARVIK_NATIVE_ONLY", "TARVIK_NO_FUZZ", "TARVIK_NO_I386", "TARVIK_NO_SANITIZERS",
    "TARVIK_PRINTF", "TARVIK_WINAPI", "TARVIK_REPORT_REEXEC",
}
VARIABLE = re.compile(r"\bTARVIK_[A-Z0-9_]*[A-Z0-9]")
# An option as a command line spells it: -D<key>=<value> and -DNAME=... are -D.
OPTION = re.compile(r"^(--[a-z][a-z-]*|-[A-Za-z?])")
PROGRAM = re.compile(r"(^|[/\\])tarvik(\.exe)?$")


def markdown_files(root):
    return [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))


def options_of_command(command):
    """The options of one shell command when it runs tarvik."""
    try:
        words = shlex.split(command, posix=True)
    except ValueError:
        words = command.split()
    if not words or not PROGRAM.search(words[0].strip("'`\"")):
        return set()
    found = set()
    for word in words[1:]:
        match = OPTION.match(word)
        if match:
            found.add(match.group(1))
    return found


def documented_options(text):
    """Options on the command lines that run tarvik, and in the option list
    that follows a "tarvik [options]" line."""
    found = set()
    in_list = False
    for line in text.splitlines():
        stripped = line.strip().strip("`")
        for prefix in ("$ ", "- run: ", "- ", "bat '", "run: "):
            if stripped.startswith(prefix):
                stripped = stripped[len(prefix):]
        if stripped.startswith("tarvik [options]"):
            in_list = True
            continue
        if in_list:
            if line.startswith((" ", "\t")) and stripped.startswith("-"):
                found.add(OPTION.match(stripped).group(1))
                continue
            if stripped and not line.startswith((" ", "\t")):
                in_list = False
        for command in re.split(r"&&|\|\||;|\|", stripped):
            found |= options_of_command(command.strip())
    return found


def documented_variables(text):
    return set(VARIABLE.findall(text)) - NOT_THE_PROGRAMS


def main(argv):
    parser = argparse.ArgumentParser(description="tarvik --help against the documentation")
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--docs", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    options = parser.parse_args(argv)

    texts = {}
    for path in markdown_files(options.docs):
        with open(path, encoding="utf-8") as f:
            texts[path] = f.read()
    wanted_options = set()
    wanted_variables = set()
    for text in texts.values():
        wanted_options |= documented_options(text)
        wanted_variables |= documented_variables(text)

    argv = shlex.split(options.launcher) + [options.tarvik, "--help"]
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL, timeout=60)
    shown = done.stdout.decode("utf-8", errors="replace")
    problems = []
    if done.returncode != 0:
        problems.append("--help exits with %d, not 0" % done.returncode)
    # An option in the text is followed by a blank, '<' or '=' (-D<key>=<value>).
    for option in sorted(wanted_options):
        if not re.search(r"(^|\s)" + re.escape(option) + r"(\s|<|=|$)", shown, re.M):
            problems.append("--help does not name the option %s" % option)
    for variable in sorted(wanted_variables):
        if not re.search(r"(^|\s)" + re.escape(variable) + r"=", shown, re.M):
            problems.append("--help does not name the variable %s with its values" % variable)
    for expected in ("--check", "--report", "-D", "-w", "-v"):
        if expected not in wanted_options:
            problems.append("the documents name no %s on a command line: is the scan broken?"
                            % expected)

    print("help: options %s; variables %s" % (" ".join(sorted(wanted_options)),
                                              " ".join(sorted(wanted_variables))))
    for problem in problems:
        print("    " + problem)
    print("help: %s" % ("BROKEN" if problems else "as expected"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
