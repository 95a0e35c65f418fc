/*
 * Gives script text in two ways. read_script_line takes it from an open stream, one line or piece
 * at a time; for a file behind a mark, read_marked_file loads all of it and decode_marked_script
 * turns it into text with the same line ends. UTF-16 is converted line by line on the way, so a
 * failure can name its line.
 */
#include "base/line_reader.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/utf.h"

namespace {

// Ctrl-Z: a text-mode read ends at this byte.
constexpr char END_OF_TEXT_BYTE = 26;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool record_fault(ScriptTextError& error, ScriptTextFault fault, std::size_t line) {
    error.fault = fault;
    error.line = line;
    return false;
}

// Line by line, so that the failing line is known exactly even where the
// system's converter does not say where it stopped.
bool units_to_system_lines(std::u16string_view units, std::string& text, ScriptTextError& error) {
    std::string converted;
    std::size_t bad_at = 0;
    for (std::size_t line = 1; !units.empty(); ++line) {
        const std::size_t end = units.find(u'\n');
        // The line feed goes with its line; a last line without one runs to the end.
        const std::size_t length = end == std::u16string_view::npos ? units.size() : end + 1;
        if (!platform::utf16_to_system(units.substr(0, length), converted, bad_at))
            return record_fault(error, ScriptTextFault::UNCONVERTIBLE, line);
        text += converted;
        units.remove_prefix(length);
    }
    return true;
}

}  // namespace

bool read_script_line(platform::TextFile& file, std::string& line) {
    line.clear();
    // A longer line comes in pieces: 5000 characters, line feed included, give 4095 and then 905
    // on the next call.
    while (line.size() < LINE_BUFFER_SIZE - 1) {
        int c = platform::text_getc(file);
        if (c == EOF) break;
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    return !line.empty();
}

bool has_byte_order_mark(std::string_view bytes) {
    return bytes.starts_with(UTF16_MARK) || bytes.starts_with(UTF8_MARK);
}

bool read_marked_file(const char* path, std::string& bytes) {
    FilePtr file(platform::open_file(path, "rb"));
    if (!file) return false;
    char head[3] = {0, 0, 0};
    // A file shorter than three bytes gives just the bytes it has, not the zeros of `head`.
    bytes.assign(head, std::fread(head, 1, sizeof head, file.get()));
    if (!has_byte_order_mark(bytes)) return true;
    char chunk[64 * 1024];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, got);
    return !std::ferror(file.get());
}

std::string text_mode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == END_OF_TEXT_BYTE) break;
        // Only a CR right before an LF is dropped; a lone one, or one that ends the text, stays.
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
        out += text[at];
    }
    return out;
}

bool decode_marked_script(std::string_view bytes, std::string& text, ScriptTextError& error) {
    error = {};
    text.clear();
    // The caller must have found a mark: whatever does not begin with FF FE loses its first three
    // bytes as the UTF-8 one.
    if (!bytes.starts_with(UTF16_MARK)) {
        text = text_mode(bytes.substr(UTF8_MARK.size()));
        return true;
    }
    std::u16string units;
    std::size_t bad_at = 0;
    if (!utf16le_to_units(bytes.substr(UTF16_MARK.size()), units, bad_at))
        return record_fault(error, ScriptTextFault::ODD_UTF16_SIZE, 0);
    // What a text-mode read would never reach is not converted either.
    units.resize(std::min(units.size(), units.find(char16_t{END_OF_TEXT_BYTE})));
    // Gathered apart, so that `text` stays empty when a later line fails.
    std::string decoded;
    if (!units_to_system_lines(units, decoded, error)) return false;
    text = text_mode(decoded);
    return true;
}
