// The commands that take their libraries from a target file: create them,
// make them the library list, set the application, import their sources.
// Library names in a target file are relative to the file's directory.
#pragma once

#include <string>

#include "base/params.h"

// The path of a library value of a target file: joined to the target's
// directory with a backslash, unless the value is an absolute path, which
// is taken as it stands.
std::string target_library_path(const std::string& target_directory, const std::string& value);

// target create lib TARGET-FILE
int target_create_lib_command(ScriptRun& run, ParamList& params);
// target set liblist TARGET-FILE
int target_set_liblist_command(ScriptRun& run, ParamList& params);
// target set app TARGET-FILE
int target_set_app_command(ScriptRun& run, ParamList& params);
// target import TARGET-FILE, SOURCE-DIRECTORY
int target_import_command(ScriptRun& run, ParamList& params);
// target import any TARGET-FILE, SOURCE-DIRECTORY: missing libraries and
// export files are passed over.
int target_import_any_command(ScriptRun& run, ParamList& params);

// Their --check (see base/command_check.h): the target file read as the command
// reads it, and what its values name looked for.
int target_create_lib_check(ScriptRun& run, ParamList& params);
int target_set_liblist_check(ScriptRun& run, ParamList& params);
int target_set_app_check(ScriptRun& run, ParamList& params);
int target_import_check(ScriptRun& run, ParamList& params);
int target_import_any_check(ScriptRun& run, ParamList& params);
