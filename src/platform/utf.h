// Conversions between UTF-8, UTF-16 and UTF-16LE bytes. Each one checks its
// input: on a malformed sequence it stops, gives false and sets `bad_at` to
// the offset of the first offending byte or unit, so that the caller can name
// the file and line. Nothing is replaced or dropped silently.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Rejects stray continuation bytes, truncated and overlong sequences,
// encoded surrogates and code points above U+10FFFF.
bool utf8_to_utf16(std::string_view text, std::u16string& out, std::size_t& bad_at);

// Rejects unpaired surrogates.
bool utf16_to_utf8(std::u16string_view text, std::string& out, std::size_t& bad_at);

// Appends the code point (at most U+10FFFF) as UTF-8.
void append_utf8(char32_t code, std::string& out);

// Appends the units as little-endian byte pairs.
void append_utf16le(std::u16string_view units, std::string& out);

// Reads little-endian byte pairs; an odd byte count fails at the last byte.
// Surrogates are not checked here (utf16_to_utf8 or a wide library does).
bool utf16le_to_units(std::string_view bytes, std::u16string& out, std::size_t& bad_at);

// Reads little-endian byte pairs into UTF-8, as utf16le_to_units and then
// utf16_to_utf8 would, straight from the bytes. An odd byte count fails at
// the last byte with nothing converted; an unpaired surrogate fails at its
// first byte, with the text before it converted in `out`.
bool utf16le_to_utf8(std::string_view bytes, std::string& out, std::size_t& bad_at);

// The offset of the first unpaired surrogate, or npos when every one pairs.
std::size_t find_unpaired_surrogate(std::u16string_view text);

// The 1-based line of `offset` in `text`, counting line feeds before it.
template <typename Char>
std::size_t line_at(std::basic_string_view<Char> text, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == Char('\n')) ++line;
    }
    return line;
}
