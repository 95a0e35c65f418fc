// --check of the import and export commands (see base/command_check.h).
#pragma once

#include <string>

#include "base/choice.h"
#include "base/params.h"
#include "source/list_plan.h"

// import and import move PATTERN, LIBRARY
int import_check(ScriptRun& run, ParamList& params);
// import moveok PATTERN, LIBRARY: a file the library refuses only stays
// where it is, so neither the files' contents nor the library are held
// against it.
int import_moveok_check(ScriptRun& run, ParamList& params);
int import_pbg2pbl_check(ScriptRun& run, ParamList& params);
int import_pbg2pbl_any_check(ScriptRun& run, ParamList& params);
int export_check(ScriptRun& run, ParamList& params);

// The export file at `path` as an import reads it: present (else the
// import's message) and accepted by the reader of the generation, or by
// either reader when the generation is not known (then the 8-bit reader's
// message names the fault).
int check_export_file(const ScriptRun& run, const std::string& path);

// How --check reads the lists of a command with the import options
// `options`: as the run reads them, in the generation the check knows, with
// the files earlier lines make taken for lists whose contents are unknown.
ListReading checked_reading(const ScriptRun& run, int options);

// Walks `plan` as the run would run it, in the order it was made, naming
// every fault instead of stopping at the first: each failure the plan
// holds, each library and object missing (unless `missing_ok`), each
// export file its reader refuses. Under `missing_ok` it counts the missing
// files in the plan's ListedFiles as the run does. 1 when nothing was found wrong.
int check_list_plan(const ScriptRun& run, ListPlan& plan, bool missing_ok);
