// Paths as callers give them (either separator, relative to the current
// directory of the moment) turned into the one spelling orcaref uses both to
// reach the file and to recognise a library it has already read.
#pragma once

#include <string>
#include <string_view>

namespace orcaref {

std::string with_forward_slashes(std::string_view path);
// Absolute, with "." and ".." folded and '/' as separator; the parts that
// exist on disk in other letter case spelled as on disk.
std::string resolve_path(std::string_view path);
bool is_regular_file(const std::string& path);
bool is_directory(const std::string& path);
// Everything before the last separator of either kind ("/" for a name right
// under the root); empty when there is none.
std::string folder_part(std::string_view path);
// The same directory and base name with `extension` (".pbd") in place of the
// last extension.
std::string with_extension(const std::string& path, const char* extension);
// Whether the file name ends in ".pbd" or ".dll", in any letter case: the
// names of dynamic libraries, the vendor's as well as those orcaref writes.
bool names_dynamic_library(std::string_view path);

}  // namespace orcaref
