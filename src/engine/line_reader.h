// Reading a text file line by line as scripts are read, for the script
// runner and for the readers of list files that take the same line rules.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

// The reader takes at most this many characters at a time.
inline constexpr std::size_t LINE_BUFFER_SIZE = 4096;

// Reads one line as the C library's line reader would: up to
// LINE_BUFFER_SIZE - 1 characters or through the line feed. False at the end
// of input with nothing read.
bool read_script_line(platform::TextFile& file, std::string& line);
