// --check of the library and entry commands (see base/command_check.h).
#pragma once

#include "base/params.h"

int library_create_check(ScriptRun& run, ParamList& params);
int set_application_check(ScriptRun& run, ParamList& params);
int copy_item_check(ScriptRun& run, ParamList& params);
int delete_item_check(ScriptRun& run, ParamList& params);
int delete_duplex_check(ScriptRun& run, ParamList& params);
int regenerate_check(ScriptRun& run, ParamList& params);
int regenerate_all_check(ScriptRun& run, ParamList& params);

// 1 when `name` is an entry type; otherwise the run's message on a line of
// its own and 0.
int check_entry_type(const std::string& name);
