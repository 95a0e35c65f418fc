// --check: a script read and checked whole before it runs. No ORCA library is
// loaded, no "sys" command runs and no file is made or changed; every problem
// found is printed as the run prints a failure ("script (line) : message").
//
// The pass keeps what the lines read so far tell about files: which ones an
// earlier line makes, and where files that cannot be foreseen may appear (a
// "sys" command, an export into a directory). A missing file is only reported
// where its absence is certain.
#pragma once

#include <string>

#include "base/params.h"
#include "base/run.h"

// Checks the script at `path`; prints the problems, then OK or FAIL, and
// gives the exit code (0 or 1).
int check_script(const char* path);

// The check of one command, given the check's run record and the parameters
// as the run would get them. Reports every problem it finds through fail()
// and gives 1 when it found none. It may use the helpers below, and nothing
// of the ORCA session.
using CommandCheck = int (*)(ScriptRun& run, ParamList& params);

// Which generation of export and list reader the run would use: named by
// TARVIK_ORCA_TEXT, or unknown when the library is to decide.
enum class CheckedTextForm { ANSI, WIDE, UNKNOWN };
CheckedTextForm checked_text_form();
// The `wide_edition` argument of the list readers: true only when the wide
// generation is certain.
bool checked_wide_lists();

// Whether `path` is there for a line that reads it: it exists, an earlier
// line makes it, or what lies there cannot be foreseen. A made file is
// found as the run's look-up would find it, in other letter case too.
bool checked_path_present(const std::string& path);
// An earlier line makes the file (a library) at `path`: in its folder as
// found on disk, named as spelled, unless a made file is found there already.
void check_note_made(const std::string& path);
// Files that cannot be foreseen may appear in `directory` (an export's).
void check_note_unforeseen(const std::string& directory);

// 1 when `path` is present; otherwise prints `what "PATH"end` behind the
// location and gives 0.
int check_present(const std::string& path, const char* what, const char* end);
// A library a command hands to the ORCA library, which would say it is not found.
int check_library(const std::string& path);

// Calls `check` for every file that `pattern` matches now (as the run's
// for_each_file names it), and gives 1 when all of them passed. Nothing
// matching is reported as the run reports it, unless files made by earlier
// lines or unforeseen ones may match.
using PathCheck = int (*)(const std::string& path, void* user_data);
int check_each_file(const std::string& pattern, PathCheck check, void* user_data);

// The session's library list as "set liblist end" hands it over: not empty,
// every library present; from now on the list counts as set.
int check_apply_library_list(SessionState& session);

// The checks of the engine's own commands and of the session's.
int session_begin_check(ScriptRun& run, ParamList& params);
int session_end_check(ScriptRun& run, ParamList& params);
int sys_check(ScriptRun& run, ParamList& params);
int cd_check(ScriptRun& run, ParamList& params);
int profile_string_check(ScriptRun& run, ParamList& params);
