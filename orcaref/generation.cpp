/*
 * Converts texts between the 8-bit form kept inside and the forms used by callers and by the file
 * system. One of two sets of the same functions is compiled, chosen by ORCAREF_WIDE: the wide set
 * converts through UTF-16, the other passes bytes through unchanged.
 */
#include "generation.h"

#include <algorithm>

#include "platform/platform.h"
#include "wide_text.h"

namespace orcaref {

#ifdef ORCAREF_WIDE

BoundaryText boundary_text(std::string_view text) { return internal_to_utf16(text); }
std::size_t boundary_length(std::string_view text) { return utf16_length(text); }

std::string stored_source(const char* bytes, std::size_t length) {
    return utf16le_to_internal(bytes, length);
}
// Bytes, where boundary_length gives units: a source of 5 units has size 10. write_boundary_source
// writes exactly this many, so buffers are sized with it.
std::size_t boundary_source_size(std::string_view source) {
    return utf16_length(source) * sizeof(char16_t);
}
char* write_boundary_source(std::string_view source, char* out) {
    return write_utf16le(source, out);
}

// Through the strict converters: a kept unpaired surrogate, or a character
// the ANSI code page lacks, has no spelling.
bool system_spelling(const std::string& text, std::string& spelled) {
    std::size_t bad_at = 0;
    return platform::utf16_to_system(internal_to_utf16(text), spelled, bad_at);
}

// Bytes that do not convert come back as they are, so that an error text can still show the path.
std::string kept_spelling(const std::string& spelled) {
    std::u16string units;
    std::size_t bad_at = 0;
    if (!platform::system_to_utf16(spelled, units, bad_at)) return spelled;
    return utf16_to_internal(units);
}

#else

BoundaryText boundary_text(std::string_view text) { return BoundaryText(text); }
std::size_t boundary_length(std::string_view text) { return text.size(); }

std::string stored_source(const char* bytes, std::size_t length) {
    return std::string(bytes, length);
}
std::size_t boundary_source_size(std::string_view source) { return source.size(); }
char* write_boundary_source(std::string_view source, char* out) {
    return std::copy(source.begin(), source.end(), out);
}

bool system_spelling(const std::string& text, std::string& spelled) {
    spelled = text;
    return true;
}
std::string kept_spelling(const std::string& spelled) { return spelled; }

#endif

}  // namespace orcaref
