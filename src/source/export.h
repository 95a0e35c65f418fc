// Writing library entries out as export files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/params.h"

// export LIBRARY-PATTERN, NAME, TYPE, DIRECTORY: an empty name or type
// exports every entry that the other one selects, from every matching library.
int export_command(ParamList& params);

// The command's handler per library and per entry: walks the library while
// the name or the type is still open, else exports the one entry.
int export_item(ParamList& params);

// Exports one entry into `directory` as NAME.srX (NAME.bin for a binary
// part). A trailing separator is dropped from `directory` itself, so later
// entries of the command see it shortened. 1, or 0 after printing why.
int export_entry(const std::string& library, const std::string& name,
                 const std::string& type_name, std::string& directory);

// DIRECTORY\NAME.srX, or DIRECTORY\NAME.bin for a binary part; NAME alone
// for an empty directory. One trailing separator is dropped from
// `directory` itself, except from a directory that is nothing but one.
std::string export_file_path(std::string& directory, const std::string& name, std::int32_t type);

// Whether `name` can become a file name inside the output directory on any
// system: no separators, no "..", none of the characters Windows refuses in
// file names, and not one of its device names.
bool is_safe_entry_file_name(std::string_view name);

// The header line, the comments line when `comments` is not empty, and
// `text` unchanged; false when a write failed.
bool write_export_text(std::FILE* file, const char* name, std::int32_t type, const char* comments,
                       std::string_view text);

// A comment character, with TAB, LF and CR written as "~t", "~n" and "~r".
bool write_comment_char(char c, std::FILE* file);
