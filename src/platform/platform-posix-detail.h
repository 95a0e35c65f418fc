// Pieces of platform-posix.cpp that tests and fuzz targets reach directly:
// the readers of outside input that the neutral header only offers behind a
// file system (a directory to search, an INI file to open). POSIX builds only.
#pragma once

#include <string>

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

}  // namespace platform::detail
