#include "source/export_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "source/export_reader.h"
#include "source/import_encoding.h"
#include "source/line_ends.h"

namespace {

constexpr std::string_view HEX_START = "$$HEX";
constexpr std::string_view HEX_COUNT_END = "$$";
constexpr std::string_view HEX_END = "$$ENDHEX$$";

// 16-bit text is read through this much at a time, so the decoded text is
// the only copy of the file in memory.
constexpr std::size_t WIDE_CHUNK_BYTES = 64 * 1024;

// ---- hexadecimal runs --------------------------------------------------------
// The text is searched with the C library's string functions, which stop at
// its terminator: the decoder never needs the text's length, so a text
// without runs costs one search and no other pass over memory. Everything
// else a run holds is compared in line: in a text dense with short runs a
// call per marker would cost more than the decoding.

// The value of each hexadecimal digit, -1 for every other byte.
constexpr std::array<signed char, 256> HEX_DIGITS = [] {
    std::array<signed char, 256> digits{};
    for (signed char& digit : digits) digit = -1;
    for (int c = '0'; c <= '9'; ++c) digits[c] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) digits[c] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) digits[c] = static_cast<signed char>(c - 'A' + 10);
    return digits;
}();

int hex_digit(char c) { return HEX_DIGITS[static_cast<unsigned char>(c)]; }

// Whether the terminated `text` starts with `marker`; the comparison stops
// at the terminator, which no marker holds.
bool starts_with_marker(const char* text, std::string_view marker) {
    for (std::size_t i = 0; i < marker.size(); ++i)
        if (text[i] != marker[i]) return false;
    return true;
}

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The run's count as the C library's decimal string-to-long conversion
// reads it (blanks, a sign, digits up to the first other character, the
// range of long), without its locale lookups, which would dominate a text
// of short runs. It stops at the '$' of the count's end at the latest.
long run_count(const char* digits) {
    while (is_c_space(*digits)) ++digits;
    bool negative = *digits == '-';
    if (*digits == '-' || *digits == '+') ++digits;
    constexpr long LIMIT = std::numeric_limits<long>::max();
    long count = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits) {
        int digit = *digits - '0';
        if (count > (LIMIT - digit) / 10)
            return negative ? std::numeric_limits<long>::min() : LIMIT;
        count = count * 10 + digit;
    }
    return negative ? -count : count;
}

// Decodes the groups of one run, starting at `group`, into `out`. Gives the
// position behind the run's end marker, or null when the run is malformed.
// The terminator is not a digit, so no group reads past it.
const char* decode_groups(const char* group, long count, char*& out) {
    for (long unit = 0; unit < count; ++unit, group += 4) {
        int high = hex_digit(group[0]);
        if (high < 0) return nullptr;
        int low = hex_digit(group[1]);
        if (low < 0 || hex_digit(group[2]) < 0 || hex_digit(group[3]) < 0) return nullptr;
        *out++ = static_cast<char>(high * 16 + low);
    }
    if (!starts_with_marker(group, HEX_END)) return nullptr;
    return group + HEX_END.size();
}

// The first `marker` (which starts with '$') at or behind `from`, or null.
// Looking for the '$' alone is the fastest scan the C library offers.
const char* find_dollar_marker(const char* from, std::string_view marker) {
    while ((from = std::strchr(from, '$')) != nullptr) {
        if (starts_with_marker(from, marker)) return from;
        ++from;
    }
    return nullptr;
}

// The "$$" that ends a run's count: most counts are a digit or two long, so
// the bytes are looked at in line rather than through a search.
const char* find_count_end(const char* digits) {
    for (const char* at = digits; *at != '\0'; ++at)
        if (at[0] == '$' && at[1] == '$') return at;
    return nullptr;
}

// Moves the `count` bytes at `from` down to `to`. Between short runs the
// plain text is a few bytes long: copied in line, forwards, which is safe
// as `to` lies below `from`.
void move_down(char* to, const char* from, std::size_t count) {
    constexpr std::size_t SHORT = 16;
    if (count > SHORT) {
        std::memmove(to, from, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
}

// Decodes the run at `run` into `out`; gives the position behind it, or
// null when it is malformed.
const char* decode_run(const char* run, char*& out) {
    const char* digits = run + HEX_START.size();
    const char* count_end = find_count_end(digits);
    if (count_end == nullptr) return nullptr;
    long count = run_count(digits);
    if (count <= 0) return nullptr;
    return decode_groups(count_end + HEX_COUNT_END.size(), count, out);
}

// The groups of one run as whole units, as decode_groups reads them.
const char* decode_unit_groups(const char* group, long count, char16_t*& out) {
    for (long unit = 0; unit < count; ++unit, group += 4) {
        int digits[4];
        for (int i = 0; i < 4; ++i) {
            digits[i] = hex_digit(group[i]);
            if (digits[i] < 0) return nullptr;
        }
        *out++ = static_cast<char16_t>((digits[2] * 16 + digits[3]) << 8 |
                                       (digits[0] * 16 + digits[1]));
    }
    if (!starts_with_marker(group, HEX_END)) return nullptr;
    return group + HEX_END.size();
}

// ---- the 8-bit width ------------------------------------------------------------

void split_binary_section(char* entry_text, ExportDocument& document) {
    char* marker = std::strstr(entry_text, BINARY_SECTION_MARKER);
    document.binary_section = marker;
    if (marker != nullptr) marker[-1] = '\0';
}

// Under TARVIK_IMPORT_ENCODING=utf8 the first `length` bytes of the text are
// UTF-8: they become the system's 8-bit form before the runs are decoded,
// which are ASCII in both, so the bytes a run stands for are never taken
// for UTF-8. A file behind the UTF-8 mark is left as it stands, as without
// the variable.
int utf8_text_to_system(ExportDocument& document, std::size_t length, const char* path) {
    if (std::string_view(document.text.get(), length).starts_with("\xEF\xBB\xBF")) return 1;
    std::string text;
    std::size_t line = 0;
    switch (utf8_to_system_text(std::string_view(document.text.get(), length), text, line)) {
        case Utf8TextFault::NONE: break;
        case Utf8TextFault::BAD_UTF8: return report_bad_utf8(path, line);
        case Utf8TextFault::UNSPELLABLE: return report_unspellable(path, line);
    }
    if (text.size() > length) document.text.reset(new (std::nothrow) char[text.size() + 1]);
    if (!document.text) return report_no_memory(path);
    std::memcpy(document.text.get(), text.data(), text.size());
    document.text[text.size()] = '\0';
    return 1;
}

// Keeps the low byte of each of the `units` little-endian units at `bytes`.
// Blocks of units pass through arrays of their own, which the compiler
// narrows with vector code: it cannot where the text and the units might
// overlap.
void narrow_units(const unsigned char* bytes, std::size_t units, char* out) {
    constexpr std::size_t BLOCK = 16;
    std::size_t i = 0;
    for (; i + BLOCK <= units; i += BLOCK) {
        unsigned char block[2 * BLOCK];
        char low[BLOCK];
        std::memcpy(block, bytes + 2 * i, sizeof block);
        for (std::size_t j = 0; j < BLOCK; ++j) low[j] = static_cast<char>(block[2 * j]);
        std::memcpy(out + i, low, sizeof low);
    }
    for (; i < units; ++i) out[i] = static_cast<char>(bytes[2 * i]);
}

// Narrows the next `count` units of `file` into `text`.
std::size_t narrow_utf16(std::FILE* file, char* text, std::size_t count) {
    std::vector<unsigned char> chunk(WIDE_CHUNK_BYTES);
    std::size_t done = 0;
    while (done < count) {
        std::size_t wanted = std::min<std::size_t>(count - done, WIDE_CHUNK_BYTES / 2);
        std::size_t units = std::fread(chunk.data(), 2, wanted, file);
        narrow_units(chunk.data(), units, text + done);
        done += units;
        if (units < wanted) break;
    }
    return done;
}

// Copies the `units` narrowed units at `low` to `out`, a CR put before each
// LF unit that no CR unit precedes; `chunk` holds the units as read, for
// their high bytes. `after_cr` tells whether the unit before the first was a
// CR unit, and is left telling it of the last. Gives the bytes written.
std::size_t copy_completing_line_ends(const char* low, const unsigned char* chunk,
                                      std::size_t units, bool& after_cr, char* out) {
    const auto is_unit = [&](std::size_t i, char c) {
        return low[i] == c && chunk[2 * i + 1] == 0;
    };
    std::size_t written = 0;
    std::size_t copied = 0;
    const char* found = low;
    while ((found = static_cast<const char*>(std::memchr(
                found, '\n', units - static_cast<std::size_t>(found - low)))) != nullptr) {
        const auto at = static_cast<std::size_t>(found++ - low);
        if (!is_unit(at, '\n') || (at > 0 ? is_unit(at - 1, '\r') : after_cr)) continue;
        std::memcpy(out + written, low + copied, at - copied);
        written += at - copied;
        out[written++] = '\r';
        copied = at;
    }
    std::memcpy(out + written, low + copied, units - copied);
    written += units - copied;
    if (units > 0) after_cr = is_unit(units - 1, '\r');
    return written;
}

// Narrows the next `count` units of `file` as narrow_utf16 does, a CR put
// before each LF unit that no CR unit precedes (the mark before the first
// is none). `units_read` tells how many units the file gave; the result is
// the bytes written, at most two per unit.
std::size_t narrow_utf16_completing_line_ends(std::FILE* file, char* text, std::size_t count,
                                              std::size_t& units_read) {
    std::vector<unsigned char> chunk(WIDE_CHUNK_BYTES);
    std::vector<char> low(WIDE_CHUNK_BYTES / 2);
    std::size_t written = 0;
    bool after_cr = false;
    units_read = 0;
    while (units_read < count) {
        const std::size_t wanted = std::min<std::size_t>(count - units_read, low.size());
        const std::size_t units = std::fread(chunk.data(), 2, wanted, file);
        narrow_units(chunk.data(), units, low.data());
        written +=
            copy_completing_line_ends(low.data(), chunk.data(), units, after_cr, text + written);
        units_read += units;
        if (units < wanted) break;
    }
    return written;
}

// What the shared loader (export_reader.h) needs of the 8-bit reader: each
// character of the text is one byte, 16-bit text keeping the low byte of
// each unit, and 8-bit text with its hexadecimal runs decoded in place.
struct NarrowReading {
    using Unit = char;
    static constexpr bool ODD_UTF16_IS_8BIT = true;

    ExportDocument& document;
    ImportEncoding unmarked;

    char* allocate(std::size_t count) {
        document.text.reset(new (std::nothrow) char[count + 1]);
        return document.text.get();
    }

    // The library takes the text's length in characters.
    static bool too_large(std::uint64_t, std::uint64_t units) { return units > MAX_TEXT_LENGTH; }

    // `bytes` are at the start of the text; under ImportEncoding::UTF8 they
    // become the system's 8-bit form first.
    int decode_8bit(std::string_view bytes, ExportForm, const char* path) {
        if (unmarked == ImportEncoding::UTF8 && !utf8_text_to_system(document, bytes.size(), path))
            return 0;
        std::size_t fault_line = 0;
        if (!decode_hex_runs_noting_line(document.text.get(), fault_line))
            return report_malformed_run(path, fault_line);
        return 1;
    }

    int decode_utf16(std::string_view bytes, const char* path) {
        const std::size_t count = bytes.size() / 2;
        char* text = allocate(count);
        if (text == nullptr) return report_no_memory(path);
        narrow_units(reinterpret_cast<const unsigned char*>(bytes.data()), count, text);
        text[count] = '\0';
        return 1;
    }

    // Read through a chunk, so that the text is the one buffer of the size of
    // the characters.
    int load_utf16(std::FILE* file, const char* path, std::size_t count, std::uint64_t size,
                   LineEnds line_ends) {
        const bool any = line_ends == LineEnds::ANY;
        char* text = allocate(any ? 2 * count : count);
        if (text == nullptr) return report_no_memory(path);
        std::size_t units_read = 0;
        std::size_t written = 0;
        if (any)
            written = narrow_utf16_completing_line_ends(file, text, count, units_read);
        else
            written = units_read = narrow_utf16(file, text, count);
        text[written] = '\0';
        if (units_read < count) return report_read_error(path);
        if (too_large(size + 2 * (written - count), written)) return report_too_large(path);
        return 1;
    }

    int parse_header() { return parse_export_header(document.text.get(), document); }
};

}  // namespace

TextEncoding probe_encoding(std::FILE* file, std::uint64_t& size) {
    const ExportForm form = probe_export_form(file, size);
    size -= mark_length(form);
    return form == ExportForm::UTF16 ? TextEncoding::SIXTEEN_BIT : TextEncoding::EIGHT_BIT;
}

// One pass: plain text is moved down behind the bytes decoded so far, each
// run is replaced by its bytes where it stood, and the search goes on behind
// the run, so no byte is moved twice or decoded again.
int decode_hex_runs(char* text) {
    std::size_t fault_line = 0;
    return decode_hex_runs_noting_line(text, fault_line);
}

int decode_hex_runs_noting_line(char* text, std::size_t& fault_line) {
    const char* read = text;
    char* out = text;
    while (const char* run = find_dollar_marker(read, HEX_START)) {
        std::size_t plain = static_cast<std::size_t>(run - read);
        if (out != read) move_down(out, read, plain);
        out += plain;
        char* run_out = out;
        read = decode_run(run, out);
        if (read == nullptr) {
            const std::string_view before(text, static_cast<std::size_t>(run_out - text));
            fault_line = line_at(before, before.size());
            return 0;
        }
    }
    if (out != read) std::memmove(out, read, std::strlen(read) + 1);
    return 1;
}

const char* find_hex_run(const char* from) { return find_dollar_marker(from, HEX_START); }

const char* decode_hex_run_units(const char* run, char16_t*& out) {
    const char* digits = run + HEX_START.size();
    const char* count_end = find_count_end(digits);
    if (count_end == nullptr) return nullptr;
    long count = run_count(digits);
    if (count <= 0) return nullptr;
    return decode_unit_groups(count_end + HEX_COUNT_END.size(), count, out);
}

int report_malformed_run(const char* path, std::size_t line) {
    return fail("malformed $$HEX run in file \"%s\", line %lu\n", path,
                static_cast<unsigned long>(line));
}

int parse_export_header(char* text, ExportDocument& document) {
    char* entry_text =
        parse_header_lines(text, document.entry_name, document.comments, document.entry_type);
    if (entry_text == nullptr) return 0;
    document.entry_text = entry_text;
    split_binary_section(entry_text, document);
    return 1;
}

int read_export_file(const char* path, ExportDocument& document) {
    return read_export_file_with_line_ends(path, document, LineEnds::CRLF);
}

int read_export_file_with_line_ends(const char* path, ExportDocument& document, LineEnds line_ends,
                                    ImportEncoding encoding) {
    document.entry_type = -1;
    NarrowReading reading{document, encoding};
    return read_export_text(platform::open_file(path, "rb"), path, line_ends, reading);
}
