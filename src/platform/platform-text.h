// The two steps of reading a text file that differ between systems, for
// platform-text.cpp, which keeps the rest of TextFile on both. Only the
// platform sources include this.
#pragma once

#include <cstdio>

#include "platform/platform.h"

namespace platform::detail {

// Opens `path` for reading as the system reads text; on failure gives null,
// leaves errno's value in `error_number` and records the error.
FILE* open_text_stream(const char* path, int& error_number);

// The next character of the open stream of `file` after text-mode
// translation; at the end EOF, with `file.at_end` set.
int read_text_stream(TextFile& file);

}  // namespace platform::detail
