// Running one script: reading its lines, handing library-list blocks to the
// session and every other line to the dispatcher, and ending with OK or FAIL.
#pragma once

#include <string>

#include "platform/platform.h"

// Where the script stands, for the location prefix of messages.
struct ScriptPosition {
    std::string script_name;  // file name without directory; "Wrong filename!" when not found
    int line_number = 0;      // 1-based physical line; 0 before the first line
};
extern ScriptPosition script_position;

// Set by -w: wait for a key before the program ends.
extern bool wait_at_end;

// The reader takes at most this many characters at a time.
inline constexpr std::size_t LINE_BUFFER_SIZE = 4096;

// Prepares, runs and ends one script; gives the exit code (0 or 1).
int run_script(const char* path);

// Reads one line as the C library's line reader would: up to
// LINE_BUFFER_SIZE - 1 characters or through the line feed. False at the end
// of input with nothing read.
bool read_script_line(platform::TextFile& file, std::string& line);
