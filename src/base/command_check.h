// What the check of one command may use under --check: a script is read and
// checked whole before it runs, no ORCA library is loaded, no "sys" command
// runs and no file is made or changed; every problem found is printed as
// the run prints a failure ("script (line) : message").
//
// The check's record in the run (ScriptRun::check) keeps what the lines read
// so far tell about files: which ones an earlier line makes, and where files
// that cannot be foreseen may appear (a "sys" command, an export into a
// directory). A missing file is only reported where its absence is certain.
// The script's own pass is the runner's (engine/check.h).
#pragma once

#include <string>

#include "base/check_record.h"
#include "base/params.h"
#include "base/run.h"

// The check of one command, given the check's run record and the parameters
// as the run would get them. Reports every problem it finds through fail()
// and gives 1 when it found none. It may use the helpers below, and nothing
// of the ORCA session.
using CommandCheck = int (*)(ScriptRun& run, ParamList& params);

// The generation of reader the run would use, as the last "session begin" found it.
CheckedTextForm checked_text_form(const ScriptRun& run);
// The `wide_edition` argument of the list readers: true only when the wide
// generation is certain.
bool checked_wide_lists(const ScriptRun& run);

// Whether `path` is there for a line that reads it: it exists, an earlier
// line makes it, or what lies there cannot be foreseen. A made file is
// found as the run's look-up would find it, in other letter case too.
bool checked_path_present(const ScriptRun& run, const std::string& path);
// An earlier line makes the file (a library) at `path`: in its folder as
// found on disk, named as spelled, unless a made file is found there already.
void check_note_made(ScriptRun& run, const std::string& path);
// Files that cannot be foreseen may appear in `directory` (an export's).
void check_note_unforeseen(ScriptRun& run, const std::string& directory);

// 1 when `path` is present; otherwise prints `what "PATH"end` behind the
// location and gives 0.
int check_present(const ScriptRun& run, const std::string& path, const char* what, const char* end);
// A library a command hands to the ORCA library, which would say it is not found.
int check_library(const ScriptRun& run, const std::string& path);

// Calls `check` for every file that `pattern` matches now (as the run's
// for_each_file names it), and gives 1 when all of them passed. Nothing
// matching is reported as the run reports it, unless files made by earlier
// lines or unforeseen ones may match.
using PathCheck = int (*)(const ScriptRun& run, const std::string& path, void* user_data);
int check_each_file(const ScriptRun& run, const std::string& pattern, PathCheck check,
                    void* user_data);

// The session's library list as "set liblist end" hands it over: not empty,
// every library present; from now on the list counts as set.
int check_apply_library_list(ScriptRun& run);
