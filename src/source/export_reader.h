// What the two readers of export files share: the 8-bit reader
// (export_file.h), whose text is `char`, and the wide edition's
// (wide_export_file.h), whose text is `char16_t`. One loader reads a file's
// bytes, makes its line ends CR LF when asked, and hands the text to the
// width's decoder; one parser checks the header of the decoded text.
//
// A width is a record with these members (NarrowReading in export_file.cpp,
// WideReading in wide_export_file.cpp):
//
//   using Unit                       the code unit of the decoded text
//   ODD_UTF16_IS_8BIT                whether FF FE before an odd size is 8-bit
//                                    text from the first byte (else refused)
//   Unit* allocate(n)                room for n units and a terminator, the
//                                    text's buffer; null when memory is short
//   too_large(file_bytes, units)     whether a text is too large to import, by
//                                    the bytes of its CR LF form and its units
//   decode_8bit(bytes, form, path)   decodes the terminated `bytes`, which lie
//                                    at text_bytes_at(buffer, bytes.size())
//   decode_utf16(bytes, path)        the units of UTF-16LE bytes, from memory
//   load_utf16(file, path, units, size, line_ends)
//                                    reads the file's UTF-16LE text from behind
//                                    the mark, `size` being the file's bytes
//   parse_header()                   1, 0 for a wrong header, -1 for one whose
//                                    name or comment cannot be spelled
//
// Each of the decoding members reports its own faults and gives 0 after one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "entries/entry_types.h"
#include "source/export_file.h"
#include "source/line_ends.h"

// How a file's first two bytes say its text is stored.
enum class ExportForm {
    UTF16,      // FF FE and an even size: UTF-16LE behind the mark
    ODD_UTF16,  // FF FE and an odd size
    HA,         // the letters "HA": 8-bit text behind them
    PLAIN,      // anything else: 8-bit text from the first byte
};

// The ORCA library takes a text's length as a signed 32-bit number.
inline constexpr std::uint64_t MAX_TEXT_LENGTH = INT32_MAX;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The form of a file of `size` bytes that begins with `first_two`.
ExportForm export_form(std::string_view first_two, std::uint64_t size);
// The bytes of the mark in front of the text: two for UTF16 and HA.
std::size_t mark_length(ExportForm form);
// The units of text behind the mark of a file of `size` bytes.
std::uint64_t text_units(ExportForm form, std::uint64_t size);

// Reads the first two bytes of `file` (at its start) and leaves the file at
// the first byte of the text: behind a mark, or back at the start.
ExportForm probe_export_form(std::FILE* file, std::uint64_t size);

// The file's size in bytes, the file left at its start; false when unknown.
bool file_size(std::FILE* file, std::uint64_t& size);

// Writes a zero into each page of the `size` bytes at `buffer`, which a
// read is about to fill. On virtual machines that map a page for user code
// apart from the kernel, the first look at a page the kernel filled costs
// about what reading it cost; a page the program touched first is filled
// and then scanned without that toll.
void touch_pages(char* buffer, std::size_t size);

// The messages of the readers about the file at `path`; each gives 0.
int report_cant_open(const char* path);
int report_read_error(const char* path);
int report_too_large(const char* path);
int report_no_memory(const char* path);
int report_odd_utf16(const char* path);
int report_wrong_header(const char* path);
int report_unspellable_header(const char* path);

// Where 8-bit text of `count` bytes is read into a buffer of units with room
// for at least `count`: at the start of a buffer of bytes, in the upper half
// of one of 16-bit units, which a decoder then fills from the start: no
// byte gives more than one unit, so the units written never reach the bytes
// still to be read.
template <typename Unit>
char* text_bytes_at(Unit* units, std::size_t count) {
    return reinterpret_cast<char*>(units) + (sizeof(Unit) - 1) * count;
}

// ---- header ------------------------------------------------------------------
// The text is terminated, and the comparisons stop at the terminator, which
// no marker holds, so nothing is read past it.

template <typename Unit>
bool skip_prefix(const Unit*& cursor, std::string_view prefix) {
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (cursor[i] != static_cast<Unit>(prefix[i])) return false;
    cursor += prefix.size();
    return true;
}

// The name runs to the first '.', which must come within MAX_EXPORT_NAME + 1
// units; the cursor is left on it.
template <typename Unit>
bool take_entry_name(const Unit*& cursor, std::basic_string<Unit>& name) {
    for (std::size_t length = 0; length <= MAX_EXPORT_NAME; ++length) {
        const Unit c = cursor[length];
        if (c == Unit('\0')) return false;
        if (c == Unit('.')) {
            name.assign(cursor, length);
            cursor += length;
            return true;
        }
    }
    return false;
}

// A letter of ENTRY_TYPE_LETTERS; a unit beyond ASCII is none, whatever its
// low byte.
template <typename Unit>
bool take_type_letter(const Unit*& cursor, std::int32_t& type) {
    const auto letter = static_cast<std::make_unsigned_t<Unit>>(*cursor);
    if (letter == 0 || letter > 0x7F) return false;
    const std::size_t code = ENTRY_TYPE_LETTERS.find(static_cast<char>(letter));
    if (code == std::string_view::npos) return false;
    type = static_cast<std::int32_t>(code);
    ++cursor;
    return true;
}

template <typename Unit>
void skip_blanks(const Unit*& cursor) {
    while (*cursor == Unit(' ') || *cursor == Unit('\t')) ++cursor;
}

// The comment runs to the first CR, LF or the end of the text, and must end
// in CR LF within MAX_EXPORT_COMMENTS units.
template <typename Unit>
bool take_comments(const Unit*& cursor, std::basic_string<Unit>& comments) {
    std::size_t length = 0;
    while (length < MAX_EXPORT_COMMENTS && cursor[length] != Unit('\0') &&
           cursor[length] != Unit('\r') && cursor[length] != Unit('\n'))
        ++length;
    comments.assign(cursor, length);
    cursor += length;
    return skip_prefix(cursor, "\r\n");
}

// The header line and the comment line at the start of the terminated
// `text`, as the export writes them: fills `name`, `comments` and `type` and
// gives the first unit of the entry text, or null when the header is wrong.
template <typename Unit>
Unit* parse_header_lines(Unit* text, std::basic_string<Unit>& name,
                         std::basic_string<Unit>& comments, std::int32_t& type) {
    const Unit* cursor = text;
    if (!skip_prefix(cursor, EXPORT_HEADER)) return nullptr;
    if (!take_entry_name(cursor, name)) return nullptr;
    if (!skip_prefix(cursor, ".sr")) return nullptr;
    if (!take_type_letter(cursor, type)) return nullptr;
    skip_blanks(cursor);
    if (!skip_prefix(cursor, "\r\n")) return nullptr;
    comments.clear();
    if (skip_prefix(cursor, EXPORT_COMMENTS) && !take_comments(cursor, comments)) return nullptr;
    return text + (cursor - text);
}

// ---- loading -------------------------------------------------------------------

// 8-bit text of `count` bytes, from the file's position on: read into the
// width's buffer with room for a CR before each byte when `line_ends` is
// ANY, then moved up in place, a CR put before each LF that has none. Pages
// of the room that no CR needs are never touched. `size` is the file's.
template <typename Width>
int load_8bit_text(std::FILE* file, const char* path, std::size_t count, std::uint64_t size,
                   ExportForm form, LineEnds line_ends, Width& width) {
    const bool any = line_ends == LineEnds::ANY;
    typename Width::Unit* units = width.allocate(any ? 2 * count : count);
    if (units == nullptr) return report_no_memory(path);
    char* read = text_bytes_at(units, count);
    touch_pages(read, count);
    if (std::fread(read, 1, count, file) != count) return report_read_error(path);
    std::size_t length = count;
    char* bytes = read;
    if (any) {
        const std::size_t lone = count_lone_line_feeds(std::string_view(read, count));
        if (width.too_large(size + lone, count + lone)) return report_too_large(path);
        length = count + lone;
        bytes = text_bytes_at(units, length);
        move_up_completing_line_ends(std::string_view(read, count), lone, bytes);
    }
    bytes[length] = '\0';
    return width.decode_8bit(std::string_view(bytes, length), form, path);
}

// The file read whole, its line ends made CR LF, then decoded from memory as
// load_export_text decodes it from the file. Kept for the one form whose kind
// depends on the line ends: a file behind FF FE of an odd size, which CRs
// may make UTF-16.
template <typename Width>
int load_through_crlf_copy(std::FILE* file, const char* path, Width& width) {
    std::uint64_t size = 0;
    if (!file_size(file, size)) return report_read_error(path);
    if (size > MAX_TEXT_LENGTH) return report_too_large(path);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return report_read_error(path);
    bytes = with_crlf_line_ends(bytes);
    ExportForm form = export_form(std::string_view(bytes).substr(0, 2), bytes.size());
    if (form == ExportForm::ODD_UTF16 && Width::ODD_UTF16_IS_8BIT) form = ExportForm::PLAIN;
    if (width.too_large(bytes.size(), text_units(form, bytes.size())))
        return report_too_large(path);
    if (form == ExportForm::ODD_UTF16) return report_odd_utf16(path);
    const std::string_view text = std::string_view(bytes).substr(mark_length(form));
    if (form == ExportForm::UTF16) return width.decode_utf16(text, path);
    typename Width::Unit* units = width.allocate(text.size());
    if (units == nullptr) return report_no_memory(path);
    char* place = text_bytes_at(units, text.size());
    std::memcpy(place, text.data(), text.size());
    place[text.size()] = '\0';
    return width.decode_8bit(std::string_view(place, text.size()), form, path);
}

// Loads and decodes the open `file` into the width's buffer, reading its
// line ends as `line_ends` says; 1, or 0 after reporting why.
template <typename Width>
int load_export_text(std::FILE* file, const char* path, LineEnds line_ends, Width& width) {
    std::uint64_t size = 0;
    if (!file_size(file, size)) return report_read_error(path);
    const bool any = line_ends == LineEnds::ANY;
    if (any && size > MAX_TEXT_LENGTH) return report_too_large(path);
    ExportForm form = probe_export_form(file, size);
    if (form == ExportForm::ODD_UTF16) {
        if (any) return load_through_crlf_copy(file, path, width);
        if (Width::ODD_UTF16_IS_8BIT) form = ExportForm::PLAIN;
    }
    const std::uint64_t count = text_units(form, size);
    if (width.too_large(size, count)) return report_too_large(path);
    if (form == ExportForm::ODD_UTF16) return report_odd_utf16(path);
    if (form == ExportForm::UTF16)
        return width.load_utf16(file, path, static_cast<std::size_t>(count), size, line_ends);
    return load_8bit_text(file, path, static_cast<std::size_t>(count), size, form, line_ends,
                          width);
}

// Reads the export file `opened` (null when it could not be opened) into
// the width's document; `path` names it in messages. 1, or 0 after
// reporting why.
template <typename Width>
int read_export_text(std::FILE* opened, const char* path, LineEnds line_ends, Width& width) {
    FilePtr file(opened);
    if (!file) return report_cant_open(path);
    if (!load_export_text(file.get(), path, line_ends, width)) return 0;
    file.reset();
    const int parsed = width.parse_header();
    if (parsed == 0) return report_wrong_header(path);
    if (parsed < 0) return report_unspellable_header(path);
    return 1;
}
