// Log bytes put into XML text and attribute values: the output is UTF-8 of
// XML 1.0 characters only, holds no markup but the references the escaper
// writes, and reads back (references resolved) as the input does when read
// as UTF-8 where valid and Latin-1 elsewhere, with U+FFFD for what XML
// cannot hold. The reading of the input is made here from the strict UTF-8
// converter, not from the escaper's own decoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/xml_text.h"
#include "fuzz_support.h"
#include "platform/utf.h"

using fuzz::require;

namespace {

bool is_xml_char(char32_t c) {
    if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

void append_code_point(std::u16string& units, char32_t c) {
    if (c < 0x10000) {
        units += static_cast<char16_t>(c);
    } else {
        units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

// The characters the input stands for, as UTF-16.
std::u16string expected_reading(std::string_view bytes) {
    std::u16string expected;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::u16string one;
        std::size_t bad_at = 0;
        std::size_t length = 1;
        char32_t c = static_cast<unsigned char>(bytes[at]);
        for (std::size_t n = 1; n <= 4 && at + n <= bytes.size(); ++n) {
            if (utf8_to_utf16(bytes.substr(at, n), one, bad_at)) {
                length = n;
                c = one.size() == 1 ? one[0]
                                    : 0x10000 + ((char32_t(one[0]) - 0xD800) << 10) +
                                          (char32_t(one[1]) - 0xDC00);
                break;
            }
        }
        at += length;
        append_code_point(expected, is_xml_char(c) ? c : 0xFFFD);
    }
    return expected;
}

// Resolves the references of `units`, checking that nothing else marks up.
std::u16string parsed_reading(std::u16string_view units, XmlPlace place) {
    static const std::u16string_view REFERENCES[][2] = {
        {u"&amp;", u"&"},  {u"&lt;", u"<"},  {u"&gt;", u">"},   {u"&quot;", u"\""},
        {u"&#13;", u"\r"}, {u"&#9;", u"\t"}, {u"&#10;", u"\n"},
    };
    std::u16string parsed;
    std::size_t at = 0;
    while (at < units.size()) {
        const char16_t unit = units[at];
        require(unit != u'<' && unit != u'>' && unit != u'\r');
        if (place == XmlPlace::ATTRIBUTE) require(unit != u'"' && unit != u'\t' && unit != u'\n');
        if (unit != u'&') {
            parsed += unit;
            ++at;
            continue;
        }
        bool known = false;
        for (const auto& reference : REFERENCES) {
            if (units.substr(at, reference[0].size()) == reference[0]) {
                parsed += reference[1];
                at += reference[0].size();
                known = true;
                break;
            }
        }
        require(known);
    }
    return parsed;
}

void check(std::string_view bytes, XmlPlace place) {
    std::string out;
    append_xml_text(out, bytes, place);
    std::u16string units;
    std::size_t bad_at = 0;
    require(utf8_to_utf16(out, units, bad_at));
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;  // paired, or utf8_to_utf16 had failed
        require(is_xml_char(unit));
    }
    require(parsed_reading(units, place) == expected_reading(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytes_of(data, size);
    check(bytes, XmlPlace::TEXT);
    check(bytes, XmlPlace::ATTRIBUTE);
    return 0;
}
