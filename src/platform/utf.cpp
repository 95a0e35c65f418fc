/*
 * Converts text between UTF-8, UTF-16 units and little-endian UTF-16 bytes, with one decoder for
 * UTF-8 input and one encoder, append_utf8, for output beyond ASCII. The direct path from bytes to
 * UTF-8 alternates between two steps: it copies a stretch of ASCII units, then gathers the
 * following run of other units and passes it to utf16_to_utf8. Both steps advance one byte offset,
 * which has to stay even, so odd byte counts are turned away first.
 */
#include "platform/utf.h"

#include <cstdint>
#include <cstring>

namespace {

// Takes char32_t so that the same test serves UTF-16 units and decoded code points.
bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Length of the sequence a lead byte starts, or 0 for a byte that cannot lead.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and leads above 0xF4 only code
    // points past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes one sequence at `at`; 0 when it is malformed.
std::size_t decode_utf8(std::string_view text, std::size_t at, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = sequence_length(lead);
    // Has to come before the loop below, which reads the continuation bytes without a bounds
    // check.
    if (length == 0 || at + length > text.size()) return 0;
    if (length == 1) {
        code = lead;
        return 1;
    }
    // The shift leaves the lead's payload bits: mask 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length, the least code point that needs that many bytes. E0 80 80 decodes to 0,
    // below 0x800, and is refused as overlong.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF) return 0;
    if (is_high_surrogate(code) || is_low_surrogate(code)) return 0;
    return length;
}

// A source is mostly ASCII, which is the same in UTF-8: those units are
// copied from the bytes as they are, four at a time while four are ASCII,
// and only each run of other units is gathered and converted (a surrogate
// pair lies within one such run). The four are read as one little-endian
// word.
constexpr std::uint64_t BEYOND_ASCII = 0xFF80FF80FF80FF80;

bool is_ascii_unit(const char* unit) {
    return unit[1] == '\0' && static_cast<unsigned char>(unit[0]) < 0x80;
}

// Leaves `at` on the next ASCII unit or at the end. Reading bytes[at + 1] relies on an even byte
// count.
std::u16string units_beyond_ascii(std::string_view bytes, std::size_t& at) {
    std::u16string run;
    for (; at < bytes.size() && !is_ascii_unit(bytes.data() + at); at += 2)
        run.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                            static_cast<unsigned char>(bytes[at + 1]) << 8));
    return run;
}

// The ASCII units from `at` on, copied to `out`; gives the bytes passed.
// Written through a plain pointer: a store of a char may alias any object,
// so a store through a string would load its buffer's address anew.
std::size_t copy_ascii_units(std::string_view bytes, std::size_t at, char* out) {
    // `out` needs room for one byte per unit left in `bytes`; nothing here checks it.
    const char* in = bytes.data();
    const std::size_t size = bytes.size();
    const std::size_t start = at;
    for (std::uint64_t four = 0; at + 8 <= size; at += 8, out += 4) {
        std::memcpy(&four, in + at, 8);
        if ((four & BEYOND_ASCII) != 0) break;
        out[0] = in[at];
        out[1] = in[at + 2];
        out[2] = in[at + 4];
        out[3] = in[at + 6];
    }
    // Takes the last units when fewer than four remain, and up to three ASCII units ahead of the
    // one that stopped the loop above.
    for (; at < size && is_ascii_unit(in + at); at += 2) *out++ = in[at];
    return at - start;
}

}  // namespace

// U+20AC takes the three-byte branch: E2, 82, AC. Surrogates are not refused here, so callers must
// keep them out.
void append_utf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool utf8_to_utf16(std::string_view text, std::u16string& out, std::size_t& bad_at) {
    out.clear();
    // Enough for the whole result: no sequence gives more units than it has bytes, four bytes
    // giving two.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = decode_utf8(text, at, code);
        if (length == 0) {
            bad_at = at;
            return false;
        }
        // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        at += length;
    }
    return true;
}

bool utf16_to_utf8(std::u16string_view text, std::string& out, std::size_t& bad_at) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t code = text[at];
        if (is_high_surrogate(code) && at + 1 < text.size() && is_low_surrogate(text[at + 1])) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[at + 1] - 0xDC00);
            // Steps over the low half, which would otherwise be met next and refused as unpaired.
            ++at;
        } else if (is_high_surrogate(code) || is_low_surrogate(code)) {
            // `out` keeps the text converted so far, which utf16le_to_utf8 relies on.
            bad_at = at;
            return false;
        }
        append_utf8(code, out);
    }
    return true;
}

void append_utf16le(std::u16string_view units, std::string& out) {
    out.reserve(out.size() + units.size() * 2);
    for (const char16_t unit : units) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
}

bool utf16le_to_units(std::string_view bytes, std::u16string& out, std::size_t& bad_at) {
    out.clear();
    if (bytes.size() % 2 != 0) {
        // An odd size is at least 1, so the subtraction cannot wrap.
        bad_at = bytes.size() - 1;
        return false;
    }
    out.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return true;
}

// Pairs units by the same rule as utf16_to_utf8, so both stop at the same unit.
std::size_t find_unpaired_surrogate(std::u16string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (is_high_surrogate(text[at]) && at + 1 < text.size() &&
            is_low_surrogate(text[at + 1])) {
            ++at;
        } else if (is_high_surrogate(text[at]) || is_low_surrogate(text[at])) {
            return at;
        }
    }
    return std::u16string_view::npos;
}

bool utf16le_to_utf8(std::string_view bytes, std::string& out, std::size_t& bad_at) {
    out.clear();
    if (bytes.size() % 2 != 0) {
        bad_at = bytes.size() - 1;
        return false;
    }
    out.resize(bytes.size() / 2);  // room for every unit in ASCII
    std::size_t length = 0;
    std::string converted;
    for (std::size_t at = 0; at < bytes.size();) {
        // The pointer is taken anew each round because the resize below may move the buffer.
        const std::size_t ascii = copy_ascii_units(bytes, at, out.data() + length);
        at += ascii;
        length += ascii / 2;
        if (at == bytes.size()) break;
        const std::size_t run_start = at;
        std::size_t bad_unit = 0;
        const bool converts = utf16_to_utf8(units_beyond_ascii(bytes, at), converted, bad_unit);
        // Keeps one byte free for each unit still to come, as copy_ascii_units needs. For a
        // three-byte character followed by two ASCII units, `out` starts at 3 bytes and grows to 3
        // + 2 = 5.
        const std::size_t room = length + converted.size() + (bytes.size() - at) / 2;
        if (room > out.size()) out.resize(room);
        // Overwrites as many bytes as it inserts, so the size of `out` stays as it was.
        out.replace(length, converted.size(), converted);
        length += converted.size();
        if (!converts) {
            out.resize(length);
            // `bad_unit` counts units within the run, two bytes each: unit 1 of a run starting at
            // byte 6 is at byte 8.
            bad_at = run_start + 2 * bad_unit;
            return false;
        }
    }
    out.resize(length);
    return true;
}
