/*
 * Works byte by byte with no notion of multi-byte characters, so folded text keeps the length of
 * its input. Both case functions go through fold_char, so a comparison agrees with comparing two
 * folded strings. Both escapers share append_control_escape and differ only in quotes, backslashes
 * and bytes from 128 up, which control_escaped passes through.
 */
#include "text.h"

#include <algorithm>
#include <cstring>

namespace orcaref {
namespace {

char fold_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Takes an unsigned byte because a negative char would index before DIGITS. 0x1b splits into 1 and
// 11 and gives \x1b.
void append_hex_escape(std::string& out, unsigned char byte) {
    constexpr const char* DIGITS = "0123456789abcdef";
    out += "\\x";
    out += DIGITS[byte >> 4];
    out += DIGITS[byte & 0x0f];
}

// Line ends and tabs keep their familiar short escapes; false when `byte`
// needs no escape at all.
bool append_control_escape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\n':
            out += "\\n";
            return true;
        case '\r':
            out += "\\r";
            return true;
        case '\t':
            out += "\\t";
            return true;
        default:
            break;
    }
    if (byte < 32 || byte == 127) {
        append_hex_escape(out, byte);
        return true;
    }
    return false;
}

}  // namespace

std::string fold_case(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), fold_char);
    return folded;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    // The size test must come first: std::equal gets no end for b and would read past a shorter
    // one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return fold_char(x) == fold_char(y);
           });
}

std::string c_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte >= 127) {
            append_hex_escape(out, byte);
        } else if (!append_control_escape(out, byte)) {
            out += c;
        }
    }
    return out;
}

std::string control_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (!append_control_escape(out, static_cast<unsigned char>(c))) out += c;
    }
    return out;
}

void copy_to_buffer(std::string_view text, char* buffer, std::int64_t size) {
    if (buffer == nullptr || size < 1) return;
    // One byte is held back for the terminator: size 4 cuts "abcdef" to "abc", and size 1 yields
    // an empty string.
    const auto length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace orcaref
