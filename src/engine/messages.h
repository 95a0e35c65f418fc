// Console output: everything tarvik says goes to standard output through
// these functions, so the log of an unattended run keeps its order.
#pragma once

#include "platform/platform.h"

// Formatted output to standard output. Text from outside (a script line, a
// file name, a library's message) is passed as an argument to "%s", never as
// the format itself.
void print_msg(const char* format, ...) TARVIK_PRINTF(1, 2);

// "NAME (LINE) : " for the script line being processed; nothing before the
// first line has been read.
void print_location();

// `text` and a line feed.
void print_line(const char* text);

// The operating system's text for the last failed platform call, behind the
// location prefix.
void print_system_error();

// 1 while an ORCA session is open; otherwise says so and gives 0.
int require_session();

// Pushes everything printed so far out, before another process or a key
// wait can interleave with it.
void flush_output();
