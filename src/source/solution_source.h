// The sources of a library's folder in the IDE's solution format: one file
// per object, OBJECT.srX, without the header lines of a workspace's export
// file. The entry's name and type come from the file name alone (the file
// name wins over what the source declares, as in the IDE); the rest is the
// entry's text as an export file carries it behind its header lines.
//
//   //objectcomments TEXT      an optional first line (second generation of
//                              the format): the entry's comment, not part of
//                              the text; TEXT starts behind one blank
//   ...                        the entry's text
//
// Encodings: UTF-8 behind EF BB BF, UTF-8 without a mark, UTF-16LE behind
// FF FE; a U+FEFF past the first character is a character of the text, as
// in export files. Line ends LF or CR LF: each LF without a CR gets one, so
// the text is what a workspace's export file gives the library. The text
// has no hexadecimal runs: "$$HEX" is text like any other.
//
// The record is the export-file reader's, so that an import hands it to the
// ORCA library the same way: ExportDocument for the 8-bit edition (texts in
// the system's 8-bit form, a character that form lacks refused),
// WideExportDocument for the wide one (text as UTF-16, name and comment as
// UTF-8). Neither reader prints anything.
#pragma once

#include <string>
#include <string_view>

#include "source/export_file.h"
#include "source/whole_file.h"
#include "source/wide_export_file.h"

// The comment line's mark.
inline constexpr std::string_view OBJECT_COMMENTS_MARK = "//objectcomments";

// Reads a header-less source from the bytes of its file at `path` (whose
// last part names the entry: "dir\w_main.srw" is the window w_main) into
// `document`; `shown` names the file in `error`. `binary_section`, unless
// empty, becomes the document's binary section (see binary_section_text
// in source/binary_part.h), in the system's 8-bit form. Refused: a file not
// named like an export file or with an empty or overlong name, bytes that
// are not text in one of the encodings above (the line named), a NUL
// character, a character the system's 8-bit form lacks, a comment longer
// than MAX_EXPORT_COMMENTS.
bool read_solution_source(std::string_view path, std::string_view bytes, std::string_view shown,
                          std::string_view binary_section, ExportDocument& document,
                          std::string& error);

// The same for the wide edition: `path` and `binary_section` in UTF-8, as
// the wide edition spells entry and file names (a path that is not UTF-8 is
// refused); the text as UTF-16.
bool read_wide_solution_source(std::string_view path, std::string_view bytes,
                               std::string_view shown, std::string_view binary_section,
                               WideExportDocument& document, std::string& error);

// The two above for the file at `path`, spelled as `spelling` says (the
// wide edition's files in UTF-8), named in `error` as given.
bool read_solution_source_file(const char* path, PathSpelling spelling,
                               std::string_view binary_section, ExportDocument& document,
                               std::string& error);
bool read_wide_solution_source_file(const char* path, PathSpelling spelling,
                                    std::string_view binary_section, WideExportDocument& document,
                                    std::string& error);
