#include "source/export_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

#include "engine/messages.h"
#include "entries/entry_types.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "source/import_encoding.h"
#include "source/line_ends.h"

namespace {

constexpr std::string_view HEX_START = "$$HEX";
constexpr std::string_view HEX_COUNT_END = "$$";
constexpr std::string_view HEX_END = "$$ENDHEX$$";

// The ORCA library takes a text's length as a signed 32-bit number.
constexpr std::uint64_t MAX_TEXT_LENGTH = INT32_MAX;

// 16-bit text is read through this much at a time, so the decoded text is
// the only copy of the file in memory.
constexpr std::size_t WIDE_CHUNK_BYTES = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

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

// ---- header ----------------------------------------------------------------

bool skip_prefix(const char*& cursor, std::string_view prefix) {
    if (std::strncmp(cursor, prefix.data(), prefix.size()) != 0) return false;
    cursor += prefix.size();
    return true;
}

// The name runs to the first '.', which must come within MAX_EXPORT_NAME + 1
// characters; the cursor is left on it.
bool take_entry_name(const char*& cursor, std::string& name) {
    for (std::size_t length = 0; length <= MAX_EXPORT_NAME; ++length) {
        char c = cursor[length];
        if (c == '\0') return false;
        if (c == '.') {
            name.assign(cursor, length);
            cursor += length;
            return true;
        }
    }
    return false;
}

bool take_type_letter(const char*& cursor, std::int32_t& type) {
    char letter = *cursor;
    std::size_t code = ENTRY_TYPE_LETTERS.find(letter);
    if (letter == '\0' || code == std::string_view::npos) return false;
    type = static_cast<std::int32_t>(code);
    ++cursor;
    return true;
}

void skip_blanks(const char*& cursor) {
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
}

// The comment runs to the first CR, LF or the end of the text, and must end
// in CR LF within MAX_EXPORT_COMMENTS characters.
bool take_comments(const char*& cursor, std::string& comments) {
    std::size_t length = 0;
    while (length < MAX_EXPORT_COMMENTS && cursor[length] != '\0' && cursor[length] != '\r' &&
           cursor[length] != '\n')
        ++length;
    comments.assign(cursor, length);
    cursor += length;
    return skip_prefix(cursor, "\r\n");
}

void split_binary_section(char* entry_text, ExportDocument& document) {
    char* marker = std::strstr(entry_text, BINARY_SECTION_MARKER);
    document.binary_section = marker;
    if (marker != nullptr) marker[-1] = '\0';
}

// ---- loading ---------------------------------------------------------------

bool file_size(std::FILE* file, std::uint64_t& size) {
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    long end = std::ftell(file);
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    size = static_cast<std::uint64_t>(end);
    return true;
}

std::uint64_t read_narrow(std::FILE* file, char* text, std::uint64_t count) {
    return std::fread(text, 1, static_cast<std::size_t>(count), file);
}

// Keeps the low byte of each little-endian unit.
std::uint64_t read_wide(std::FILE* file, char* text, std::uint64_t count) {
    std::vector<unsigned char> chunk(WIDE_CHUNK_BYTES);
    std::uint64_t done = 0;
    while (done < count) {
        std::uint64_t wanted = std::min<std::uint64_t>(count - done, WIDE_CHUNK_BYTES / 2);
        std::size_t units = std::fread(chunk.data(), 2, static_cast<std::size_t>(wanted), file);
        for (std::size_t i = 0; i < units; ++i) text[done + i] = static_cast<char>(chunk[2 * i]);
        done += units;
        if (units < wanted) break;
    }
    return done;
}

int report_read_error(const char* path) { return fail("error reading file \"%s\".\n", path); }
int report_too_large(const char* path) {
    return fail("file \"%s\" is too large to import\n", path);
}
int report_no_memory(const char* path) {
    return fail("not enough memory to read file \"%s\"\n", path);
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
    if (!document.text) return fail("not enough memory to read file \"%s\"\n", path);
    std::memcpy(document.text.get(), text.data(), text.size());
    document.text[text.size()] = '\0';
    return 1;
}

// Loads the rest of `file` into document.text, decoded to 8-bit characters.
int load_text(std::FILE* file, const char* path, ExportDocument& document,
              ImportEncoding unmarked) {
    std::uint64_t size = 0;
    if (!file_size(file, size)) return report_read_error(path);
    TextEncoding encoding = probe_encoding(file, size);
    std::uint64_t count = encoding == TextEncoding::SIXTEEN_BIT ? size / 2 : size;
    if (count > MAX_TEXT_LENGTH) return report_too_large(path);
    document.text.reset(new (std::nothrow) char[static_cast<std::size_t>(count) + 1]);
    if (!document.text) return report_no_memory(path);
    char* text = document.text.get();
    if (encoding == TextEncoding::EIGHT_BIT) touch_pages(text, static_cast<std::size_t>(count));
    std::uint64_t read = encoding == TextEncoding::SIXTEEN_BIT ? read_wide(file, text, count)
                                                               : read_narrow(file, text, count);
    text[read] = '\0';
    if (read < count) return report_read_error(path);
    if (encoding == TextEncoding::EIGHT_BIT && unmarked == ImportEncoding::UTF8 &&
        !utf8_text_to_system(document, static_cast<std::size_t>(read), path))
        return 0;
    std::size_t fault_line = 0;
    if (encoding == TextEncoding::EIGHT_BIT && !decode_hex_runs_noting_line(text, fault_line))
        return report_malformed_run(path, fault_line);
    return 1;
}

// The file read whole, its line ends made CR LF, then decoded as load_text
// decodes it: the bytes before decoding are those of a CR LF checkout. Kept
// for the one form whose kind depends on the line ends: a file behind FF FE
// of an odd size, which CRs may make 16-bit text.
int load_text_through_crlf_copy(std::FILE* file, const char* path, ExportDocument& document,
                                ImportEncoding unmarked) {
    std::uint64_t size = 0;
    if (!file_size(file, size)) return report_read_error(path);
    if (size > MAX_TEXT_LENGTH) return report_too_large(path);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return report_read_error(path);
    bytes = with_crlf_line_ends(bytes);
    std::string_view text_bytes(bytes);
    const bool sixteen_bit = text_bytes.size() % 2 == 0 && text_bytes.substr(0, 2) == "\xFF\xFE";
    if (sixteen_bit || text_bytes.substr(0, 2) == "HA") text_bytes.remove_prefix(2);
    const std::size_t count = sixteen_bit ? text_bytes.size() / 2 : text_bytes.size();
    if (count > MAX_TEXT_LENGTH) return report_too_large(path);
    document.text.reset(new (std::nothrow) char[count + 1]);
    if (!document.text) return report_no_memory(path);
    char* text = document.text.get();
    for (std::size_t i = 0; i < count; ++i) text[i] = text_bytes[sixteen_bit ? 2 * i : i];
    text[count] = '\0';
    if (!sixteen_bit && unmarked == ImportEncoding::UTF8 &&
        !utf8_text_to_system(document, count, path))
        return 0;
    std::size_t fault_line = 0;
    if (!sixteen_bit && !decode_hex_runs_noting_line(text, fault_line))
        return report_malformed_run(path, fault_line);
    return 1;
}

bool starts_with_utf16_mark(std::FILE* file) {
    unsigned char mark[2] = {0, 0};
    const bool marked = std::fread(mark, 1, 2, file) == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
    return std::fseek(file, 0, SEEK_SET) == 0 && marked;
}

// Narrows the next `count` units of `file` as read_wide does, a CR put
// before each LF unit that no CR unit precedes (the mark before the first
// is none). `units_read` tells how many units the file gave; the result is
// the bytes written, at most two per unit.
std::size_t read_wide_completing_line_ends(std::FILE* file, char* text, std::uint64_t count,
                                           std::uint64_t& units_read) {
    std::vector<unsigned char> chunk(WIDE_CHUNK_BYTES);
    std::vector<char> low(WIDE_CHUNK_BYTES / 2);
    std::size_t written = 0;
    bool after_cr = false;
    units_read = 0;
    while (units_read < count) {
        const std::uint64_t wanted = std::min<std::uint64_t>(count - units_read, low.size());
        const std::size_t units =
            std::fread(chunk.data(), 2, static_cast<std::size_t>(wanted), file);
        for (std::size_t i = 0; i < units; ++i) low[i] = static_cast<char>(chunk[2 * i]);
        const auto is_unit = [&](std::size_t i, char c) {
            return low[i] == c && chunk[2 * i + 1] == 0;
        };
        std::size_t copied = 0;
        const char* found = low.data();
        while ((found = static_cast<const char*>(std::memchr(
                    found, '\n', units - static_cast<std::size_t>(found - low.data())))) !=
               nullptr) {
            const auto at = static_cast<std::size_t>(found++ - low.data());
            if (!is_unit(at, '\n') || (at > 0 ? is_unit(at - 1, '\r') : after_cr)) continue;
            std::memcpy(text + written, low.data() + copied, at - copied);
            written += at - copied;
            text[written++] = '\r';
            copied = at;
        }
        std::memcpy(text + written, low.data() + copied, units - copied);
        written += units - copied;
        if (units > 0) after_cr = is_unit(units - 1, '\r');
        units_read += units;
        if (units < wanted) break;
    }
    return written;
}

// Reads the rest of `file`, `count` bytes, into document.text with room for
// a CR before each, then moves it up in place a CR before each lone LF.
// Pages of the room that no CR needs are never touched.
int load_8bit_completing_line_ends(std::FILE* file, const char* path, std::size_t count,
                                   ExportDocument& document, ImportEncoding unmarked) {
    document.text.reset(new (std::nothrow) char[2 * count + 1]);
    if (!document.text) return report_no_memory(path);
    char* text = document.text.get();
    touch_pages(text, count);
    const std::size_t read = std::fread(text, 1, count, file);
    text[read] = '\0';
    if (read < count) return report_read_error(path);
    const std::size_t lone = count_lone_line_feeds(std::string_view(text, count));
    if (count + lone > MAX_TEXT_LENGTH) return report_too_large(path);
    move_up_completing_line_ends(std::string_view(text, count), lone, text);
    text[count + lone] = '\0';
    if (unmarked == ImportEncoding::UTF8 && !utf8_text_to_system(document, count + lone, path))
        return 0;
    std::size_t fault_line = 0;
    if (!decode_hex_runs_noting_line(document.text.get(), fault_line))
        return report_malformed_run(path, fault_line);
    return 1;
}

int load_16bit_completing_line_ends(std::FILE* file, const char* path, std::size_t count,
                                    ExportDocument& document) {
    document.text.reset(new (std::nothrow) char[2 * count + 1]);
    if (!document.text) return report_no_memory(path);
    char* text = document.text.get();
    std::uint64_t units_read = 0;
    const std::size_t written = read_wide_completing_line_ends(file, text, count, units_read);
    text[written] = '\0';
    if (units_read < count) return report_read_error(path);
    if (written > MAX_TEXT_LENGTH) return report_too_large(path);
    return 1;
}

// The text a CR LF checkout of the file gives, as load_text_through_crlf_copy
// makes it, without a copy of the file: a CR is put before each LF that has
// none only where there is one, after one search for LFs.
int load_text_completing_line_ends(std::FILE* file, const char* path, ExportDocument& document,
                                   ImportEncoding unmarked) {
    std::uint64_t size = 0;
    if (!file_size(file, size)) return report_read_error(path);
    if (size > MAX_TEXT_LENGTH) return report_too_large(path);
    if (size % 2 != 0 && starts_with_utf16_mark(file))
        return load_text_through_crlf_copy(file, path, document, unmarked);
    std::uint64_t text_size = size;
    if (probe_encoding(file, text_size) == TextEncoding::SIXTEEN_BIT)
        return load_16bit_completing_line_ends(file, path, static_cast<std::size_t>(text_size / 2),
                                               document);
    return load_8bit_completing_line_ends(file, path, static_cast<std::size_t>(text_size),
                                          document, unmarked);
}

}  // namespace

TextEncoding probe_encoding(std::FILE* file, std::uint64_t& size) {
    unsigned char mark[2] = {0, 0};
    std::size_t got = std::fread(mark, 1, 2, file);
    if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE && size % 2 == 0) {
        size -= 2;
        return TextEncoding::SIXTEEN_BIT;
    }
    if (got == 2 && mark[0] == 'H' && mark[1] == 'A') {
        size -= 2;
        return TextEncoding::EIGHT_BIT;
    }
    std::fseek(file, 0, SEEK_SET);
    return TextEncoding::EIGHT_BIT;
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

void touch_pages(char* buffer, std::size_t size) {
    constexpr std::size_t PAGE = 4096;  // the smallest page of the systems we run on
    for (std::size_t at = 0; at < size; at += PAGE) buffer[at] = '\0';
}

int report_malformed_run(const char* path, std::size_t line) {
    return fail("malformed $$HEX run in file \"%s\", line %lu\n", path,
                static_cast<unsigned long>(line));
}

int parse_export_header(char* text, ExportDocument& document) {
    const char* cursor = text;
    if (!skip_prefix(cursor, EXPORT_HEADER)) return 0;
    if (!take_entry_name(cursor, document.entry_name)) return 0;
    if (!skip_prefix(cursor, ".sr")) return 0;
    if (!take_type_letter(cursor, document.entry_type)) return 0;
    skip_blanks(cursor);
    if (!skip_prefix(cursor, "\r\n")) return 0;
    document.comments.clear();
    if (skip_prefix(cursor, EXPORT_COMMENTS) && !take_comments(cursor, document.comments))
        return 0;
    char* entry_text = text + (cursor - text);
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
    FilePtr file(platform::open_file(path, "rb"));
    if (!file) return fail("can't open file \"%s\"\n", path);
    if (!(line_ends == LineEnds::ANY
              ? load_text_completing_line_ends(file.get(), path, document, encoding)
              : load_text(file.get(), path, document, encoding)))
        return 0;
    if (!parse_export_header(document.text.get(), document))
        return fail("wrong pb export header in \"%s\"\n", path);
    return 1;
}
