#!/usr/bin/env python3
"""Real data: builds the PFC application of the shared corpus through the
target commands, against the reference library, and checks the manifest of
the executable it writes.

The corpus (a public application's export, PBG and PBT files) is read where
it lies and never copied into the repository; for the run, its folders are
made again in a scratch directory, which receives the target file and the
libraries. Without the corpus the check is skipped (exit status 77).

Usage:
  target_build.py --tarvik PROGRAM --orca ORCA_LIBRARY [--launcher CMD] [--corpus DIR]
                  [--ancestry] [--lf]

With --ancestry the build runs with TARVIK_ORDER=ancestry and
TARVIK_REGENERATEALL=strict, a strict "regenerateall" follows the import,
and orcaref's trace must show no compile call that failed: every object,
imported or regenerated, compiles at its first try. With --lf the export
files are copied with LF line ends and read with
TARVIK_IMPORT_LINE_ENDS=any, as a repository checked out on Linux holds
them.

The corpus is looked for in --corpus, else $TARVIK_CORPUS, else
../shared/corpus beside the repository; the application is the folder that
holds pfcapp/generic_pfc_app.pbt.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
TARGET = os.path.join("pfcapp", "generic_pfc_app.pbt")
TIMEOUT_SECONDS = 600
COMPANY = "Open Source PFC, Inc."
VERSION = "12.5.0.1"


def default_corpus():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.environ.get("TARVIK_CORPUS") or os.path.join(here, "..", "..", "..", "shared",
                                                          "corpus")
    # The shared corpus keeps one application per folder: the workspace
    # export is 2017/, beside a solution that these scripts do not read.
    workspace = os.path.join(root, "2017")
    return workspace if os.path.isdir(workspace) else root


def application_folder(corpus):
    """The folder of the corpus that holds the target file, or None."""
    for folder, _, names in os.walk(corpus):
        if os.path.basename(TARGET) in names and \
                os.path.isfile(os.path.join(os.path.dirname(folder), TARGET)):
            return os.path.dirname(folder)
    return None


def target_values(path, keyword):
    """The values of a keyword's statement, read independently of tarvik:
    the quoted list split at ';', with doubled backslashes made single."""
    with open(path, encoding="latin-1") as f:
        text = f.read()
    match = re.search(r'^\s*%s\s*"([^"]*)"' % keyword, text, re.I | re.M)
    if not match:
        return []
    return [value.replace("\\\\", "\\") for value in match.group(1).split(";")]


def script(sources, regenerate=False):
    source = os.path.join(sources, "pfcapp")
    return "\n".join([
        "session begin %%ORCA%%",
        "target create lib " + TARGET,
        "target set liblist " + TARGET,
        "target import %s, %s" % (TARGET, source.replace("%", "%%").replace(",", "%,"))] +
        (["regenerateall"] if regenerate else []) + [
        "target set app " + TARGET,
        "build app full",
        "set exeinfo property companyname, " + COMPANY.replace(",", "%,"),
        "set exeinfo property ProductVersion, " + VERSION,
        "build exe pfcapp.exe,,,pcode",
        ""])


def expected_manifest(target):
    directory = os.path.dirname(TARGET)
    application = directory + "\\" + target_values(target, "applib")[-1]
    name = target_values(target, "appname")[-1]
    lines = ["orcaref executable",
             "application: %s %s" % (application, name),
             "icon: (none)", "pbr: (none)", "flags: 0"]
    lines += ["library: %s\\%s 1" % (directory, library)
              for library in target_values(target, "liblist")]
    versions = {"company_name": COMPANY, "product_version": VERSION}
    for field in ("company_name", "product_name", "description", "copyright", "file_version",
                  "file_version_num", "product_version", "product_version_num",
                  "manifest_info"):
        lines.append("%s: %s" % (field, versions.get(field, "(none)")))
    return "\n".join(lines) + "\n"


def options(args):
    """The -D options of the run."""
    chosen = []
    if args.ancestry:
        chosen += ["-DTARVIK_ORDER=ancestry", "-DTARVIK_REGENERATEALL=strict"]
    if args.lf:
        chosen += ["-DTARVIK_IMPORT_LINE_ENDS=any"]
    return chosen


def lf_copy(corpus, copy):
    """The corpus's files with each CR LF made LF, as git checks them out on
    Linux without a .gitattributes; 16-bit files likewise."""
    for folder, _, names in os.walk(corpus):
        target = os.path.join(copy, os.path.relpath(folder, corpus))
        os.makedirs(target, exist_ok=True)
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            if data.startswith(b"\xff\xfe"):
                data = data.decode("utf-16-le").replace("\r\n", "\n").encode("utf-16-le")
            else:
                data = data.replace(b"\r\n", b"\n")
            with open(os.path.join(target, name), "wb") as f:
                f.write(data)


def failed_compiles(trace):
    """The compile calls of orcaref's trace that did not compile."""
    with open(trace, encoding="latin-1") as f:
        return [line[:200] for line in f
                if line.startswith(("PBORCA_CompileEntryImport(", "PBORCA_CompileEntryRegenerate("))
                and not line.rstrip("\n").endswith(") = 0")]


def run(args, work):
    env = dict(os.environ, ORCA=os.path.abspath(args.orca), LANG="C")
    if args.ancestry:
        env["ORCAREF_TRACE"] = os.path.join(work, "orcaref.trace")
    argv = shlex.split(args.launcher) + [os.path.abspath(args.tarvik)] + options(args) + \
        ["build.tvk"]
    done = subprocess.run(argv, cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                          timeout=TIMEOUT_SECONDS)
    return done.returncode, done.stdout.replace(b"\r\n", b"\n").decode("latin-1")


def check(args, corpus, work):
    """The list of what went wrong; empty when the build is as expected."""
    for directory, _, _ in os.walk(corpus):
        os.makedirs(os.path.join(work, os.path.relpath(directory, corpus)), exist_ok=True)
    shutil.copyfile(os.path.join(corpus, TARGET), os.path.join(work, TARGET))
    sources = corpus
    if args.lf:
        sources = os.path.join(work, "lf")
        lf_copy(corpus, sources)
    with open(os.path.join(work, "build.tvk"), "w") as f:
        f.write(script(sources, regenerate=args.ancestry))
    code, output = run(args, work)
    problems = []
    if code != 0 or not output.endswith("\nOK\n"):
        problems.append("tarvik ended with %d:\n%s" % (code, output[-4000:]))
        return problems
    if args.ancestry:
        failed = failed_compiles(os.path.join(work, "orcaref.trace"))
        if failed:
            problems.append("%d compile calls failed, the first:\n%s" %
                            (len(failed), "".join(failed[:5])))
        if "\nturn 1\nturn count=0\n" not in output:
            problems.append("regenerateall needed turns:\n" + output[-4000:])

    target = os.path.join(corpus, TARGET)
    libraries = target_values(target, "liblist")
    if output.count("eFlag=0 0\n") != len(libraries):
        problems.append("expected one dynamic library per library:\n" + output[-4000:])
    for library in libraries:
        library_path = os.path.join(work, os.path.dirname(TARGET), library.replace("\\", os.sep))
        pbd = library_path[:-4] + ".pbd"
        if not os.path.isfile(pbd):
            problems.append("no dynamic library " + pbd)
    with open(os.path.join(work, "pfcapp.exe"), encoding="latin-1") as f:
        manifest = f.read()
    expected = expected_manifest(target)
    if manifest != expected:
        problems.append("manifest differs:\n--- expected\n%s--- written\n%s" % (expected, manifest))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--system", default="", help="accepted like run.py's; output is read alike")
    parser.add_argument("--corpus", default=default_corpus())
    parser.add_argument("--ancestry", action="store_true",
                        help="TARVIK_ORDER=ancestry, strict regenerateall, no failed compile")
    parser.add_argument("--lf", action="store_true",
                        help="sources with LF line ends, read with TARVIK_IMPORT_LINE_ENDS=any")
    args = parser.parse_args()
    corpus = application_folder(os.path.abspath(args.corpus))
    if corpus is None:
        print("corpus: skipped, no %s in %s" % (TARGET, os.path.abspath(args.corpus)))
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="tarvik_corpus_") as work:
        problems = check(args, corpus, work)
    for problem in problems:
        print(problem)
    print("corpus: %s" % ("FAILED" if problems else "the PFC application built as expected"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
