/*
 * Parses UTF-8 text into a JsonValue tree by recursive descent. parse_json checks the encoding of
 * the whole text first, then take_value picks a reader by the first character, and take_container
 * calls take_value again for what it holds. They share one Reader, whose position only moves
 * forward and whose line count goes into errors. Once fail has put a reason into the caller's
 * JsonError, the false is handed up unchanged and parsing ends.
 */
#include "source/json_document.h"

#include <cstdint>

#include "platform/utf.h"

namespace {

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

struct Reader {
    std::string_view text;
    std::size_t at = 0;
    std::size_t line = 1;
    JsonError& error;

    bool at_end() const { return at >= text.size(); }
    // Gives NUL at the end, so callers compare without a bounds check. A NUL byte in the text
    // looks the same; only at_end tells them apart.
    char peek() const { return at < text.size() ? text[at] : '\0'; }
    // Must not be called at the end, as text[at] is unchecked. Lines are counted here alone, by
    // LF, so CR LF counts once.
    void advance() {
        if (text[at] == '\n') ++line;
        ++at;
    }
    bool fail(std::string reason) {
        error.line = line;
        error.reason = std::move(reason);
        return false;
    }
};

void skip_blanks(Reader& reader) {
    while (!reader.at_end()) {
        const char c = reader.peek();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        reader.advance();
    }
}

// Takes the whole word or nothing; substr stops at the end of the text, so a rest that is too
// short compares unequal. Moving past advance keeps the line count right only because no word
// passed in holds an LF.
bool take_word(Reader& reader, std::string_view word) {
    if (reader.text.substr(reader.at, word.size()) != word) return false;
    reader.at += word.size();
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(Reader& reader) {
    std::size_t count = 0;
    for (; is_digit(reader.peek()); ++count) reader.advance();
    return count;
}

// Checks the form and keeps the characters as written, so no size of number overflows or is
// rounded. After a leading 0 no further digit is taken: of "012" it takes "0", and the caller then
// refuses the "12" left over.
bool take_number(Reader& reader, JsonValue& value) {
    const std::size_t start = reader.at;
    if (reader.peek() == '-') reader.advance();
    if (reader.peek() == '0') {
        reader.advance();
    } else if (skip_digits(reader) == 0) {
        return reader.fail("a number without digits");
    }
    if (reader.peek() == '.') {
        reader.advance();
        if (skip_digits(reader) == 0) return reader.fail("a number without digits behind its '.'");
    }
    if (reader.peek() == 'e' || reader.peek() == 'E') {
        reader.advance();
        if (reader.peek() == '+' || reader.peek() == '-') reader.advance();
        if (skip_digits(reader) == 0) return reader.fail("a number without digits in its exponent");
    }
    value.kind = JsonValue::Kind::NUMBER;
    value.text.assign(reader.text.substr(start, reader.at - start));
    return true;
}

// Moves the position only when all four digits are good. "20AC" builds up as 0x2, 0x20, 0x20A,
// 0x20AC.
bool take_hex_unit(Reader& reader, char16_t& unit) {
    if (reader.text.size() - reader.at < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = reader.text[reader.at + static_cast<std::size_t>(i)];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) return false;
        unit = static_cast<char16_t>(unit * 16 + digit);
    }
    reader.at += 4;
    return true;
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The \uXXXX escape behind the backslash and 'u', with the low half of a
// surrogate pair behind it.
bool take_code_escape(Reader& reader, std::string& out) {
    char16_t unit = 0;
    if (!take_hex_unit(reader, unit))
        return reader.fail("a \\u escape without four hexadecimal digits");
    char32_t code = unit;
    if (is_high_surrogate(unit)) {
        char16_t low = 0;
        // The low half must follow at once. The tests run in this order because each one starts
        // where the last stopped.
        if (!take_word(reader, "\\u") || !take_hex_unit(reader, low) || !is_low_surrogate(low))
            return reader.fail("a \\u escape of an unpaired surrogate");
        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    } else if (is_low_surrogate(unit)) {
        return reader.fail("a \\u escape of an unpaired surrogate");
    }
    append_utf8(code, out);
    return true;
}

bool take_escape(Reader& reader, std::string& out) {
    reader.advance();  // the backslash
    const char c = reader.peek();
    // When the text ends at the backslash, this has to come before the advance, which would read
    // past the end.
    if (reader.at_end()) return reader.fail("a string that never ends");
    reader.advance();
    switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': return take_code_escape(reader, out);
        default: return reader.fail(std::string("an unknown escape \\") + c);
    }
}

// Appends the decoded text to `out` and ends behind the closing quote; the caller has seen the
// opening one. Bytes of longer characters are copied singly, since parse_json has already checked
// them as UTF-8.
bool take_string(Reader& reader, std::string& out) {
    const std::size_t line = reader.line;
    reader.advance();  // the opening quote
    for (;;) {
        if (reader.at_end()) {
            reader.line = line;
            return reader.fail("a string that never ends");
        }
        const char c = reader.peek();
        if (c == '"') break;
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20)
            return reader.fail("a control character inside a string (write it as an escape)");
        if (c == '\\') {
            if (!take_escape(reader, out)) return false;
            continue;
        }
        out += c;
        reader.advance();
    }
    reader.advance();
    return true;
}

bool take_value(Reader& reader, JsonValue& value, std::size_t depth);

// The items or members up to `close`, behind the opening bracket.
bool take_container(Reader& reader, JsonValue& value, std::size_t depth, char close) {
    // The outermost container has depth 0, so 256 nested ones pass and the 257th is refused. This
    // bounds the recursion and with it the stack used.
    if (depth >= JSON_MAX_DEPTH)
        return reader.fail("values nested deeper than " + std::to_string(JSON_MAX_DEPTH));
    const bool object = close == '}';
    value.kind = object ? JsonValue::Kind::OBJECT : JsonValue::Kind::ARRAY;
    reader.advance();
    skip_blanks(reader);
    // Only here may a container close without an item before it. Behind a comma the loop demands
    // another one, so "[1,]" is refused.
    if (reader.peek() == close) {
        reader.advance();
        return true;
    }
    for (;;) {
        skip_blanks(reader);
        JsonValue* item = nullptr;
        if (object) {
            if (reader.peek() != '"') return reader.fail("a member without a name in quotes");
            // Members with equal names are all kept; whoever looks them up must deal with
            // duplicates.
            JsonValue& member = value.members.emplace_back();
            if (!take_string(reader, member.name)) return false;
            skip_blanks(reader);
            if (reader.peek() != ':') return reader.fail("a member name without a ':' behind it");
            reader.advance();
            item = &member;
        } else {
            // The pointer stays good while the item is filled, because nothing is added to this
            // vector until the next round.
            item = &value.items.emplace_back();
        }
        if (!take_value(reader, *item, depth + 1)) return false;
        skip_blanks(reader);
        if (reader.peek() == close) break;
        if (reader.peek() != ',')
            return reader.fail(std::string("a ',' or '") + close + "' missing");
        reader.advance();
    }
    reader.advance();
    return true;
}

bool take_value(Reader& reader, JsonValue& value, std::size_t depth) {
    skip_blanks(reader);
    // Taken behind the blanks, so it is the line of the value itself, which for a member may be
    // below its name.
    value.line = reader.line;
    if (reader.at_end()) return reader.fail("a value missing at the end");
    const char c = reader.peek();
    if (c == '{') return take_container(reader, value, depth, '}');
    if (c == '[') return take_container(reader, value, depth, ']');
    if (c == '"') {
        value.kind = JsonValue::Kind::STRING;
        return take_string(reader, value.text);
    }
    if (c == '-' || is_digit(c)) return take_number(reader, value);
    if (take_word(reader, "true") || take_word(reader, "false")) {
        value.kind = JsonValue::Kind::BOOLEAN;
        // `c` was read before the word was taken and still holds its first letter.
        value.boolean = c == 't';
        return true;
    }
    // The kind needs no setting: each value arrives here new or reset, and so as NUL.
    if (take_word(reader, "null")) return true;
    return reader.fail("not a JSON value");
}

}  // namespace

bool parse_json(std::string_view bytes, JsonValue& value, JsonError& error) {
    value = {};
    error = {};
    if (bytes.starts_with(UTF8_MARK)) bytes.remove_prefix(UTF8_MARK.size());
    std::u16string units;
    std::size_t bad_at = 0;
    // The converted text is not used further; the call serves to check the bytes. `bad_at` counts
    // from behind the mark, as `bytes` now does.
    if (!utf8_to_utf16(bytes, units, bad_at)) {
        error.line = line_at(bytes, bad_at);
        error.reason = "not UTF-8";
        return false;
    }
    Reader reader{bytes, 0, 1, error};
    // On a failure, `value` may hold the part read so far.
    if (!take_value(reader, value, 0)) return false;
    skip_blanks(reader);
    if (!reader.at_end()) return reader.fail("something behind the value");
    return true;
}

const char* json_kind_name(JsonValue::Kind kind) {
    switch (kind) {
        case JsonValue::Kind::NUL: return "null";
        case JsonValue::Kind::BOOLEAN: return "true or false";
        case JsonValue::Kind::NUMBER: return "a number";
        case JsonValue::Kind::STRING: return "a string";
        case JsonValue::Kind::ARRAY: return "an array";
        case JsonValue::Kind::OBJECT: return "an object";
    }
    return "a value";
}
