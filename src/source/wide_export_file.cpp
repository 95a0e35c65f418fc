#include "source/wide_export_file.h"

#include <bit>
#include <cstring>
#include <memory>

#include "engine/messages.h"
#include "engine/utf.h"
#include "entries/entry_types.h"
#include "platform/platform.h"
#include "source/export_file.h"

// The decoded units are handed to the library as the bytes of `text`, which
// must then be UTF-16LE as they stand.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr char16_t BYTE_ORDER_MARK = 0xFEFF;

// The library takes a text's length in bytes as a signed 32-bit number.
constexpr std::uint64_t MAX_FILE_SIZE = INT32_MAX;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool starts_with(std::string_view bytes, std::string_view mark) {
    return bytes.substr(0, mark.size()) == mark;
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool fail(WideTextError& error, WideTextFault fault, std::size_t line) {
    error.fault = fault;
    error.line = line;
    return false;
}

bool decode_utf16le(std::string_view bytes, std::u16string& units, WideTextError& error) {
    if (bytes.size() % 2 != 0) return fail(error, WideTextFault::ODD_UTF16_SIZE, 0);
    units.resize(bytes.size() / 2);
    std::memcpy(units.data(), bytes.data(), bytes.size());
    return true;
}

bool decode_utf8(std::string_view bytes, std::u16string& units, WideTextError& error) {
    std::size_t bad_at = 0;
    if (utf8_to_utf16(bytes, units, bad_at)) return true;
    return fail(error, WideTextFault::BAD_UTF8, line_at(bytes, bad_at));
}

// 8-bit text in the system's form with hexadecimal runs. As in the 8-bit
// reader the text ends at its first NUL byte, and decoded units are never
// searched again. `text` is terminated behind its view.
bool decode_system_text(const char* text, std::string_view whole, std::u16string& units,
                        WideTextError& error) {
    units.clear();
    units.reserve(std::strlen(text));
    std::u16string piece;
    const char* read = text;
    for (;;) {
        const char* run = find_hex_run(read);
        std::string_view plain(read, run != nullptr ? static_cast<std::size_t>(run - read)
                                                    : std::strlen(read));
        std::size_t bad_at = 0;
        if (!platform::system_to_utf16(plain, piece, bad_at)) {
            std::size_t offset = static_cast<std::size_t>(read - whole.data()) + bad_at;
            return fail(error, WideTextFault::BAD_SYSTEM_TEXT, line_at(whole, offset));
        }
        units += piece;
        if (run == nullptr) return true;
        read = decode_hex_run_units(run, units);
        if (read == nullptr) return fail(error, WideTextFault::BAD_HEX_RUN, 0);
    }
}

// ---- header ----------------------------------------------------------------

bool skip_prefix(const char16_t*& cursor, std::string_view prefix) {
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (cursor[i] != static_cast<unsigned char>(prefix[i])) return false;
    cursor += prefix.size();
    return true;
}

bool take_entry_name(const char16_t*& cursor, std::u16string& name) {
    for (std::size_t length = 0; length <= MAX_EXPORT_NAME; ++length) {
        char16_t c = cursor[length];
        if (c == u'\0') return false;
        if (c == u'.') {
            name.assign(cursor, length);
            cursor += length;
            return true;
        }
    }
    return false;
}

bool take_type_letter(const char16_t*& cursor, std::int32_t& type) {
    char16_t letter = *cursor;
    if (letter == u'\0' || letter > 0x7F) return false;
    std::size_t code = ENTRY_TYPE_LETTERS.find(static_cast<char>(letter));
    if (code == std::string_view::npos) return false;
    type = static_cast<std::int32_t>(code);
    ++cursor;
    return true;
}

void skip_blanks(const char16_t*& cursor) {
    while (*cursor == u' ' || *cursor == u'\t') ++cursor;
}

bool take_comments(const char16_t*& cursor, std::u16string& comments) {
    std::size_t length = 0;
    while (length < MAX_EXPORT_COMMENTS && cursor[length] != u'\0' && cursor[length] != u'\r' &&
           cursor[length] != u'\n')
        ++length;
    comments.assign(cursor, length);
    cursor += length;
    return skip_prefix(cursor, "\r\n");
}

char16_t* find_binary_marker(char16_t* text) {
    static const std::u16string marker(BINARY_SECTION_MARKER,
                                       BINARY_SECTION_MARKER + std::strlen(BINARY_SECTION_MARKER));
    std::u16string_view view(text);
    std::size_t at = view.find(marker);
    return at == std::u16string_view::npos ? nullptr : text + at;
}

bool to_system(const std::u16string& units, std::string& out) {
    std::size_t bad_at = 0;
    return platform::utf16_to_system(units, out, bad_at);
}

enum class ReadFault { CANT_OPEN, CANT_READ, TOO_LARGE, WRONG_HEADER, UNSPELLABLE };

int report(const char* path, ReadFault fault) {
    print_location();
    switch (fault) {
        case ReadFault::CANT_OPEN: print_msg("can't open file \"%s\"\n", path); break;
        case ReadFault::CANT_READ: print_msg("error reading file \"%s\".\n", path); break;
        case ReadFault::TOO_LARGE: print_msg("file \"%s\" is too large to import\n", path); break;
        case ReadFault::WRONG_HEADER: print_msg("wrong pb export header in \"%s\"\n", path); break;
        case ReadFault::UNSPELLABLE:
            print_msg("entry name or comment in \"%s\" has characters the system's 8-bit "
                      "form lacks\n",
                      path);
            break;
    }
    return 0;
}

bool read_whole_file(std::FILE* file, std::string& bytes) {
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    long end = std::ftell(file);
    if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
    bytes.resize(static_cast<std::size_t>(end));
    return std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

bool decode_wide_export_bytes(std::string_view bytes, std::u16string& units,
                              WideTextError& error) {
    error = {};
    bool decoded = false;
    if (starts_with(bytes, "\xFF\xFE")) {
        decoded = decode_utf16le(bytes.substr(2), units, error);
    } else if (starts_with(bytes, "\xEF\xBB\xBF")) {
        decoded = decode_utf8(bytes.substr(3), units, error);
    } else {
        std::string text(bytes.substr(starts_with(bytes, "HA") ? 2 : 0));
        decoded = decode_system_text(text.c_str(), text, units, error);
    }
    return decoded && check_wide_units(units, error);
}

// One pass over the decoded units: a surrogate must pair, and a byte-order
// mark may only have been the file's first bytes, which are gone by now.
bool check_wide_units(std::u16string_view units, WideTextError& error) {
    for (std::size_t at = 0; at < units.size(); ++at) {
        const char16_t unit = units[at];
        if (unit == BYTE_ORDER_MARK)
            return fail(error, WideTextFault::INNER_BYTE_ORDER_MARK, line_at(units, at));
        if (is_high_surrogate(unit) && at + 1 < units.size() && is_low_surrogate(units[at + 1])) {
            ++at;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            return fail(error, WideTextFault::UNPAIRED_SURROGATE, line_at(units, at));
        }
    }
    return true;
}

int parse_wide_export_header(WideExportDocument& document) {
    char16_t* text = document.text.data();
    const char16_t* cursor = text;
    std::u16string name;
    std::u16string comments;
    if (!skip_prefix(cursor, EXPORT_HEADER)) return 0;
    if (!take_entry_name(cursor, name)) return 0;
    if (!skip_prefix(cursor, ".sr")) return 0;
    if (!take_type_letter(cursor, document.entry_type)) return 0;
    skip_blanks(cursor);
    if (!skip_prefix(cursor, "\r\n")) return 0;
    if (skip_prefix(cursor, EXPORT_COMMENTS) && !take_comments(cursor, comments)) return 0;
    if (!to_system(name, document.entry_name) || !to_system(comments, document.comments))
        return -1;
    char16_t* entry_text = text + (cursor - text);
    document.entry_text = entry_text;
    document.binary_section = find_binary_marker(entry_text);
    if (document.binary_section != nullptr) document.binary_section[-1] = u'\0';
    return 1;
}

void report_wide_text_error(const char* path, const WideTextError& error) {
    if (error.fault == WideTextFault::NONE || error.fault == WideTextFault::BAD_HEX_RUN) return;
    const auto line = static_cast<unsigned long>(error.line);  // %zu is not on every C runtime
    print_location();
    switch (error.fault) {
        case WideTextFault::NONE:
        case WideTextFault::BAD_HEX_RUN: break;
        case WideTextFault::ODD_UTF16_SIZE:
            print_msg("UTF-16 file \"%s\" has an odd number of bytes\n", path);
            break;
        case WideTextFault::BAD_UTF8:
            print_msg("invalid UTF-8 in file \"%s\", line %lu\n", path, line);
            break;
        case WideTextFault::BAD_SYSTEM_TEXT:
            print_msg("invalid 8-bit text in file \"%s\", line %lu\n", path, line);
            break;
        case WideTextFault::UNPAIRED_SURROGATE:
            print_msg("unpaired surrogate in file \"%s\", line %lu\n", path, line);
            break;
        case WideTextFault::INNER_BYTE_ORDER_MARK:
            print_msg("byte-order mark inside file \"%s\", line %lu\n", path, line);
            break;
        case WideTextFault::UNSPELLABLE:
            print_msg("file \"%s\", line %lu, has characters the system's 8-bit form lacks\n",
                      path, line);
            break;
    }
}

int read_wide_export_file(const char* path, WideExportDocument& document) {
    document.entry_type = -1;
    FilePtr file(platform::open_file(path, "rb"));
    if (!file) return report(path, ReadFault::CANT_OPEN);
    std::string bytes;
    if (!read_whole_file(file.get(), bytes)) return report(path, ReadFault::CANT_READ);
    file.reset();
    if (bytes.size() > MAX_FILE_SIZE) return report(path, ReadFault::TOO_LARGE);
    WideTextError error;
    if (!decode_wide_export_bytes(bytes, document.text, error)) {
        report_wide_text_error(path, error);
        return 0;
    }
    int parsed = parse_wide_export_header(document);
    if (parsed == 0) return report(path, ReadFault::WRONG_HEADER);
    if (parsed < 0) return report(path, ReadFault::UNSPELLABLE);
    return 1;
}
