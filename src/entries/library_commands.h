// Commands on whole libraries and single entries.
#pragma once

#include "base/params.h"

// library create LIBRARY, COMMENT
int library_create_command(ScriptRun& run, ParamList& params);
// set application LIBRARY, NAME: an empty parameter reaches the library as null.
// Also run by "target set app" with the two values taken from a target file.
int set_application_command(ScriptRun& run, ParamList& params);
// copy item LIBRARY-PATTERN, NAME, TYPE, DESTINATION: an empty name or type
// copies every entry that the other one selects.
int copy_item_command(ScriptRun& run, ParamList& params);
// delete item LIBRARY, NAME, TYPE
int delete_item_command(ScriptRun& run, ParamList& params);
// delete duplex REFERENCE, LIBRARY: deletes from LIBRARY every entry that
// REFERENCE holds.
int delete_duplex_command(ScriptRun& run, ParamList& params);
