// The command line: options, usage and version texts.
#pragma once

// The program's entry point: reads the options and runs the script; gives
// the process exit code.
int run_command_line(int argc, char** argv);

inline constexpr const char* VERSION = "1.00";
inline constexpr const char* BUILD = "12";
inline constexpr const char* BUILD_DATE = "2010-03-27";
