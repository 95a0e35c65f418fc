// Turning the session's libraries into deliverables: the application
// rebuild, dynamic libraries and the executable, after checking the
// resources that PBR files name.
#pragma once

#include <cstdint>
#include <string>

#include "base/params.h"

// Build flags handed to the ORCA library. "pcode" and "pbd" set nothing.
inline constexpr std::int32_t BUILD_MACHINE_CODE = 257;  // "machinecode", "dll"
inline constexpr std::int32_t BUILD_STYLE_XP = 1024;     // "stylexp"

// Rebuild types of "build app"; any other word is passed on as -1.
inline constexpr std::int32_t REBUILD_FULL = 0;
inline constexpr std::int32_t REBUILD_INCREMENTAL = 1;
inline constexpr std::int32_t REBUILD_MIGRATE = 2;
inline constexpr std::int32_t REBUILD_UNKNOWN = -1;

// The rebuild type of a "build app" word, compared exactly.
std::int32_t rebuild_type(const std::string& word);

// The build flags of an exe type list such as "machinecode | stylexp", or -1
// after naming the first word that is not a type.
std::int32_t parse_exe_types(const std::string& text);

// The build flags of "build library"'s last word, pbd or dll, or -1 after
// naming another word.
std::int32_t dynamic_library_flags(const std::string& kind);

// 1 when every line of the PBR file at `path` names an existing file or
// directory, or a DataWindow written library(entry); an empty path names no
// file and passes. Otherwise 0 after naming the first missing resource, or
// after saying why the file cannot be opened or decoded (a marked file is
// decoded as `wide_edition` says, see source/list_text.h). Lines are read
// in pieces of at most 4095 bytes, like script lines.
int validate_pbr(const std::string& path, bool wide_edition);

// Whether a PBR line names a resource that is there.
using PbrResourceCheck = bool (*)(const std::string& line, const void* user_data);

// The PBR file at `path` read as validate_pbr reads it, each line handed to
// `present` with `user_data`; a line it refuses is named as missing, and
// only the first one unless `every`. 1 when every line passed.
int check_pbr_resources(const std::string& path, bool wide_edition, PbrResourceCheck present,
                        const void* user_data, bool every);

// Splits a PBR line of the form library(entry); false for any other line.
bool split_pbr_entry(const std::string& line, std::string& library, std::string& entry);

// 1 when `line` has the form library(entry) and the library holds a
// DataWindow of that name; the library's error is printed when it does not.
int pbr_entry_exists(const std::string& line);

// build app REBUILD-TYPE
int build_app_command(ScriptRun& run, ParamList& params);
// build exe EXECUTABLE, ICON, PBR, EXE-TYPES: the dynamic libraries that the
// library list marks as separate, then the executable.
int build_exe_command(ScriptRun& run, ParamList& params);
// build library LIBRARY, PBR, pbd|dll
int build_library_command(ScriptRun& run, ParamList& params);
