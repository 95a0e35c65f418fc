// The commands that take their libraries from a target file: create them,
// make them the library list, set the application, import their sources.
// Library names in a target file are relative to the file's directory.
#pragma once

#include "engine/params.h"

// target create lib TARGET-FILE
int target_create_lib_command(ParamList& params);
// target set liblist TARGET-FILE
int target_set_liblist_command(ParamList& params);
// target set app TARGET-FILE
int target_set_app_command(ParamList& params);
// target import TARGET-FILE, SOURCE-DIRECTORY
int target_import_command(ParamList& params);
// target import any TARGET-FILE, SOURCE-DIRECTORY: missing libraries and
// export files are passed over.
int target_import_any_command(ParamList& params);

// Their --check (see engine/check.h): the target file read as the command
// reads it, and what its values name looked for.
int target_create_lib_check(ParamList& params);
int target_set_liblist_check(ParamList& params);
int target_set_app_check(ParamList& params);
int target_import_check(ParamList& params);
int target_import_any_check(ParamList& params);
