// Byte-level text helpers: ASCII case folding (entry names and class names
// ignore case the same way whatever the locale) and escaping for output that
// must stay on one line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orcaref {

std::string fold_case(std::string_view text);
bool same_ignoring_case(std::string_view a, std::string_view b);

// C escapes: \\ \" \n \r \t, every other byte below 32 or from 127 up as \xNN.
std::string c_escaped(std::string_view text);
// Only line ends, tabs and other control bytes escaped; for manifests that
// people read, where backslashes of Windows paths should stay single.
std::string control_escaped(std::string_view text);

// Copies `text` into a caller's buffer of `size` bytes, cut to fit and always
// NUL-terminated; a null buffer or a size below 1 receives nothing.
void copy_to_buffer(std::string_view text, char* buffer, std::int64_t size);

}  // namespace orcaref
