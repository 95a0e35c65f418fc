// --check: a script read and checked whole before it runs, line by line as
// the run reads it, each command's line handed to its check (found in the
// command table; what a check may use is base/command_check.h). No ORCA
// library is loaded, no "sys" command runs and no file is made or changed;
// every problem found is printed as the run prints a failure
// ("script (line) : message").
#pragma once

#include "base/params.h"
#include "base/run.h"

// Checks the script at `path`; prints the problems, then OK or FAIL, and
// gives the exit code (0 or 1).
int check_script(const char* path);

// The checks of the engine's own commands and of the session's.
int session_begin_check(ScriptRun& run, ParamList& params);
int session_end_check(ScriptRun& run, ParamList& params);
int sys_check(ScriptRun& run, ParamList& params);
int cd_check(ScriptRun& run, ParamList& params);
int profile_string_check(ScriptRun& run, ParamList& params);
