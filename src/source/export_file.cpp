#include "source/export_file.h"

#include <algorithm>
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

constexpr const char* HEX_START = "$$HEX";
constexpr const char* HEX_COUNT_END = "$$";
constexpr const char* HEX_END = "$$ENDHEX$$";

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
// without runs costs one search and no other pass over memory.

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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
    if (std::strncmp(group, HEX_END, std::strlen(HEX_END)) != 0) return nullptr;
    return group + std::strlen(HEX_END);
}

// The first `marker` (which starts with '$') at or behind `from`, or null.
// Looking for the '$' alone is the fastest scan the C library offers.
const char* find_dollar_marker(const char* from, const char* marker) {
    const std::size_t length = std::strlen(marker);
    while ((from = std::strchr(from, '$')) != nullptr) {
        if (std::strncmp(from, marker, length) == 0) return from;
        ++from;
    }
    return nullptr;
}

// Decodes the run at `run` into `out`; gives the position behind it, or
// null when it is malformed.
const char* decode_run(const char* run, char*& out) {
    const char* digits = run + std::strlen(HEX_START);
    const char* count_end = find_dollar_marker(digits, HEX_COUNT_END);
    if (count_end == nullptr) return nullptr;
    long count = run_count(digits);
    if (count <= 0) return nullptr;
    return decode_groups(count_end + std::strlen(HEX_COUNT_END), count, out);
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
    if (std::strncmp(group, HEX_END, std::strlen(HEX_END)) != 0) return nullptr;
    return group + std::strlen(HEX_END);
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
    if (count > MAX_TEXT_LENGTH) return fail("file \"%s\" is too large to import\n", path);
    document.text.reset(new (std::nothrow) char[static_cast<std::size_t>(count) + 1]);
    if (!document.text) return fail("not enough memory to read file \"%s\"\n", path);
    char* text = document.text.get();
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
// decodes it: the bytes before decoding are those of a CR LF checkout.
int load_text_with_crlf(std::FILE* file, const char* path, ExportDocument& document,
                        ImportEncoding unmarked) {
    std::uint64_t size = 0;
    if (!file_size(file, size)) return report_read_error(path);
    if (size > MAX_TEXT_LENGTH) return fail("file \"%s\" is too large to import\n", path);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return report_read_error(path);
    bytes = with_crlf_line_ends(bytes);
    std::string_view text_bytes(bytes);
    const bool sixteen_bit = text_bytes.size() % 2 == 0 && text_bytes.substr(0, 2) == "\xFF\xFE";
    if (sixteen_bit || text_bytes.substr(0, 2) == "HA") text_bytes.remove_prefix(2);
    const std::size_t count = sixteen_bit ? text_bytes.size() / 2 : text_bytes.size();
    if (count > MAX_TEXT_LENGTH) return fail("file \"%s\" is too large to import\n", path);
    document.text.reset(new (std::nothrow) char[count + 1]);
    if (!document.text) return fail("not enough memory to read file \"%s\"\n", path);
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
        if (out != read) std::memmove(out, read, plain);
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
    const char* digits = run + std::strlen(HEX_START);
    const char* count_end = find_dollar_marker(digits, HEX_COUNT_END);
    if (count_end == nullptr) return nullptr;
    long count = run_count(digits);
    if (count <= 0) return nullptr;
    return decode_unit_groups(count_end + std::strlen(HEX_COUNT_END), count, out);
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
    if (!(line_ends == LineEnds::ANY ? load_text_with_crlf(file.get(), path, document, encoding)
                                     : load_text(file.get(), path, document, encoding)))
        return 0;
    if (!parse_export_header(document.text.get(), document))
        return fail("wrong pb export header in \"%s\"\n", path);
    return 1;
}
