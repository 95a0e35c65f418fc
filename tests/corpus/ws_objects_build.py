#!/usr/bin/env python3
"""Real data: the PFC application of the shared corpus laid out as the IDE
keeps a workspace under source control, built from there with one target
import line, imported again with TARVIK_IMPORT=changed and sync, and
exported back into its folders.

The layout, in a scratch directory (the workspace root):

  generic_pfc_app.pbt                the target, its library values relative
                                     to the root: pfcapp.pbl at the root,
                                     the pfc libraries one folder down
                                     (pfcmain\\pfcmain.pbl), the pfe ones two
                                     (extension\\pfemain\\pfemain.pbl), and a
                                     vendor-style PBD (pbdom170.pbd: a few
                                     bytes, no library of orcaref's)
  ws_objects\\VALUE.src\\             one folder per library value: its
                                     export files and NAME.pbg

NAME.pbg is UTF-8 with a byte-order mark and LF line ends, in the IDE's form
(each object by its file name, the library column naming the library as the
root sees it). The export files are, with the wide library, UTF-8 with a
mark and CR LF, as the IDE writes them by default: the corpus's HA text with
each $$HEX run made the characters it stands for, in the form an export
writes (see run_corpus.py); with the 8-bit library, whose export reader
takes no UTF-8 mark, the corpus's HA files as they are, as a workspace set
to HA keeps them.

The checks, each a whole run of tarvik against orcaref (trace on):

1. create the libraries, set the list, ONE "target import" line and
   "regenerateall", with TARVIK_ORDER=ancestry and
   TARVIK_REGENERATEALL=strict: OK, no import compile call fails, one
   regenerate call per entry, no turn, the PBD passed over in one line;
2. the same import with TARVIK_IMPORT=changed: OK, no compile call;
3. one export file deleted from its folder and its line from the PBG file,
   the import with TARVIK_IMPORT=sync: OK, exactly that entry removed;
4. every library exported into a fresh ws_objects tree (one export line per
   library, TARVIK_EXPORT_DIRECTORY=make, TARVIK_EXPORT_ENCODING=utf8): each
   folder gets back exactly its export files, byte for byte with the wide
   library; with the 8-bit one as run_corpus.py's round trip allows.

Usage:
  ws_objects_build.py --tarvik PROGRAM --orca ORCA_LIBRARY [--wide] [--launcher CMD]
                      [--corpus DIR] [--keep]

--wide says that ORCA_LIBRARY is the wide generation.

Exit status: 0 passed, 1 failed, 77 skipped (no corpus). The corpus is
looked for as target_build.py looks for it.
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

import run_corpus
import target_build
from target_build import SKIPPED, TARGET, application_folder, default_corpus, failed_compiles

TARGET_FILE = os.path.basename(TARGET)
VENDOR_PBD = "pbdom170.pbd"
PBD_BYTES = b"PBD\0not a library of orcaref's\0"
TIMEOUT_SECONDS = 600
IMPORT = "PBORCA_CompileEntryImport("
REGENERATE = "PBORCA_CompileEntryRegenerate("
EXPORT_NAME = re.compile(r"\.sr[a-z]$", re.I)


# ---------------------------------------------------------------- the layout


def corpus_libraries(corpus):
    """The application's libraries in list order: (name without extension,
    the PBG file of the corpus)."""
    libraries = []
    for value in target_values_of(corpus, "liblist"):
        pbg = os.path.normpath(os.path.join(corpus, os.path.dirname(TARGET),
                                            value.replace("\\", os.sep)))[:-1] + "g"
        libraries.append((file_name(value)[:-4], pbg))
    return libraries


def file_name(value):
    """The last part of a library value, which may use either separator."""
    return re.split(r"[\\/]", value)[-1]


def target_values_of(corpus, keyword):
    return target_build.target_values(os.path.join(corpus, TARGET), keyword)


def single_copy_value(name):
    """Where one library lies below the root: the application's library at
    the root, the pfc ones a folder down, the pfe ones two."""
    if name == "pfcapp":
        return name + ".pbl"
    if name.startswith("pfe"):
        return "extension\\%s\\%s.pbl" % (name, name)
    return "%s\\%s.pbl" % (name, name)


def pbg_text(value, files):
    """A folder's NAME.pbg as the IDE writes it: a mark, LF line ends."""
    library = value.replace("\\", "\\\\")
    lines = ["Save Format v3.0(19990112)", "@begin Libraries", ' "%s" "";' % library, "@end;",
             "@begin Objects"]
    lines += [' "%s" "%s";' % (name, library) for name in files]
    lines += ["@end;", ""]
    return b"\xef\xbb\xbf" + "\n".join(lines).encode("ascii")


def ide_export_bytes(data, wide):
    """An export file of the corpus (HA text) as the IDE keeps it: for the
    wide generation UTF-8 with a mark, in the form an export writes; for the
    8-bit one the HA text as it is."""
    if not wide:
        return data
    body = data[2:] if data.startswith(b"HA") else data
    normalised = run_corpus.normalise_export(body)[0]
    return b"\xef\xbb\xbf" + run_corpus.decode_runs_to_units(normalised).encode("utf-8")


def ws_folder(root, value):
    """The IDE's folder of a library value."""
    return os.path.join(root, "ws_objects", value.replace("\\", os.sep) + ".src")


def lay_out_library(root, value, sources, wide, rename=None):
    """Writes a library's folder: every (file name, corpus bytes) of
    `sources`, renamed by `rename` (bytes to bytes, names and text alike),
    and its NAME.pbg. Gives the file names."""
    folder = ws_folder(root, value)
    os.makedirs(folder, exist_ok=True)
    names = []
    for name, data in sources:
        if rename:
            name, data = rename(name.encode("latin-1")).decode("latin-1"), rename(data)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(ide_export_bytes(data, wide))
        names.append(name)
    names.sort()
    pbg = file_name(value)[:-1] + "g"
    with open(os.path.join(folder, pbg), "wb") as f:
        f.write(pbg_text(value, names))
    return names


def library_sources(pbg):
    """(file name, bytes) of each object a corpus PBG file lists."""
    folder = os.path.dirname(pbg)
    sources = []
    for name in run_corpus.listed_objects(pbg):
        with open(os.path.join(folder, name), "rb") as f:
            sources.append((name, f.read()))
    return sources


def write_target(root, values, appname, applib):
    """The target file at the root: the corpus target's statements, its
    list and application library made the root's values."""
    listed = ";".join(v.replace("\\", "\\\\") for v in values)
    text = "\r\n".join(["Save Format v3.0(19990112)", "@begin Projects", "@end;",
                        'appname "%s";' % appname, 'applib "%s";' % applib.replace("\\", "\\\\"),
                        'LibList "%s";' % listed, 'type "pb";', ""])
    with open(os.path.join(root, TARGET_FILE), "w", encoding="latin-1", newline="") as f:
        f.write(text)


def lay_out_workspace(corpus, root, wide, copies=None, pbd=VENDOR_PBD):
    """Lays the application out under `root`. `copies` lists, after the
    first (the corpus's own names), (value of a library, name of the corpus
    library, rename) for each library of further copies; `pbd` is the
    vendor-style PBD that ends the list (None: none). Gives the list of
    library values and the laid-out files of each, by value."""
    values, files = [], {}
    for name, pbg in corpus_libraries(corpus):
        value = single_copy_value(name)
        values.append(value)
        files[value] = lay_out_library(root, value, library_sources(pbg), wide)
    pbgs = dict(corpus_libraries(corpus))
    for value, name, rename in copies or []:
        values.append(value)
        files[value] = lay_out_library(root, value, library_sources(pbgs[name]), wide, rename)
    for value in values:
        os.makedirs(os.path.dirname(os.path.join(root, value.replace("\\", os.sep))) or root,
                    exist_ok=True)
    if pbd:
        with open(os.path.join(root, pbd), "wb") as f:
            f.write(PBD_BYTES)
    applib = single_copy_value(file_name(target_values_of(corpus, "applib")[-1])[:-4])
    write_target(root, values + ([pbd] if pbd else []), target_values_of(corpus, "appname")[-1],
                 applib)
    return values, files


# ---------------------------------------------------------------- the runs


def build_lines(regenerate=True):
    """The CI build: the libraries, the list, ONE import line, the
    regeneration."""
    lines = ["target create lib " + TARGET_FILE, "target set liblist " + TARGET_FILE,
             "target import %s, ws_objects" % TARGET_FILE]
    return lines + (["regenerateall"] if regenerate else [])


def export_lines(values, into):
    """One export line per library into `into`'s folder of it."""
    return ["export %s,,, %s\\%s.src" % (run_corpus.script_param(value), into,
                                         run_corpus.script_param(value)) for value in values]


def run(args, root, lines, options, trace="orcaref.trace"):
    """Runs the script in the root; gives its exit code, its output and
    the trace's lines."""
    with open(os.path.join(root, "build.tvk"), "w", newline="\r\n") as f:
        f.write("\n".join(["session begin %%ORCA%%"] + lines + [""]))
    trace_path = os.path.join(root, trace)
    if os.path.exists(trace_path):
        os.remove(trace_path)
    env = dict(os.environ, ORCA=os.path.abspath(args.orca), LANG="C", ORCAREF_TRACE=trace_path)
    for name in list(env):
        if name.startswith("TARVIK_"):
            del env[name]
    argv = shlex.split(args.launcher) + [os.path.abspath(args.tarvik)] + \
        ["-D" + o for o in options] + ["build.tvk"]
    done = subprocess.run(argv, cwd=root, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                          timeout=TIMEOUT_SECONDS)
    output = done.stdout.replace(b"\r\n", b"\n").decode("latin-1")
    calls = []
    if os.path.exists(trace_path):
        with open(trace_path, encoding="latin-1") as f:
            calls = f.read().splitlines()
    return done.returncode, output, calls


def calls_to(calls, prefix):
    return sum(1 for line in calls if line.startswith(prefix))


def ended_ok(code, output):
    return code == 0 and output.endswith("\nOK\n")


def check_build(args, root, entries):
    code, output, calls = run(args, root, build_lines(),
                              ["TARVIK_ORDER=ancestry", "TARVIK_REGENERATEALL=strict"])
    if not ended_ok(code, output):
        return ["the build ended with %d:\n%s" % (code, output[-4000:])]
    problems = []
    failed = [line for line in failed_compiles(os.path.join(root, "orcaref.trace"))
              if line.startswith(IMPORT)]
    if failed:
        problems.append("%d import compile calls failed, the first:\n%s"
                        % (len(failed), "\n".join(failed[:5])))
    if calls_to(calls, IMPORT) < entries:
        problems.append("%d import compile calls for %d entries" % (calls_to(calls, IMPORT),
                                                                    entries))
    if calls_to(calls, REGENERATE) != entries:
        problems.append("%d regenerate calls for %d entries" % (calls_to(calls, REGENERATE),
                                                                entries))
    if "\nturn 1\nturn count=0\n" not in output:
        problems.append("regenerateall needed turns:\n" + output[-4000:])
    passed_over = [line for line in output.splitlines()
                   if line.startswith("\tpassed over ") and VENDOR_PBD in line]
    if len(passed_over) != 1:
        problems.append("the PBD passed over in %d lines, not one:\n%s" % (
            len(passed_over), output[-4000:]))
    return problems


def check_changed(args, root, entries):
    code, output, calls = run(args, root, build_lines(regenerate=False),
                              ["TARVIK_ORDER=ancestry", "TARVIK_IMPORT=changed"])
    if not ended_ok(code, output):
        return ["the changed import ended with %d:\n%s" % (code, output[-4000:])]
    problems = []
    if calls_to(calls, IMPORT):
        problems.append("the changed import made %d compile calls" % calls_to(calls, IMPORT))
    if output.count("\tunchanged: ") != entries:
        problems.append("%d files unchanged of %d" % (output.count("\tunchanged: "), entries))
    return problems


def remove_one(root, files, value):
    """Deletes the first export file of a library's folder and its line
    from the folder's PBG file; gives the file's name."""
    name = files[value].pop(0)
    folder = ws_folder(root, value)
    os.remove(os.path.join(folder, name))
    pbg = os.path.join(folder, file_name(value)[:-1] + "g")
    with open(pbg, "rb") as f:
        lines = f.read().split(b"\n")
    kept = [line for line in lines if not line.startswith(b' "%s" ' % name.encode("latin-1"))]
    with open(pbg, "wb") as f:
        f.write(b"\n".join(kept))
    return name


def check_sync(args, root, files, value):
    name = remove_one(root, files, value)
    code, output, calls = run(args, root, build_lines(regenerate=False),
                              ["TARVIK_ORDER=ancestry", "TARVIK_IMPORT=sync"])
    if not ended_ok(code, output):
        return ["the synced import ended with %d:\n%s" % (code, output[-4000:])]
    removed = [line for line in output.splitlines() if line.startswith("\tremoved: ")]
    problems = []
    if removed != ["\tremoved: " + name]:
        problems.append("removing %s, the synced import removed: %s" % (name, removed))
    if calls_to(calls, IMPORT):
        problems.append("the synced import made %d compile calls" % calls_to(calls, IMPORT))
    return problems


def expected_back(data, wide):
    """What the export writes for a laid-out file."""
    return data if wide else run_corpus.expected_export(data)[0]


def check_export(args, root, values, files, wide):
    code, output, _ = run(args, root, export_lines(values, "back\\ws_objects"),
                          ["TARVIK_EXPORT_DIRECTORY=make", "TARVIK_EXPORT_ENCODING=utf8"])
    if not ended_ok(code, output):
        return ["the export ended with %d:\n%s" % (code, output[-4000:])]
    problems = []
    for value in values:
        laid_out = ws_folder(root, value)
        back = ws_folder(os.path.join(root, "back"), value)
        written = sorted(n for n in os.listdir(back) if EXPORT_NAME.search(n))
        if written != sorted(files[value]):
            problems.append("%s: exported %s, laid out %s" % (
                value, sorted(set(written) ^ set(files[value]))[:10], len(files[value])))
        for name in files[value]:
            with open(os.path.join(laid_out, name), "rb") as f:
                expected = expected_back(f.read(), wide)
            path = os.path.join(back, name)
            actual = open(path, "rb").read() if os.path.exists(path) else None
            if actual is not None and actual != expected:
                at = next(i for i in range(len(actual) + 1)
                          if i == len(actual) or i == len(expected) or actual[i] != expected[i])
                problems.append("%s\\%s differs at byte %d: expected %r, got %r" % (
                    value, name, at, expected[at:at + 40], actual[at:at + 40]))
    return problems


def check(args, corpus, root):
    wide = args.wide
    values, files = lay_out_workspace(corpus, root, wide)
    entries = sum(len(names) for names in files.values())
    problems = check_build(args, root, entries)
    if not problems:
        problems = check_changed(args, root, entries)
    if not problems:
        problems = check_sync(args, root, files, single_copy_value("pfemain"))
    if not problems:
        problems = check_export(args, root, values, files, wide)
    return problems, entries, len(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--corpus", default=default_corpus())
    parser.add_argument("--wide", action="store_true",
                        help="ORCA_LIBRARY is the wide generation: UTF-8 export files")
    parser.add_argument("--keep", action="store_true", help="keep the workspace")
    args = parser.parse_args()
    corpus = application_folder(os.path.abspath(args.corpus))
    if corpus is None:
        print("ws_objects: skipped, no %s in %s" % (TARGET, os.path.abspath(args.corpus)))
        return SKIPPED
    root = tempfile.mkdtemp(prefix="tarvik_ws_objects_")
    problems, entries, libraries = check(args, corpus, root)
    for problem in problems:
        print(problem)
    print("ws_objects: %s (%d objects in %d library folders)" % (
        "FAILED" if problems else "built, imported again, synced and exported back",
        entries, libraries))
    if args.keep:
        print("ws_objects: kept in " + root)
    else:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
