// TARVIK_IMPORT_ENCODING: how imports read files that carry no byte-order
// mark. The IDE can write export files, PBG files and target files as UTF-8
// without a mark; read as the system's 8-bit text they come out right only
// where that text is UTF-8 (Linux), and garbled on a Windows agent. "utf8"
// reads them as UTF-8 on every system. A file behind a mark, and a UTF-16
// one, is read as ever.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/choice.h"

// In the order of the variable's words.
enum class ImportEncoding {
    SYSTEM,  // unmarked files are the system's 8-bit text
    UTF8,    // unmarked files are UTF-8
};

// The value of the variable in `settings`; unset, empty or "system" is
// SYSTEM, and a wrong value is taken as SYSTEM too (import_encoding_accepted
// refuses it first).
ImportEncoding import_encoding(const Settings& settings);

// True when the variable held nothing, "system" or "utf8"; otherwise says
// so, naming the variable, and gives false.
bool import_encoding_accepted(const Settings& settings);

enum class Utf8TextFault { NONE, BAD_UTF8, UNSPELLABLE };

// UTF-8 `bytes` in the system's 8-bit form (the same bytes where that form
// is UTF-8). On a fault, `line` is the 1-based line of `bytes` it is in:
// BAD_UTF8 for bytes that are not UTF-8, UNSPELLABLE for a character the
// system's form lacks.
Utf8TextFault utf8_to_system_text(std::string_view bytes, std::string& text, std::size_t& line);

// The messages for those faults in the file at `path`; each gives 0.
int report_bad_utf8(const char* path, std::size_t line);
int report_unspellable(const char* path, std::size_t line);
