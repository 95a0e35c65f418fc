// Small in-place text helpers shared by the script reader and the commands.
#pragma once

#include <string>
#include <string_view>

// Strips every leading and trailing character that occurs in `set`.
void trim_chars(std::string& text, const char* set);

// Cuts the trailing run of characters with codes 1 to 32 (blanks, tabs,
// line ends and other control characters); bytes above 127 stay.
void cut_trailing_blanks(std::string& text);

// Cuts `text` at its first NUL byte: a text handed on as a C string, to a
// command, the ORCA library or the file system, ends there anyway.
void cut_at_nul(std::string& text);

// Where the last '\' or '/' of `path` stands; npos when it has none.
std::size_t last_path_separator(std::string_view path);

// Where the file name of `path` begins: behind its last '\' or '/', or at 0.
std::size_t path_name_start(std::string_view path);

// Blanks, tabs and line ends: what the script reader strips from each line.
inline constexpr const char* LINE_BLANKS = " \t\n\r";

// A blank or a tab: what may stand between a command's words and around
// its parameters.
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// An ASCII capital as its small letter; every other byte as it stands.
char ascii_lower(char c);

// `text` with each ASCII capital as its small letter: names as the ORCA
// library matches them.
std::string ascii_lowered(std::string_view text);

// Whether `a` and `b` are the same text, ASCII letters compared without
// regard to case (bytes above 127 must match exactly).
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Whether `text` ends in `suffix`, ASCII letters compared without regard to case.
bool ends_with_ignoring_case(const std::string& text, const char* suffix);

// `path` with its "." and ".." parts folded by name, as Windows folds them
// (a ".." takes away the part before it, whether that exists or not),
// joined with backslashes; `path` as it stands when it has no ".." part.
std::string fold_dot_parts(std::string_view path);

// Whether `path` is absolute in either system's spelling: a drive letter
// with its separator ("C:\x", "C:/x"), a UNC path ("\\server\x") or any
// other leading '\' or '/'. Told from the text alone, alike on every system,
// since a file written on one system names paths of the other.
bool is_absolute_path(std::string_view path);

// Whether `path` names a dynamic library (".pbd" or ".dll", in any letter
// case): compiled objects without their source.
bool names_dynamic_library(const std::string& path);
