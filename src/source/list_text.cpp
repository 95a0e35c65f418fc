#include "source/list_text.h"

#include "engine/messages.h"
#include "platform/utf.h"

namespace {

bool record_fault(WideTextError& error, WideTextFault fault, std::size_t line) {
    error.fault = fault;
    error.line = line;
    return false;
}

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

}  // namespace

bool decode_marked_text(std::string_view bytes, bool wide_edition, std::string& text,
                        WideTextError& error) {
    error = {};
    std::string decoded;
    if (bytes.starts_with(UTF16_MARK)) {
        if (!utf16_to_text(bytes.substr(UTF16_MARK.size()), decoded, error)) return false;
    } else if (wide_edition) {
        if (!utf8_to_text(bytes.substr(UTF8_MARK.size()), decoded, error)) return false;
    } else {
        decoded.assign(bytes.substr(UTF8_MARK.size()));
    }
    text = text_mode(decoded);
    return true;
}

ListOpen open_list_text(platform::TextFile& file, const char* path, bool wide_edition,
                        int& error_number, WideTextError& error) {
    if (!platform::open_text(file, path, error_number)) return ListOpen::CANT_OPEN;
    std::string bytes;
    if (!read_marked_file(path, bytes) || !has_byte_order_mark(bytes)) return ListOpen::OPENED;
    std::string text;
    if (!decode_marked_text(bytes, wide_edition, text, error)) return ListOpen::REFUSED;
    platform::use_text(file, std::move(text));
    return ListOpen::OPENED;
}

bool open_list_file(platform::TextFile& file, const char* path, bool wide_edition,
                    const char* what, const char* end) {
    int error_number = 0;
    WideTextError error;
    switch (open_list_text(file, path, wide_edition, error_number, error)) {
        case ListOpen::OPENED: return true;
        case ListOpen::CANT_OPEN: return fail("%s \"%s\"%s\n", what, path, end);
        case ListOpen::REFUSED: report_wide_text_error(path, error); return false;
    }
    return false;
}
