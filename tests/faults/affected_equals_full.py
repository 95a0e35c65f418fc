#!/usr/bin/env python3
"""Builds random commits of two libraries' sources incrementally into kept
libraries (TARVIK_IMPORT=sync, TARVIK_REGENERATE=affected) and in full into
new ones, and checks that both builds end with the same entries, the same
sources and the same compiled flags.

A run is a history of commits over a pool of user objects in a.pbl and
b.pbl, with the application object in a.pbl. Each commit changes a few
sources, deletes some, adds some, gives some another ancestor (another
object, a built-in class, or a name no object bears, so that it and its
descendants no longer compile), moves some to the other library, and now
and then changes the application object. Ancestors never name each other
in a cycle. Some commits are imported by a run that stops before its
regenerateall; the next build is then of the same commit or of the one
after it. The history is built in both orders (TARVIK_ORDER=listed and
ancestry), each with libraries of its own, and after each build the kept
libraries are compared with a full build of the same files in the same
order.

Usage: affected_equals_full.py --tarvik PROGRAM --orca LIBRARY
                               [--launcher CMD] [--runs N] [--seed S] [--keep]
Run N uses the seed S+N-1, so a failing run is repeated alone with
--runs 1 --seed SEED, SEED as its line prints it.
Exit status 0 when every build equalled the full one.
"""

import os
import random
import shutil
import sys
import tempfile

from kill_import import parse_fault_options, print_problems, run_script, write_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import orcaref_library  # noqa: E402

LIBRARIES = ("a", "b")
POOL = ["u_%02d" % n for n in range(1, 21)]
BUILT_IN = "nonvisualobject"
COMMITS = 8
ORDERS = ("listed", "ancestry")
APPLICATION = "app"


def source(name, entry):
    """An entry's export file: its ancestor on the first line, the names
    it mentions and its version in comments."""
    letter = "a" if name == APPLICATION else "u"
    lines = ["$PBExportHeader$%s.sr%s" % (name, letter),
             "global type %s from %s" % (name, entry["ancestor"]), "end type"]
    lines += ["// calls %s" % mention for mention in entry["mentions"]]
    lines.append("// version %d" % entry["version"])
    return ("\r\n".join(lines) + "\r\n").encode()


def lineage(objects, name):
    """The names met going up from `name` through the objects' ancestors."""
    seen = []
    while name in objects and name not in seen:
        seen.append(name)
        name = objects[name]["ancestor"]
    return seen + [name]


def ancestor_for(generator, objects, name):
    """An ancestor `name` may take without closing a cycle: another object,
    a built-in class, or (now and then) a name no object bears."""
    candidates = [other for other in objects
                  if other not in (name, APPLICATION) and name not in lineage(objects, other)]
    missing = [other for other in POOL if other not in objects and other != name]
    roll = generator.random()
    if missing and roll < 0.15:
        return generator.choice(missing)
    if candidates and roll < 0.75:
        return generator.choice(candidates)
    return BUILT_IN


def mentions_for(generator, name):
    return generator.sample([other for other in POOL if other != name], generator.randrange(3))


def add_object(generator, objects, name):
    objects[name] = {"library": generator.choice(LIBRARIES), "version": 1,
                     "ancestor": ancestor_for(generator, objects, name),
                     "mentions": mentions_for(generator, name)}


def first_commit(generator):
    objects = {APPLICATION: {"library": "a", "ancestor": "application", "mentions": [],
                             "version": 1}}
    for name in generator.sample(POOL, 14):
        add_object(generator, objects, name)
    return objects


def next_commit(generator, objects):
    """The objects of the commit after `objects`, and what it did."""
    objects = {name: dict(entry) for name, entry in objects.items()}
    done = []
    for _ in range(generator.randint(1, 5)):
        present = [name for name in objects if name != APPLICATION]
        # A PBG file that lists nothing removes nothing (more often a broken
        # checkout than an empty library), so none is left empty.
        removable = [name for name in present if sum(
            entry["library"] == objects[name]["library"] for entry in objects.values()) > 1]
        absent = [name for name in POOL if name not in objects]
        step = generator.choice(["change", "change", "delete", "add", "ancestor", "ancestor",
                                 "move", "application"])
        if step == "application" and generator.random() < 0.5:
            step = "change"
        if step in ("delete", "move") and not removable:
            step = "add"
        if step == "add" and not absent:
            step = "change"
        if step in ("change", "ancestor") and not present:
            step = "application"
        if step == "application":
            name = APPLICATION
            objects[name]["version"] += 1
        elif step == "change":
            name = generator.choice(present)
            objects[name]["version"] += 1
            if generator.random() < 0.5:
                objects[name]["mentions"] = mentions_for(generator, name)
        elif step == "delete":
            name = generator.choice(removable)
            del objects[name]
        elif step == "add":
            name = generator.choice(absent)
            add_object(generator, objects, name)
        elif step == "ancestor":
            name = generator.choice(present)
            objects[name]["ancestor"] = ancestor_for(generator, objects, name)
            objects[name]["version"] += 1
        else:
            name = generator.choice(removable)
            objects[name]["library"] = "b" if objects[name]["library"] == "a" else "a"
        done.append("%s %s" % (step, name))
    return objects, done


def write_commit(directory, objects, generator):
    """The commit's export files and one PBG file per library, in src/."""
    folder = os.path.join(directory, "src")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    listed = {library: [] for library in LIBRARIES}
    for name, entry in objects.items():
        file_name = name + (".sra" if name == APPLICATION else ".sru")
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(source(name, entry))
        listed[entry["library"]].append(file_name)
    for library, files in listed.items():
        generator.shuffle(files)
        lines = ["@begin Objects"] + ['"%s" "%s.pbl";' % (f, library) for f in files] + ["@end;"]
        with open(os.path.join(folder, library + ".pbg"), "w") as f:
            f.write("\r\n".join(lines) + "\r\n")


def write_scripts(directory, orca):
    begin = ["session begin %s" % orca]
    create = ["library create %s.pbl,kept between builds" % library for library in LIBRARIES]
    listing = ["set liblist begin"] + ["%s.pbl" % library for library in LIBRARIES] + \
        ["set liblist end", "import pbg2pbl src/*.pbg, ."]
    write_script(directory, "create.tvk", begin + create)
    write_script(directory, "build.tvk", begin + listing + ["regenerateall"])
    write_script(directory, "stopped.tvk", begin + listing + ["sys exit 1"])


def run(options, directory, script, variables, wanted_code):
    """Runs a script; a problem when its exit code is not the wanted one."""
    code, out, _ = run_script(options, directory, script, os.path.join(directory, "trace"),
                              variables=variables)
    if code == wanted_code:
        return []
    return ["%s ended with %d:\n%s" % (script, code, out.decode(errors="replace"))]


def full_build(options, objects, order, generator, directory):
    """The commit built in full into new libraries."""
    write_commit(directory, objects, generator)
    for library in LIBRARIES:
        path = os.path.join(directory, library + ".pbl")
        if os.path.exists(path):
            os.remove(path)
    variables = {"TARVIK_ORDER": order}
    return (run(options, directory, "create.tvk", variables, 0) +
            run(options, directory, "build.tvk", variables, 0))


def contents(directory):
    return {library: orcaref_library.library_contents(os.path.join(directory, library + ".pbl"))
            for library in LIBRARIES}


def differences(kept, full):
    """What the kept libraries hold otherwise than the full build's."""
    problems = []
    for library in LIBRARIES:
        mine = {(kind, name): (compiled, text) for kind, name, compiled, text in kept[library]}
        theirs = {(kind, name): (compiled, text) for kind, name, compiled, text in full[library]}
        for key in sorted(set(mine) | set(theirs)):
            shown = "%s.pbl: %s %s" % (library, key[0], key[1].decode(errors="replace"))
            if key not in theirs:
                problems.append(shown + " is not in the full build")
            elif key not in mine:
                problems.append(shown + " is missing")
            elif mine[key][1] != theirs[key][1]:
                problems.append(shown + " holds another source")
            elif mine[key][0] != theirs[key][0]:
                problems.append(shown + (" is compiled, not in the full build" if mine[key][0]
                                         else " is not compiled, as in the full build"))
    return problems


def describe(objects):
    return ", ".join("%s(%s from %s)" % (name, entry["library"], entry["ancestor"])
                     for name, entry in sorted(objects.items()))


def history(options, seed, order, kept, full):
    """Builds one history in `order`; gives (commits built, problems)."""
    generator = random.Random(seed)
    incremental = {"TARVIK_ORDER": order, "TARVIK_IMPORT": "sync",
                   "TARVIK_REGENERATE": "affected"}
    objects, steps = first_commit(generator), ["first commit"]
    write_commit(kept, objects, generator)
    problems = run(options, kept, "create.tvk", incremental, 0)
    built = 0
    while not problems and built < COMMITS:
        if built > 0:
            objects, steps = next_commit(generator, objects)
            write_commit(kept, objects, generator)
            if generator.random() < 0.3:
                problems = run(options, kept, "stopped.tvk", incremental, 1)
                steps.append("stopped before regenerateall")
                if generator.random() < 0.5:
                    objects, more = next_commit(generator, objects)
                    steps += more
                    write_commit(kept, objects, generator)
        problems += run(options, kept, "build.tvk", incremental, 0)
        problems += full_build(options, objects, order, generator, full)
        if not problems:
            problems = differences(contents(kept), contents(full))
        built += 1
        if problems:
            problems.insert(0, "commit %d, after %s: %s" % (
                built, "; ".join(steps), describe(objects)))
    return built, problems


def one_run(options, number, seed):
    """A history built in both orders; true when every build was equal."""
    whole = True
    for order in ORDERS:
        kept = tempfile.mkdtemp(prefix="tarvik-affected-kept-")
        full = tempfile.mkdtemp(prefix="tarvik-affected-full-")
        write_scripts(kept, options.orca)
        write_scripts(full, options.orca)
        try:
            built, problems = history(options, seed, order, kept, full)
            print("affected: run %d, seed %d, %s order: %d commits, %s" % (
                number, seed, order, built, "equal" if not problems else "NOT EQUAL"))
            print_problems(problems, options, kept + " and " + full)
            whole = whole and not problems
        finally:
            if not options.keep or not problems:
                shutil.rmtree(kept, ignore_errors=True)
                shutil.rmtree(full, ignore_errors=True)
    return whole


def main(argv):
    options = parse_fault_options(argv, "incremental builds against full ones",
                                  "keep the directories of runs that differ")
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    print("affected: %d runs of %d commits in each order, seeds %d to %d" % (
        options.runs, COMMITS, seed, seed + options.runs - 1))
    equal = sum(one_run(options, n + 1, seed + n) for n in range(options.runs))
    print("affected: %d runs, %d equal, %d differ" % (options.runs, equal, options.runs - equal))
    return 0 if equal == options.runs else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
