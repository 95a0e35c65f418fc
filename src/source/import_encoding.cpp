/*
 * Chooses the encoding in which 8-bit import files are read and turns UTF-8 text into the system's
 * 8-bit form. The conversion goes through UTF-16 and can fail at either step; the fault it gives
 * and the line number match one of the two reports at the end.
 */
#include "source/import_encoding.h"

#include <algorithm>

#include "base/messages.h"
#include "platform/platform.h"
#include "platform/utf.h"

namespace {

bool is_ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// A setting other than UTF8 falls back to SYSTEM.
ImportEncoding import_encoding(const Settings& settings) {
    const int chosen = setting_choice(settings, Setting::IMPORT_ENCODING);
    return chosen == static_cast<int>(ImportEncoding::UTF8) ? ImportEncoding::UTF8
                                                            : ImportEncoding::SYSTEM;
}

bool import_encoding_accepted(const Settings& settings) {
    return setting_accepted(settings, Setting::IMPORT_ENCODING);
}

// ASCII is the same in UTF-8 and in every system's form, so most files
// need no conversion.
Utf8TextFault utf8_to_system_text(std::string_view bytes, std::string& text, std::size_t& line) {
    line = 0;
    if (is_ascii(bytes)) {
        text.assign(bytes);
        return Utf8TextFault::NONE;
    }
    std::u16string units;
    std::size_t bad_at = 0;
    if (!utf8_to_utf16(bytes, units, bad_at)) {
        line = line_at(bytes, bad_at);
        return Utf8TextFault::BAD_UTF8;
    }
    if (!platform::utf16_to_system(units, text, bad_at)) {
        // `bad_at` now counts UTF-16 units, not bytes, so the line has to be found in `units`.
        line = line_at(std::u16string_view(units), bad_at);
        return Utf8TextFault::UNSPELLABLE;
    }
    return Utf8TextFault::NONE;
}

int report_bad_utf8(const char* path, std::size_t line) {
    // The cast matches %lu, as size_t may have another width than unsigned long.
    return fail("invalid UTF-8 in file \"%s\", line %lu\n", path, static_cast<unsigned long>(line));
}

int report_unspellable(const char* path, std::size_t line) {
    return fail("file \"%s\", line %lu, has characters the system's 8-bit form lacks\n", path,
                static_cast<unsigned long>(line));
}
