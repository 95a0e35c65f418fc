// Commands that do not touch libraries: log text, time stamps, operating
// system commands, the current directory and INI values.
#pragma once

#include "base/params.h"

int echo_command(ScriptRun& run, ParamList& params);
int timestamp_command(ScriptRun& run, ParamList& params);
int sys_command(ScriptRun& run, ParamList& params);
int cd_command(ScriptRun& run, ParamList& params);
int profile_string_command(ScriptRun& run, ParamList& params);

// Values read by "profile string" are cut to this buffer, terminator included.
inline constexpr std::size_t PROFILE_VALUE_SIZE = 1024;
