#!/usr/bin/env python3
"""Round trip of a real application's sources through tarvik and orcaref.

The corpus is a folder of export files, PBG object lists and the like as a
public application keeps them under source control (see its SOURCE.md). It
is used where it lies and never copied into the repository. Three checks:

1. "import" of every export file of the corpus ends the script in OK: every
   file is read without error (a refused file fails the script).
2. "import pbg2pbl" of every PBG file into fresh orcaref libraries ends in
   OK, and every object the lists name comes back in step 3.
3. "export" of those libraries gives back, file by file, the text that was
   imported. The export writes 8-bit files, so these bytes may differ from
   the corpus file, and the comparison allows exactly them:
   - the leading "HA" of a file is not written back;
   - each $$HEX...$$ENDHEX$$ run comes back as the bytes it stands for (the
     low byte of each group; the reader decodes runs, the export writes the
     text as the library holds it);
   - blanks or tabs between the header's type letter and its CR LF are not
     written back (the reader skips them);
   - a tab in a comment comes back as "~t" (the export escapes it);
   - the source before "Start of PowerBuilder Binary Data Section" comes
     back ending in CR LF: the reader ends the source one character before
     the marker, orcaref gives the source of an entry with a binary part back
     ending in CR LF, and the export writes the binary text right behind it
     (a file whose source ends in CR LF there comes back as it was).

With --encoding the program drives the wide generation of the reference
library (LIBRARY must be it) and exports in that encoding
(TARVIK_EXPORT_ENCODING); the same differences are allowed, and otherwise:
   - utf16: each file comes back as UTF-16LE behind FF FE, every run as the
     whole 16-bit units it stands for (no character changed);
   - hexascii: each file comes back as it is, "HA" and runs included.

Usage:
  run_corpus.py --tarvik PROGRAM --orca LIBRARY [--launcher CMD] [--corpus DIR]
                [--encoding utf16|hexascii]

The corpus is looked for in --corpus, else $TARVIK_CORPUS, else
../shared/corpus beside the repository. Exit status: 0 passed, 1 failed,
77 skipped (no corpus).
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
LIBRARY_HEADER = b"ORCAREF1" + b"\0" * 8
TYPE_LETTERS = "adfmqsuwpjx"
BINARY_MARKER = b"Start of PowerBuilder Binary Data Section"
HEX_RUN = re.compile(rb"\$\$HEX(\d+)\$\$((?:[0-9A-Fa-f]{4})*)\$\$ENDHEX\$\$")
TIMEOUT_SECONDS = 600


def default_corpus():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.environ.get("TARVIK_CORPUS") or os.path.join(here, "..", "..", "..", "shared",
                                                          "corpus")
    # The shared corpus keeps one application per folder: the workspace
    # export is 2017/, beside a solution that these scripts do not read.
    workspace = os.path.join(root, "2017")
    return workspace if os.path.isdir(workspace) else root


def corpus_files(root):
    """Export files and PBG files under `root`, sorted."""
    exports, lists = [], []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            lower = name.lower()
            if lower.endswith(".pbg"):
                lists.append(path)
            elif re.search(r"\.sr[a-z]$", lower):
                exports.append(path)
    return sorted(exports), sorted(lists)


def script_param(text):
    """A text as one script parameter: '%' and ',' escaped."""
    return text.replace("%", "%%").replace(",", "%,")


def listed_objects(pbg_path):
    """The file names a PBG file lists, as tarvik's reader finds them."""
    objects, in_list = [], False
    with open(pbg_path, "rb") as f:
        for raw in f.read().split(b"\n"):
            line = raw.strip(b" \t\r\n")
            if not in_list:
                in_list = line.lower() == b"@begin objects"
                continue
            if line.lower() == b"@end;":
                break
            if line.startswith(b'"') and b'"' in line[1:]:
                quoted = line[1:line.index(b'"', 1)]
                objects.append(re.split(rb"[\\/]", quoted)[-1].decode("latin-1"))
    return objects


def decode_runs(data):
    def run_bytes(m):
        count, digits = int(m.group(1)), m.group(2)
        if count != len(digits) // 4 or count == 0:
            raise ValueError("malformed run")
        return bytes(int(digits[i:i + 2], 16) for i in range(0, len(digits), 4))
    return HEX_RUN.sub(run_bytes, data)


def decode_runs_to_units(data):
    """An HA file's text as str: plain bytes as they are (the corpus is
    ASCII outside its runs), each group of a run as one whole unit."""
    text, at = [], 0
    for m in HEX_RUN.finditer(data):
        text.append(data[at:m.start()].decode("latin-1"))
        digits = m.group(2)
        units = bytes(int(digits[i:i + 2], 16) for i in range(0, len(digits), 2))
        text.append(units.decode("utf-16-le", "surrogatepass"))
        at = m.end()
    text.append(data[at:].decode("latin-1"))
    return "".join(text)


def expected_wide_export(data, encoding):
    """The file the wide edition writes in `encoding` for an entry imported
    from `data`, and the entry's name and type letter."""
    keep_ha = data.startswith(b"HA")
    body = data[2:] if keep_ha else data
    normalised, name, letter = normalise_export(body)
    if encoding == "hexascii":
        return (b"HA" if keep_ha else b"") + normalised, name, letter
    text = decode_runs_to_units(normalised)
    return b"\xff\xfe" + text.encode("utf-16-le", "surrogatepass"), name, letter


def expected_export(data):
    """The file the export writes for an entry imported from `data`, and the
    entry's name and type letter; the allowed differences of the module
    text applied."""
    if data.startswith(b"HA"):
        data = data[2:]
    return normalise_export(decode_runs(data))


def normalise_export(data):
    """`data` with the allowed differences of the module text applied, and
    the entry's name and type letter."""
    header_end = data.index(b"\r\n") + 2
    header = data[:header_end]
    m = re.match(rb"\$PBExportHeader\$([^.]*)\.sr([a-z])[ \t]*\r\n$", header)
    name, letter = m.group(1), m.group(2)
    out = b"$PBExportHeader$" + name + b".sr" + letter + b"\r\n"
    rest = data[header_end:]
    if rest.startswith(b"$PBExportComments$"):
        comment_end = rest.index(b"\r\n")
        comment = rest[len(b"$PBExportComments$"):comment_end]
        if comment:
            out += b"$PBExportComments$" + comment.replace(b"\t", b"~t") + b"\r\n"
        rest = rest[comment_end + 2:]
    marker = rest.find(BINARY_MARKER)
    if marker > 0:
        source = rest[:marker - 1]
        if not source.endswith(b"\r\n"):
            source += b"\n" if source.endswith(b"\r") else b"\r\n"
        rest = source + rest[marker:]
    return out + rest, name.decode("latin-1"), letter.decode("ascii")


def run_tarvik(options, work, script_lines, trace_name):
    script = os.path.join(work, "script.tvk")
    with open(script, "w", encoding="latin-1", newline="\r\n") as f:
        f.write("session begin %%ORCA%%\n")
        for line in script_lines:
            f.write(line + "\n")
    env = dict(os.environ)
    env["ORCA"] = options.orca
    env["ORCAREF_TRACE"] = os.path.join(work, trace_name)
    if options.encoding:
        env["TARVIK_EXPORT_ENCODING"] = options.encoding
    argv = shlex.split(options.launcher) + [options.tarvik, script]
    done = subprocess.run(argv, cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=TIMEOUT_SECONDS)
    return done.returncode, done.stdout.decode("latin-1")


def program_path(options, path):
    """A path as the program under test spells it: a Windows program run
    under Wine sees this file system as drive Z:."""
    if os.name != "nt" and options.tarvik.lower().endswith(".exe"):
        return "Z:" + os.path.realpath(path).replace("/", "\\")
    return os.path.realpath(path)


def make_library(path):
    with open(path, "wb") as f:
        f.write(LIBRARY_HEADER)


def check_every_file_reads(options, work, exports):
    make_library(os.path.join(work, "all.pbl"))
    lines = ["import %s, all.pbl" % script_param(program_path(options, p)) for p in exports]
    code, output = run_tarvik(options, work, lines, "read.trace")
    if code != 0 or not output.replace("\r\n", "\n").endswith("\nOK\n"):
        return ["importing every export file did not end in OK:", output[-2000:]]
    return []


def import_lists(options, work, lists):
    libraries = os.path.join(work, "libs")
    os.makedirs(libraries)
    for pbg in lists:
        name = os.path.basename(pbg)
        make_library(os.path.join(libraries, name[:-1] + "l"))
    lines = ["import pbg2pbl %s, libs" % script_param(program_path(options, p)) for p in lists]
    code, output = run_tarvik(options, work, lines, "pbg.trace")
    if code != 0:
        return ["import pbg2pbl did not end in OK:", output[-2000:]]
    return []


def export_libraries(options, work, lists):
    lines = []
    for pbg in lists:
        library = os.path.basename(pbg)[:-1] + "l"
        out = os.path.join(work, "out", library)
        os.makedirs(out)
        lines.append("export libs/%s,,, out/%s" % (script_param(library), script_param(library)))
    code, output = run_tarvik(options, work, lines, "export.trace")
    if code != 0:
        return ["export did not end in OK:", output[-2000:]]
    return []


def compare_exports(options, work, lists):
    problems, compared = [], 0
    for pbg in lists:
        library = os.path.basename(pbg)[:-1] + "l"
        folder = os.path.dirname(pbg)
        for object_name in listed_objects(pbg):
            with open(os.path.join(folder, object_name), "rb") as f:
                data = f.read()
            if options.encoding:
                expected, name, letter = expected_wide_export(data, options.encoding)
            else:
                expected, name, letter = expected_export(data)
            exported = os.path.join(work, "out", library, "%s.sr%s" % (name, letter))
            if not os.path.isfile(exported):
                problems.append("%s: %s was not exported" % (library, object_name))
                continue
            with open(exported, "rb") as f:
                actual = f.read()
            if actual != expected:
                at = next(i for i in range(min(len(actual), len(expected)) + 1)
                          if i == min(len(actual), len(expected)) or actual[i] != expected[i])
                problems.append("%s: %s differs at byte %d: expected %r, got %r" % (
                    library, object_name, at, expected[at:at + 40], actual[at:at + 40]))
            compared += 1
    return problems, compared


def main(argv):
    parser = argparse.ArgumentParser(description="corpus round trip")
    parser.add_argument("--tarvik", required=True)
    parser.add_argument("--orca", required=True)
    parser.add_argument("--launcher", default="")
    parser.add_argument("--corpus", default=default_corpus())
    parser.add_argument("--keep", action="store_true", help="keep the work directory")
    parser.add_argument("--encoding", choices=("utf16", "hexascii"),
                        help="drive the wide library and export in this encoding")
    options = parser.parse_args(argv)
    options.tarvik = os.path.abspath(options.tarvik)
    options.orca = os.path.abspath(options.orca)

    exports, lists = corpus_files(options.corpus) if os.path.isdir(options.corpus) else ([], [])
    if not exports or not lists:
        print("corpus: no export files and PBG files under %s; skipped" % options.corpus)
        return SKIPPED

    work = tempfile.mkdtemp(prefix="tarvik-corpus-")
    problems = check_every_file_reads(options, work, exports)
    problems += import_lists(options, work, lists)
    compared = 0
    if not problems:
        problems += export_libraries(options, work, lists)
    if not problems:
        more, compared = compare_exports(options, work, lists)
        problems += more
    for problem in problems:
        print("corpus: " + problem)
    print("corpus: %d export files read, %d PBG files imported, %d files compared, %d problems"
          % (len(exports), len(lists), compared, len(problems)))
    if options.keep:
        print("corpus: kept in " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
