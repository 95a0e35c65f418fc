/*
 * Converts between UTF-16 and the internal byte form: UTF-8 in which unpaired surrogates are kept
 * as three-byte sequences, so malformed units come back unchanged. Text going in passes through
 * utf16_to_internal, which joins surrogate pairs. The ways out share one walk over the bytes,
 * for_each_piece, and so agree on the number of units; they rely on this, because output is sized
 * with utf16_length and then written without bounds checks. Bytes that are not well-formed read as
 * their own values, so decoding cannot fail.
 */
#include "wide_text.h"

#include <algorithm>
#include <cstring>

namespace orcaref {
namespace {

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// U+00E9 becomes C3 A9. Surrogates are not filtered out: an unpaired D83D takes the three-byte
// branch as ED A0 BD, which decode_at reads back.
void append_code_point(std::string& out, std::uint32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// One code point read from `text` at `at`: its value and byte count. A byte
// that begins no well-formed sequence reads as itself, one byte long.
// Encoded surrogates are accepted: they are how unpaired ones are kept.
struct Decoded {
    std::uint32_t point = 0;
    std::size_t length = 1;
};

// `at` must be inside `text`. The length returned is at least 1, so a caller stepping by it moves
// forward even over malformed bytes.
Decoded decode_at(std::string_view text, std::size_t at) {
    const auto byte_at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte_at(at);
    std::size_t length = 0;
    std::uint32_t point = 0;
    std::uint32_t minimum = 0;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07, minimum = 0x10000;
    } else {
        return Decoded{lead, 1};
    }
    // Checked before the loop so that it does not read past the end: E4 B8 at the end of the text
    // gives E4, then B8, each as itself.
    if (at + length > text.size()) return Decoded{lead, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte_at(at + i);
        if ((next & 0xC0) != 0x80) return Decoded{lead, 1};
        point = (point << 6) | (next & 0x3F);
    }
    // E0 80 80 has the right shape but decodes to 0, below the 0x800 its length calls for, and F4
    // 90 80 80 gives 0x110000. Both are taken byte by byte.
    if (point < minimum || point > 0x10FFFF) return Decoded{lead, 1};
    return Decoded{point, length};
}

// How many bytes at the start of `text` are ASCII. Each stands for one
// unit of its own value, and sources are mostly nothing else: they are
// taken in runs rather than decoded one by one.
std::size_t ascii_run(std::string_view text) {
    const auto end = std::find_if(text.begin(), text.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return static_cast<std::size_t>(end - text.begin());
}

// Walks `text` as runs of ASCII bytes (`ascii`, given each run) and the code
// points between them (`other`, given each one).
template <typename Ascii, typename Other>
void for_each_piece(std::string_view text, Ascii ascii, Other other) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t run = ascii_run(text.substr(at));
        if (run > 0) {
            ascii(text.substr(at, run));
            at += run;
            continue;
        }
        // An empty run means that the byte here is 0x80 or above, so `other` is never given an
        // ASCII value.
        const Decoded decoded = decode_at(text, at);
        other(decoded.point);
        at += decoded.length;
    }
}

std::size_t units_of(std::uint32_t point) { return point < 0x10000 ? 1 : 2; }

// The one or two units of `point`, written at `out`; gives the end.
char16_t* put_units(char16_t* out, std::uint32_t point) {
    if (point < 0x10000) {
        *out++ = static_cast<char16_t>(point);
        return out;
    }
    // For U+1F600 this leaves F600. Its upper bits, 3D, give D83D and its lower ten, 200, give
    // DE00.
    point -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (point >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    return out;
}

char* put_unit_le(char* out, char16_t unit) {
    *out++ = static_cast<char>(unit & 0xFF);
    *out++ = static_cast<char>(unit >> 8);
    return out;
}

}  // namespace

std::string utf16_to_internal(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t unit = units[i];
        // A high surrogate joins only with a low one directly after it. In DBFF D800 DC00 the
        // first is kept alone and the other two become U+10000.
        if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            append_code_point(out, unit);
        }
    }
    return out;
}

std::u16string internal_to_utf16(std::string_view text) {
    // The length must be exact, since the lambdas below write through a bare pointer.
    std::u16string out(utf16_length(text), u'\0');
    char16_t* end = out.data();
    for_each_piece(
        text, [&](std::string_view run) { end = std::copy(run.begin(), run.end(), end); },
        [&](std::uint32_t point) { end = put_units(end, point); });
    return out;
}

std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for_each_piece(
        text, [&](std::string_view run) { units += run.size(); },
        [&](std::uint32_t point) { units += units_of(point); });
    return units;
}

// Built byte by byte, so `bytes` needs no alignment. An odd last byte is ignored, which makes
// refusing such lengths the caller's task.
std::string utf16le_to_internal(const char* bytes, std::size_t length) {
    std::u16string units(length / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto low = static_cast<unsigned char>(bytes[2 * i]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(low | (high << 8));
    }
    return utf16_to_internal(units);
}

// `out` must have room for twice utf16_length(text) bytes. No NUL is added; the returned end tells
// the caller where to put one.
char* write_utf16le(std::string_view text, char* out) {
    for_each_piece(
        text,
        [&](std::string_view run) {
            for (char c : run) out = put_unit_le(out, static_cast<char16_t>(c));
        },
        [&](std::uint32_t point) {
            char16_t units[2];
            const char16_t* end = put_units(units, point);
            for (const char16_t* unit = units; unit != end; ++unit) out = put_unit_le(out, *unit);
        });
    return out;
}

std::string internal_to_utf16le(std::string_view text) {
    std::string out(utf16_length(text) * 2, '\0');
    write_utf16le(text, out.data());
    return out;
}

// The view borrows `text` and leaves out the closing NUL. Null becomes an empty view, so the two
// cannot be told apart afterwards.
std::u16string_view caller_units(const char16_t* text) {
    if (text == nullptr) return {};
    std::size_t length = 0;
    while (text[length] != u'\0') ++length;
    return std::u16string_view(text, length);
}

// `units` counts the closing NUL, and with no room even for that the buffer is left untouched.
void copy_to_buffer(std::string_view text, char16_t* buffer, std::int64_t units) {
    if (buffer == nullptr || units < 1) return;
    const std::u16string converted = internal_to_utf16(text);
    const auto room = static_cast<std::size_t>(units - 1);
    std::size_t length = std::min(converted.size(), room);
    // If the cut falls inside a pair, its high half goes too: "ab" and an emoji with `units` 4
    // leaves room for 3, which becomes 2.
    if (length > 0 && length < converted.size() && is_high_surrogate(converted[length - 1]) &&
        is_low_surrogate(converted[length])) {
        --length;
    }
    std::memcpy(buffer, converted.data(), length * sizeof(char16_t));
    buffer[length] = u'\0';
}

}  // namespace orcaref
