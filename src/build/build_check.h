// --check of the build and version-information commands (see base/command_check.h).
#pragma once

#include <string>

#include "base/params.h"

int build_exe_check(ScriptRun& run, ParamList& params);
int build_library_check(ScriptRun& run, ParamList& params);
int profile_exeinfo_check(ScriptRun& run, ParamList& params);

// The PBR file at `path` (none when empty): present, and every resource it
// names present, a library(entry) line by its library alone.
int check_pbr_file(const ScriptRun& run, const std::string& path);
