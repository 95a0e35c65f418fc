/*
 * Gives a list's reader the file's text in the system's 8-bit form. A file is opened as plain text
 * first; when its contents need decoding, its bytes are read whole, turned into UTF-16 units,
 * checked, spelled in 8 bits and put in place of what the reader would have met. Any failure on
 * that path travels back as a WideTextError that holds the fault and its line. The escape helpers
 * at the end use the same spelling step for characters written as codes inside quotes.
 */
#include "source/list_text.h"

#include <cstdio>

#include "base/messages.h"
#include "platform/utf.h"

namespace {

bool record_fault(WideTextError& error, WideTextFault fault, std::size_t line) {
    error.fault = fault;
    error.line = line;
    return false;
}

// Both decoders end here, so UTF-8 input passes the same checks as UTF-16 even where the system's
// form is UTF-8 itself.
bool units_to_system(const std::u16string& units, std::string& text, WideTextError& error) {
    if (!check_wide_units(units, error)) return false;
    std::size_t bad_at = 0;
    if (platform::utf16_to_system(units, text, bad_at)) return true;
    return record_fault(error, WideTextFault::UNSPELLABLE,
                        line_at(std::u16string_view(units), bad_at));
}

bool utf16_to_text(std::string_view bytes, std::string& text, WideTextError& error) {
    std::u16string units;
    std::size_t bad_at = 0;
    if (!utf16le_to_units(bytes, units, bad_at))
        return record_fault(error, WideTextFault::ODD_UTF16_SIZE, 0);
    return units_to_system(units, text, error);
}

bool utf8_to_text(std::string_view bytes, std::string& text, WideTextError& error) {
    std::u16string units;
    std::size_t bad_at = 0;
    if (!utf8_to_utf16(bytes, units, bad_at))
        return record_fault(error, WideTextFault::BAD_UTF8, line_at(bytes, bad_at));
    return units_to_system(units, text, error);
}

// The whole file; false when it cannot be read.
bool read_whole_file(const char* path, std::string& bytes) {
    // Binary mode keeps every byte: in UTF-16 a byte 13 or 26 can be half of a unit, so line ends
    // and the end mark are left to text_mode after decoding.
    std::FILE* file = platform::open_file(path, "rb");
    if (file == nullptr) return false;
    bytes.clear();
    char chunk[64 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    // fread gives 0 both at the end and on an error; only ferror tells them apart, and it must be
    // asked before fclose.
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    return read;
}

}  // namespace

bool decode_marked_text(std::string_view bytes, bool wide_edition, std::string& text,
                        WideTextError& error) {
    error = {};
    std::string decoded;
    if (bytes.starts_with(UTF16_MARK)) {
        if (!utf16_to_text(bytes.substr(UTF16_MARK.size()), decoded, error)) return false;
    } else if (wide_edition) {
        // The mark is cut off unseen, so the caller must have found one.
        if (!utf8_to_text(bytes.substr(UTF8_MARK.size()), decoded, error)) return false;
    } else {
        decoded.assign(bytes.substr(UTF8_MARK.size()));
    }
    // Assigned only after decoding succeeded, so a refused file leaves `text` as it was.
    text = text_mode(decoded);
    return true;
}

bool decode_unmarked_utf8(std::string_view bytes, std::string& text, WideTextError& error) {
    error = {};
    std::string decoded;
    if (!utf8_to_text(bytes, decoded, error)) return false;
    text = text_mode(decoded);
    return true;
}

ListOpen open_list_text(platform::TextFile& file, const char* path, bool wide_edition,
                        ImportEncoding unmarked, int& error_number, WideTextError& error) {
    if (!platform::open_text(file, path, error_number)) return ListOpen::CANT_OPEN;
    std::string bytes;
    if (!read_marked_file(path, bytes)) return ListOpen::OPENED;
    const bool marked = has_byte_order_mark(bytes);
    if (!marked && (unmarked != ImportEncoding::UTF8 || !read_whole_file(path, bytes)))
        return ListOpen::OPENED;
    std::string text;
    if (!(marked ? decode_marked_text(bytes, wide_edition, text, error)
                 : decode_unmarked_utf8(bytes, text, error)))
        return ListOpen::REFUSED;
    platform::use_text(file, std::move(text));
    return ListOpen::OPENED;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char16_t escaped_unit(std::string_view digits) {
    unsigned unit = 0;
    for (char c : digits) {
        // Setting bit 0x20 folds capitals: 'F' (0x46) becomes 'f' (0x66), giving 15. For 00f3 the
        // unit grows 0, 0, 15, 243.
        const unsigned digit = c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
        unit = unit * 16 + digit;
    }
    return static_cast<char16_t>(unit);
}

// Takes a whole run of escapes at once, since the halves of a surrogate pair passed in separate
// calls would each count as unpaired. On failure `text` gains nothing.
bool append_escaped_units(std::u16string_view units, std::size_t line, std::string& text,
                          WideTextError& error) {
    error = {};
    if (find_unpaired_surrogate(units) != std::u16string_view::npos)
        return record_fault(error, WideTextFault::UNPAIRED_SURROGATE, line);
    std::string spelled;
    std::size_t bad_at = 0;
    if (!platform::utf16_to_system(units, spelled, bad_at))
        return record_fault(error, WideTextFault::UNSPELLABLE, line);
    text += spelled;
    return true;
}

bool open_list_file(platform::TextFile& file, const char* path, bool wide_edition,
                    ImportEncoding unmarked, const char* what, const char* end) {
    int error_number = 0;
    WideTextError error;
    switch (open_list_text(file, path, wide_edition, unmarked, error_number, error)) {
        case ListOpen::OPENED: return true;
        case ListOpen::CANT_OPEN: return fail("%s \"%s\"%s\n", what, path, end);
        case ListOpen::REFUSED: report_wide_text_error(path, error); return false;
    }
    return false;
}
