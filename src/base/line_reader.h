// Reading a text file line by line as scripts are read, for the script
// runner and for the readers of list files that take the same line rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

// The reader takes at most this many characters at a time.
inline constexpr std::size_t LINE_BUFFER_SIZE = 4096;

// Reads one line as the C library's line reader would: up to
// LINE_BUFFER_SIZE - 1 characters or through the line feed. False at the end
// of input with nothing read.
bool read_script_line(platform::TextFile& file, std::string& line);

// ---- files behind a byte-order mark ------------------------------------------
// Editors and shells on Windows save text as UTF-16LE behind FF FE or as
// UTF-8 behind EF BB BF. Such a file is read whole and decoded first; a file
// without a mark is read as it stands.

inline constexpr std::string_view UTF16_MARK = "\xFF\xFE";
inline constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

// Whether `bytes` begin with FF FE or EF BB BF.
bool has_byte_order_mark(std::string_view bytes);

// The first bytes of the file at `path`, and the whole of it when they are a
// mark. False when it cannot be read.
bool read_marked_file(const char* path, std::string& bytes);

// `text` as a text-mode read gives it: CR LF becomes LF and byte 26 ends it.
std::string text_mode(std::string_view text);

enum class ScriptTextFault { NONE, ODD_UTF16_SIZE, UNCONVERTIBLE };

struct ScriptTextError {
    ScriptTextFault fault = ScriptTextFault::NONE;
    std::size_t line = 0;  // 1-based; 0 where no line applies
};

// The script text behind the mark of a whole marked file, as the script
// reader takes it: behind EF BB BF the bytes as they stand, behind FF FE
// UTF-16LE in the system's 8-bit form, each read as a text-mode file reads.
// False with `error` set when UTF-16 has an odd size or a line that the
// system's 8-bit form cannot spell.
bool decode_marked_script(std::string_view bytes, std::string& text, ScriptTextError& error);
