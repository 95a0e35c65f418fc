// Source export files: one library entry as text, with a header naming the
// entry and its type, an optional comment line, the source and, for entries
// with a binary companion, the binary data section behind it.
//
// The reader accepts three forms: 8-bit text with hexadecimal runs (what the
// export writes), the same behind the two letters "HA", and 16-bit
// little-endian text behind the byte-order mark FF FE.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "source/import_encoding.h"
#include "source/line_ends.h"

inline constexpr const char* EXPORT_HEADER = "$PBExportHeader$";
inline constexpr const char* EXPORT_COMMENTS = "$PBExportComments$";
inline constexpr const char* BINARY_SECTION_MARKER = "Start of PowerBuilder Binary Data Section";

// Longest entry name and comment that a header may carry.
inline constexpr std::size_t MAX_EXPORT_NAME = 299;
inline constexpr std::size_t MAX_EXPORT_COMMENTS = 3000;

// One export file, parsed. `entry_text` and `binary_section` point into
// `text`, which holds the whole file decoded, so nothing of the source is
// copied on its way to the ORCA library.
struct ExportDocument {
    std::unique_ptr<char[]> text;  // terminated; null until the reader allocates it
    char* entry_text = nullptr;    // behind the header and comment lines
    // At the binary section's marker; the character before it has become the
    // terminator of the entry text. Null when there is no binary section.
    char* binary_section = nullptr;
    std::string entry_name;
    std::string comments;  // as written in the file: "~t" stays "~t"
    std::int32_t entry_type = -1;
};

enum class TextEncoding { EIGHT_BIT, SIXTEEN_BIT };

// Loads the file at `path` into `document`: 1, or 0 after printing why.
int read_export_file(const char* path, ExportDocument& document);
// The same, reading the file's line ends as `line_ends` says; under
// ImportEncoding::UTF8 a file that is not UTF-16 holds UTF-8, which is read
// in the system's 8-bit form (refused, naming the line, when it is not
// UTF-8 or holds a character that form lacks).
int read_export_file_with_line_ends(const char* path, ExportDocument& document, LineEnds line_ends,
                                    ImportEncoding encoding = ImportEncoding::SYSTEM);

// Reads the first two bytes of `file` (at its start) to decide how the text
// is stored, and leaves the file at the first byte of the text; `size` loses
// the two bytes of a mark that was skipped.
TextEncoding probe_encoding(std::FILE* file, std::uint64_t& size);

// Replaces every run "$$HEX<n>$$<n groups of four hex digits>$$ENDHEX$$" of
// the terminated `text` by its n bytes (the first two digits of each group),
// in one pass. 1 on success; 0 on a malformed run, the text then being
// partly decoded.
int decode_hex_runs(char* text);

// decode_hex_runs, giving on a malformed run the line where it begins in
// `fault_line`, as the lines of the text decoded before it count.
int decode_hex_runs_noting_line(char* text, std::size_t& fault_line);

// The message for a malformed run in the file at `path`; gives 0.
int report_malformed_run(const char* path, std::size_t line);

// The first "$$HEX" at or behind `from` in a terminated text, or null.
const char* find_hex_run(const char* from);

// The wide edition's reading of the run at `run` (which starts with
// "$$HEX"): each group is one whole 16-bit unit, low byte first, written at
// `out`, which moves on; a run is longer than the units it gives, so room
// for the run's length in units suffices. Gives the position behind the
// run, or null when it is malformed by the same rules as decode_hex_runs.
const char* decode_hex_run_units(const char* run, char16_t*& out);

// Checks the header of the decoded, terminated `text` and fills the rest of
// `document`, splitting off the binary section; 1, or 0 when the header is
// wrong. Prints nothing.
int parse_export_header(char* text, ExportDocument& document);
