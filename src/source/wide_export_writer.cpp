/*
 * Builds a whole export file in memory as 16-bit units first and turns them into bytes last, so
 * that header, comments and entry text pass through one encoder. wide_export_bytes puts the entry
 * text behind what header_units made and hands the sum to wide_text_bytes, which adds the mark and
 * picks the byte form. A position refused there is mapped back to a line of the entry text. No
 * state is kept between calls.
 */
#include "source/wide_export_writer.h"

#include "base/messages.h"
#include "base/text.h"
#include "entries/entry_types.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "source/export_file.h"

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// The step through unsigned char keeps a byte of 0x80 or more from being sign-extended into a unit
// such as 0xFFE9 where char is signed.
void append_ascii(std::string_view text, std::u16string& units) {
    for (char c : text) units += static_cast<char16_t>(static_cast<unsigned char>(c));
}

// A raw CR or LF would end the comments line early, so each becomes two plain units; every other
// unit, '~' included, passes unchanged.
void append_escaped_comments(std::u16string_view comments, std::u16string& units) {
    for (char16_t c : comments) {
        switch (c) {
            case u'\t': units += u"~t"; break;
            case u'\n': units += u"~n"; break;
            case u'\r': units += u"~r"; break;
            default: units += c;
        }
    }
}

// The header and comments lines as units; false when the name is not UTF-8.
bool header_units(const std::string& name, std::int32_t type, std::u16string_view comments,
                  std::u16string& units) {
    std::u16string converted;
    std::size_t bad_at = 0;
    append_ascii(EXPORT_HEADER, units);
    if (!utf8_to_utf16(name, converted, bad_at)) return false;
    units += converted;
    units += u".sr";
    units += static_cast<char16_t>(entry_type_letter(type));
    units += u"\r\n";
    if (comments.empty()) return true;
    append_ascii(EXPORT_COMMENTS, units);
    append_escaped_comments(comments, units);
    units += u"\r\n";
    return true;
}

// Blanks behind a character beyond ASCII stay in its run, as the HA files
// that source-control integrations write have them.
bool belongs_to_run(char16_t unit) { return unit >= 0x80 || unit == u' '; }

// The count is of 16-bit units, so a surrogate pair counts as two. Each unit takes four digits,
// low byte first: U+20AC splits into 0xAC and 0x20 and gives $$HEX1$$ac20$$ENDHEX$$.
void append_run(std::u16string_view run, std::string& out) {
    out += "$$HEX";
    out += std::to_string(run.size());
    out += "$$";
    for (char16_t unit : run) {
        const unsigned low = unit & 0xFFu;
        const unsigned high = unit >> 8;
        out += HEX_DIGITS[low >> 4];
        out += HEX_DIGITS[low & 0xF];
        out += HEX_DIGITS[high >> 4];
        out += HEX_DIGITS[high & 0xF];
    }
    out += "$$ENDHEX$$";
}

}  // namespace

bool parse_export_encoding(std::string_view value, ExportEncoding& encoding) {
    const int chosen = word_index(variable_record(Setting::EXPORT_ENCODING), value);
    if (chosen < 0) return false;
    encoding = static_cast<ExportEncoding>(chosen);
    return true;
}

bool export_encoding_of(const Settings& settings, ExportEncoding& encoding) {
    encoding = ExportEncoding::UTF16;
    const SettingValue& read = settings[Setting::EXPORT_ENCODING];
    const std::string& value = read.value;
    if (value.empty()) return true;
    // Earlier releases read the variable by expanding its reference, which
    // leaves an unset one as the reference itself; a value that spells that
    // reference still means the default.
    const std::string reference = std::string("%") + EXPORT_ENCODING_VARIABLE + "%";
    if (value == reference) return true;
    if (read.chosen >= 0) {
        encoding = static_cast<ExportEncoding>(read.chosen);
        return true;
    }
    return fail("wrong value \"%s\" of %s: use utf16, utf8 or hexascii\n", value.c_str(),
                EXPORT_ENCODING_VARIABLE);
}

void append_hexascii(std::u16string_view units, std::string& out) {
    std::size_t at = 0;
    while (at < units.size()) {
        // A text that spells a run's start itself would be decoded on reading.
        if (units.substr(at, 5) == u"$$HEX") {
            // Only this '$' becomes a run; what follows no longer matches and goes out as ASCII,
            // so $$HEX gives $$HEX1$$2400$$ENDHEX$$$HEX. The test has to precede the ASCII branch,
            // which would copy the '$' as it is.
            append_run(units.substr(at++, 1), out);
            continue;
        }
        if (units[at] < 0x80 && units[at] != u' ') {
            out += static_cast<char>(units[at++]);
            continue;
        }
        if (units[at] == u' ') {
            out += ' ';
            ++at;
            continue;
        }
        // The unit here is at least 0x80, so the run is never empty and the loop always advances.
        // For U+00E9, a blank and "a", the run takes two units, $$HEX2$$e9002000$$ENDHEX$$, and
        // "a" follows as ASCII.
        std::size_t end = at;
        while (end < units.size() && belongs_to_run(units[end])) ++end;
        append_run(units.substr(at, end - at), out);
        at = end;
    }
}

bool wide_text_bytes(std::u16string_view units, ExportEncoding encoding, std::string& out,
                     std::size_t& bad_at) {
    out.clear();
    switch (encoding) {
        case ExportEncoding::UTF16:
            out = "\xFF\xFE";
            append_utf16le(units, out);
            return true;
        case ExportEncoding::HEXASCII:
            out = "HA";
            append_hexascii(units, out);
            return true;
        case ExportEncoding::UTF8: {
            std::string utf8;
            // Converting into a separate string leaves `out` empty, without a lone mark, when the
            // units are refused.
            if (!utf16_to_utf8(units, utf8, bad_at)) return false;
            out = "\xEF\xBB\xBF" + utf8;
            return true;
        }
    }
    return false;
}

bool wide_export_bytes(const std::string& name, std::int32_t type, std::u16string_view comments,
                       std::u16string_view text, ExportEncoding encoding, std::string& out,
                       std::size_t& bad_line) {
    bad_line = 0;
    std::u16string units;
    if (!header_units(name, type, comments, units)) return false;
    const std::size_t header_size = units.size();
    units += text;
    std::size_t bad_at = 0;
    if (wide_text_bytes(units, encoding, out, bad_at)) return true;
    // `bad_at` counts from the start of the header: with a header of 30 units, position 35 is unit
    // 5 of `text`. A smaller position lies in the name or comments and leaves the line at 0.
    if (bad_at >= header_size) bad_line = line_at(text, bad_at - header_size);
    return false;
}
