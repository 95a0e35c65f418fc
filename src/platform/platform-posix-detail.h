// Pieces of platform-posix.cpp that tests and fuzz targets reach directly:
// the readers of outside input that the neutral header only offers behind a
// file system (a directory to search, an INI file to open). POSIX builds only.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::detail {

// The file-name match of find_files: '*' and '?' as Windows reads them,
// letters compared without regard to case, and a trailing ".*" that also
// matches a name without a dot.
bool wildcard_match(const char* pattern, const char* name);

// The look-up of profile_string in an open INI file: the first section of
// that name, its first line with that key. True when the key was found;
// `value` is then the trimmed text behind '=', without one pair of quotes.
bool find_profile_value(TextFile& ini, const char* section, const char* key, std::string& value);

// ---- letter case of file names (platform-posix-case.cpp) --------------------

enum class PathLookup { FOUND, MISSING, AMBIGUOUS };

// Where letter case leaves a part of a path open: the part as spelled and
// the names on disk it could be, sorted.
struct CaseAmbiguity {
    std::string part;
    std::vector<std::string> matches;
};

// The spelling that reaches `path` (slashes only): as it stands when it
// exists so; otherwise each missing part taken from its folder's names
// without regard to letter case, the exact name first. FOUND: `found`
// exists. MISSING: `found` holds the parts found followed by the rest as
// spelled, where a file would be created (or the path itself when a folder
// cannot be read). AMBIGUOUS: several names match a part and none exactly;
// `ambiguity` says which. `creating` spares a second reading of a folder
// that lacks the last name; `tried_as_spelled` skips the first look-up when
// the caller's own call on `path` just failed.
PathLookup find_spelling(const std::string& path, bool creating, bool tried_as_spelled,
                         std::string& found, CaseAmbiguity& ambiguity);
// This process made or removed the file `path` (as found): the folder's kept
// listing follows.
void note_name_added(const std::string& path);
void note_name_removed(const std::string& path);
// platform::match_name, by the comparison of the look-up above.
NameMatch match_name(std::string_view found, std::string_view wanted);
// Forgets every folder read; relative spellings change meaning with the
// current directory.
void forget_folders();

}  // namespace platform::detail
