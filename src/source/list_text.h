// PBG, PBT and PBR files as current tools save them: 8-bit text, UTF-16LE
// behind FF FE, or UTF-8 behind EF BB BF. Their readers take text in the
// system's 8-bit form, so a file behind a mark is decoded whole first:
//
//   edition  FF FE                   EF BB BF              no mark
//   8-bit    UTF-16 in 8 bits        the mark skipped      as it stands
//   wide     UTF-16 in 8 bits        UTF-8 in 8 bits       as it stands
//
// "in 8 bits" is the system's form (UTF-8 on POSIX, the ANSI code page on
// Windows), as file names are spelled there. Under ImportEncoding::UTF8
// (TARVIK_IMPORT_ENCODING=utf8) a file without a mark is UTF-8 in 8 bits in
// both editions.
#pragma once

#include <string>
#include <string_view>

#include "base/line_reader.h"
#include "platform/platform.h"
#include "source/import_encoding.h"
#include "source/wide_export_file.h"

enum class ListOpen { OPENED, CANT_OPEN, REFUSED };

// Opens `path` for its reader as platform::open_text does, a file without a
// mark read as `unmarked` says. REFUSED, with `error` set for
// report_wide_text_error, when a file to decode cannot be decoded without
// changing a character.
ListOpen open_list_text(platform::TextFile& file, const char* path, bool wide_edition,
                        ImportEncoding unmarked, int& error_number, WideTextError& error);

// Opens `path` as open_list_text does. When it cannot, says why and gives
// false: for a file that does not open, `what` "PATH" and `end` behind the
// script location; for a refused one, what report_wide_text_error says.
bool open_list_file(platform::TextFile& file, const char* path, bool wide_edition,
                    ImportEncoding unmarked, const char* what, const char* end);

// The text behind the mark of a whole marked file, in the system's 8-bit
// form and read as a text-mode file reads (CR LF as LF, byte 26 ends it).
// False with `error` set when it cannot be decoded; `bytes` without a mark
// is not handled here.
bool decode_marked_text(std::string_view bytes, bool wide_edition, std::string& text,
                        WideTextError& error);

// The same for a whole file without a mark that holds UTF-8.
bool decode_unmarked_utf8(std::string_view bytes, std::string& text, WideTextError& error);

// PBG and target files may write a character inside quotes as a backslash,
// 'u' and the four hexadecimal digits of its UTF-16 unit (00f3 for o with
// an acute accent; two such escapes for a character beyond U+FFFF). Their
// readers give it in the same 8-bit form as the rest of the file's text.
inline constexpr std::size_t ESCAPE_CODE_DIGITS = 4;

// Whether `c` is a hexadecimal digit, in either letter case.
bool is_hex_digit(char c);

// The unit of an escape: `digits` holds ESCAPE_CODE_DIGITS hexadecimal digits.
char16_t escaped_unit(std::string_view digits);

// Appends the units of consecutive escapes to `text` in the system's 8-bit
// form. False, with `error` set for report_wide_text_error at `line`, when a
// surrogate is unpaired or the form has no spelling for a character.
bool append_escaped_units(std::u16string_view units, std::size_t line, std::string& text,
                          WideTextError& error);
