// Text as the wide library and UTF-16 files hold it: each unit as two
// bytes, low byte first.
#pragma once

#include <string>
#include <string_view>

inline std::string utf16le(std::u16string_view units) {
    std::string bytes;
    bytes.reserve(2 * units.size());
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}
