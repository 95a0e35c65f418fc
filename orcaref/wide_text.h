// Texts of the wide generation. Inside, every text is kept as UTF-8 so that
// the store, the compile rule and the error texts are those of the 8-bit
// generation; at the boundary it becomes UTF-16 again. An unpaired surrogate
// is kept as the three bytes UTF-8 would give its code point, so any run of
// 16-bit units comes back unit for unit, well-formed or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orcaref {

std::string utf16_to_internal(std::u16string_view units);
// A byte that begins no sequence stands for the unit of its value, so a text
// stored by the 8-bit generation in another encoding still reads whole.
std::u16string internal_to_utf16(std::string_view text);
// How many 16-bit units internal_to_utf16 gives, without making them.
std::size_t utf16_length(std::string_view text);

// Sources cross the boundary as UTF-16LE bytes; `length` must be even.
std::string utf16le_to_internal(const char* bytes, std::size_t length);
std::string internal_to_utf16le(std::string_view text);
// The same written at `out`, which has room for utf16_length(text) units;
// gives the end of what it wrote.
char* write_utf16le(std::string_view text, char* out);

// A NUL-terminated UTF-16 text of the caller; empty for null.
std::u16string_view caller_units(const char16_t* text);

// Copies `text` into a caller's buffer of `units` 16-bit units, cut to fit
// (never between the halves of a surrogate pair) and always NUL-terminated;
// a null buffer or a size below 1 receives nothing.
void copy_to_buffer(std::string_view text, char16_t* buffer, std::int64_t units);

}  // namespace orcaref
