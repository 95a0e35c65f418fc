// The version information that "build exe" hands to the ORCA library: set
// property by property from the script or read from a section of an INI file.
#pragma once

#include <string>

#include "base/params.h"
#include "base/run.h"

// INI values are cut to this buffer, terminator included.
inline constexpr std::size_t EXE_INFO_VALUE_SIZE = 1024;

// Stores `value` as the property `name` (letter case ignored) in the
// session's version information, creating it when there is none; 0 after
// listing the valid names.
int set_exeinfo_value(SessionState& session, const std::string& name, const std::string& value);

// set exeinfo property NAME, VALUE
int set_exeinfo_property_command(ScriptRun& run, ParamList& params);
// profile exeinfo INI-FILE, SECTION: every property from the key of its name;
// a missing file, section or key stores an empty text.
int profile_exeinfo_command(ScriptRun& run, ParamList& params);
