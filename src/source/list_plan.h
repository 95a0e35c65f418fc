// The plan of an import driven by object lists. Whatever names a library's
// objects (a PBG file, a folder of the IDE's workspace: source/list_location.h),
// a command first reads every list into one plan of steps, then orders it,
// then runs it step by step (source/listed_import.h); --check walks the same
// plan (source/source_check.h). Making a plan prints nothing: what a list's
// reading would print is kept in its steps and printed when the command
// reaches them, so the log reads as if each list were read in its turn.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/run.h"
#include "platform/platform.h"
#include "source/import_encoding.h"
#include "source/list_location.h"
#include "source/listed_entries.h"
#include "source/object_list.h"

enum class StepKind {
    NAME_LIST,    // "\tLIST": the list the command reads
    PASS_OVER,    // under "any": "\tWHY: library passed over"
    FAIL,         // a list, or the file naming the lists, that cannot be read: ends the command
    IMPORT,       // one object of a list into its library
    KEEP_LISTED,  // under sync: the library keeps only what its list names
};

struct PlanStep {
    StepKind kind = StepKind::NAME_LIST;
    // NAME_LIST: the list as the log names it; PASS_OVER: why; FAIL: the
    // failure as it is printed, location and line end included.
    std::string text;
    std::size_t list = 0;    // IMPORT, KEEP_LISTED: the list in ListPlan::lists
    std::size_t object = 0;  // IMPORT: the object in that list
    // The command's order: by phase, then rank, then as planned.
    int phase = 0;
    std::size_t rank = 0;
    // A path the reading of the list left open in letter case, noted again
    // when the step runs, as if the list were read then.
    std::optional<platform::AmbiguousPath> ambiguity;
};

// One library with its objects.
struct PlannedList {
    std::string shown;                 // the list as the log names it
    std::string library_path;          // the library the objects go into
    std::vector<std::string> objects;  // the export files, in list order
    // Under sync: the entries the library keeps; the imports add the
    // entries their files' headers name.
    ListedEntries keeps;
};

struct ListPlan {
    std::vector<PlannedList> lists;
    std::vector<PlanStep> steps;
    int libraries = 0;        // libraries whose list was looked for
    bool found_list = false;  // some list was found (or an earlier line makes one: --check)
    ListedFiles files;        // under "any": the files the lists name
};

// Whether a file that is not on disk is made by an earlier line of the
// script (--check, whose run record is `run`), its contents unknown.
using MadeEarlier = bool (*)(const ScriptRun& run, const std::string& path);

// How a command reads its lists.
struct ListReading {
    bool wide_edition = false;  // see read_object_list
    ImportEncoding encoding = ImportEncoding::SYSTEM;
    bool missing_ok = false;  // "any": missing lists, libraries and files are passed over
    bool sync = false;        // TARVIK_IMPORT=sync: libraries keep only what their lists name
    MadeEarlier made_earlier = nullptr;  // the run's: none
    const ScriptRun* checked_run = nullptr;  // what made_earlier is asked with
};

// The PBG file at `pbg_path`, its objects going into the library named
// after it in `library_directory` (see read_object_list). Under "any" a PBG
// file that is not there is passed over.
void plan_pbg_file(ListPlan& plan, const ListReading& reading, const std::string& pbg_path,
                   const std::string& library_directory);

// The list that `location` found for a library of `library_directory`; a
// location without one fails, or under "any" is passed over, unless its
// folder cannot be read.
void plan_located_list(ListPlan& plan, const ListReading& reading, const ListLocation& location,
                       const std::string& library_directory);

// The reader of the file that names the lists (a target file) failed,
// having printed `printed` (kept with CapturedOutput, engine/messages.h):
// the command ends there.
void plan_failure(ListPlan& plan, std::string printed);

// Orders the plan for the command. In listed order it stays as planned. In
// ancestry order the lists are named (and their failures met) first, then
// every object of the command is imported, each after its ancestor, then
// sync's removals follow.
void order_plan(ListPlan& plan, bool by_ancestry);
