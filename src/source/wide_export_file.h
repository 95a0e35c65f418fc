// Export files as the wide edition reads them: every text becomes 16-bit
// units, so characters beyond the system's 8-bit form survive on their way
// into a library that keeps UTF-16.
//
//   FF FE ...      UTF-16LE, whole units (an odd size is refused)
//   EF BB BF ...   UTF-8
//   "HA" ...       8-bit text in the system's form (UTF-8 under
//   anything else  TARVIK_IMPORT_ENCODING=utf8); each hexadecimal run
//                  stands for whole 16-bit units
//
// The header rules are those of the 8-bit reader, applied to units. Past
// the mark a U+FEFF is a unit of the text like any other (the IDE writes
// one into DataWindow templates and project settings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "source/import_encoding.h"
#include "source/line_ends.h"

struct WideExportDocument {
    // The whole file decoded and terminated; as text it ends at its first
    // NUL unit. Not filled beforehand, so only what is decoded is touched.
    std::unique_ptr<char16_t[]> text;
    std::size_t size = 0;  // units in `text`, up to the terminator
    char16_t* entry_text = nullptr;  // into `text`, behind the header and comment lines
    // At the binary section's marker, the unit before it having become the
    // terminator of the entry text; null when there is none.
    char16_t* binary_section = nullptr;
    std::string entry_name;  // UTF-8, as the calls layer takes names in the wide edition
    std::string comments;    // the same; "~t" stays "~t"
    std::int32_t entry_type = -1;
};

// Why decoding a file's bytes failed, and where.
enum class WideTextFault {
    NONE,
    NO_MEMORY,
    ODD_UTF16_SIZE,
    BAD_UTF8,
    BAD_SYSTEM_TEXT,  // not in the system's 8-bit form
    UNPAIRED_SURROGATE,
    INNER_BYTE_ORDER_MARK,
    BAD_HEX_RUN,
    UNSPELLABLE,  // has characters the system's 8-bit form lacks
};

struct WideTextError {
    WideTextFault fault = WideTextFault::NONE;
    std::size_t line = 0;  // 1-based; 0 where no line applies
};

// The first unpaired surrogate or byte-order mark of `units` as an error;
// true when there is none. For list files and scripts, which hold no U+FEFF.
bool check_wide_units(std::u16string_view units, WideTextError& error);

// Decodes a whole export file's bytes into units by its first bytes, an
// unmarked file's text as `encoding` says. False with `error` set when the
// bytes cannot be read without changing a character.
bool decode_wide_export_bytes(std::string_view bytes, std::u16string& units, WideTextError& error,
                              ImportEncoding encoding = ImportEncoding::SYSTEM);

// Makes `units` the document's text.
void set_wide_text(WideExportDocument& document, std::u16string_view units);

// Checks the header of the decoded `document.text` and fills the rest of
// `document`; 1, 0 when the header is wrong, -1 when the name or the comment
// holds an unpaired surrogate. Prints nothing.
int parse_wide_export_header(WideExportDocument& document);

// Loads the file at `path` into `document`: 1, or 0 after printing why.
int read_wide_export_file(const char* path, WideExportDocument& document);
// The same for a path spelled in UTF-8, as the wide edition names the files
// it finds for an import (see for_each_file).
int read_wide_export_file_utf8(const char* path, WideExportDocument& document);
// The same two, reading the file's line ends as `line_ends` says and an
// unmarked file's text as `encoding` says.
int read_wide_export_file_with_line_ends(const char* path, WideExportDocument& document,
                                         LineEnds line_ends,
                                         ImportEncoding encoding = ImportEncoding::SYSTEM);
int read_wide_export_file_utf8_with_line_ends(const char* path, WideExportDocument& document,
                                              LineEnds line_ends,
                                              ImportEncoding encoding = ImportEncoding::SYSTEM);

// The message for `error` about the file at `path`, behind the location
// prefix.
void report_wide_text_error(const char* path, const WideTextError& error);
