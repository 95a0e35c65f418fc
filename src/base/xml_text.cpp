#include "base/xml_text.h"

#include "platform/utf.h"

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_xml_char(char32_t c) {
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF;
}

// The reference a character needs where it stands, or null for none.
const char* reference_for(char32_t c, XmlPlace place) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\r': return "&#13;";
        case '\t': return place == XmlPlace::ATTRIBUTE ? "&#9;" : nullptr;
        case '\n': return place == XmlPlace::ATTRIBUTE ? "&#10;" : nullptr;
        default: return nullptr;
    }
}

// The length of the valid UTF-8 sequence at the start of `bytes` (1 to 4),
// or 0 when none starts there; `code_point` receives its value.
std::size_t utf8_sequence_at(std::string_view bytes, char32_t& code_point) {
    if (bytes.empty()) return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    // The lead byte gives the length, its value bits and the least value
    // that needs that length (below it the sequence would be overlong).
    std::size_t length = 4;
    char32_t value = lead & 0x07;
    char32_t least = 0x10000;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead < 0xF0 || lead > 0xF4) {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    code_point = value;
    return length;
}

}  // namespace

void append_xml_text(std::string& out, std::string_view bytes, XmlPlace place) {
    out.reserve(out.size() + bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        std::size_t length = utf8_sequence_at(bytes, c);
        if (length == 0) {
            c = static_cast<unsigned char>(bytes[0]);
            length = 1;
        }
        bytes.remove_prefix(length);
        if (!is_xml_char(c)) c = REPLACEMENT;
        if (const char* reference = reference_for(c, place)) {
            out += reference;
        } else {
            append_utf8(c, out);
        }
    }
}
