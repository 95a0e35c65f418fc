// Writing library entries out as export files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/choice.h"
#include "base/params.h"

// TARVIK_EXPORT_DIRECTORY: "existing" (unset or empty too), a destination
// directory that is missing fails the export; "make", the export makes it,
// with the folders above it, so that one script exports a workspace back
// into folders a fresh checkout lacks.

// True when TARVIK_EXPORT_DIRECTORY held, in `settings`, nothing,
// "existing" or "make"; otherwise says so, naming the variable, and gives
// false.
bool export_directory_accepted(const Settings& settings);
// TARVIK_EXPORT_DIRECTORY=make.
bool export_directory_made(const Settings& settings);

// export LIBRARY-PATTERN, NAME, TYPE, DIRECTORY: an empty name or type
// exports every entry that the other one selects, from every matching library.
int export_command(ScriptRun& run, ParamList& params);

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
