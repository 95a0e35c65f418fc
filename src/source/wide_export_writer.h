// Export files as the wide edition writes them. The library gives each
// entry's text as UTF-16LE; the file keeps it in one of three encodings, so
// that a repository keeps its own convention:
//
//   utf16     FF FE, then UTF-16LE (the default)
//   utf8      EF BB BF, then UTF-8
//   hexascii  "HA", then ASCII with every stretch of characters beyond it
//             (and the blanks that follow them) written as a hexadecimal run,
//             as is the '$' of a text that spells a run's start
//
// The environment variable TARVIK_EXPORT_ENCODING chooses; the 8-bit
// edition writes the library's bytes as they are and does not look at it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/choice.h"

// In the order of the variable's words.
enum class ExportEncoding { UTF16, UTF8, HEXASCII };

inline constexpr const char* EXPORT_ENCODING_VARIABLE =
    variable_record(Setting::EXPORT_ENCODING).name;

// "utf16", "utf8" or "hexascii", in any letter case; false for anything else.
bool parse_export_encoding(std::string_view value, ExportEncoding& encoding);

// The encoding the variable asks for in `settings`, utf16 when it was unset
// or empty; false after printing why when its value is none of the three.
bool export_encoding_of(const Settings& settings, ExportEncoding& encoding);

// The whole file for one entry: the header line, the comments line when
// `comments` is not empty (TAB, LF and CR escaped), then `text`. `name` is
// UTF-8 (the wide edition's form of names), `comments` as the library gave
// it. False when a text cannot be
// written in `encoding` without changing it; `bad_line` then names the
// line of the entry text at fault (0 for the header).
bool wide_export_bytes(const std::string& name, std::int32_t type, std::u16string_view comments,
                       std::u16string_view text, ExportEncoding encoding, std::string& out,
                       std::size_t& bad_line);

// `units` alone in `encoding`, mark included. False, with `bad_at` set,
// when UTF-8 meets an unpaired surrogate.
bool wide_text_bytes(std::u16string_view units, ExportEncoding encoding, std::string& out,
                     std::size_t& bad_at);

// Units as "HA" text: ASCII as it is, the rest in hexadecimal runs; reading
// it back gives the same units.
void append_hexascii(std::u16string_view units, std::string& out);
