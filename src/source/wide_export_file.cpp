#include "source/wide_export_file.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "base/messages.h"
#include "orca/calls.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "source/export_file.h"
#include "source/export_reader.h"
#include "source/import_encoding.h"
#include "source/line_ends.h"

// The decoded units are handed to the library as the bytes of `text`, which
// must then be UTF-16LE as they stand.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr char16_t BYTE_ORDER_MARK = 0xFEFF;

bool starts_with(std::string_view bytes, std::string_view mark) {
    return bytes.substr(0, mark.size()) == mark;
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool is_surrogate(char16_t unit) { return (unit & 0xF800) == 0xD800; }

// Past a file's first character U+FEFF is a character of an export file's
// text: the IDE writes one into DataWindow templates and project settings,
// and the library keeps it as any other. List files and scripts hold none,
// so there it is taken for a misplaced mark.
enum class InnerMarks { REFUSED, KEPT };

// A unit that check_units must look at in its context.
bool is_suspect(char16_t unit, InnerMarks marks) {
    return is_surrogate(unit) || (marks == InnerMarks::REFUSED && unit == BYTE_ORDER_MARK);
}

// The first unit at or behind `from` that is_suspect, or the size. Blocks
// of units are looked at without a branch per unit, which the compiler
// turns into vector code: a text of UTF-16 is checked whole. Where marks
// are kept the mark compared with is a surrogate, which is suspect anyway.
std::size_t next_suspect(std::u16string_view units, std::size_t from, InnerMarks marks) {
    constexpr std::size_t BLOCK = 64;
    const char16_t mark = marks == InnerMarks::REFUSED ? BYTE_ORDER_MARK : char16_t{0xD800};
    while (from + BLOCK <= units.size()) {
        unsigned found = 0;
        for (std::size_t i = 0; i < BLOCK; ++i) {
            const char16_t unit = units[from + i];
            found |= static_cast<unsigned>((unit & 0xF800) == 0xD800) |
                     static_cast<unsigned>(unit == mark);
        }
        if (found != 0) break;
        from += BLOCK;
    }
    while (from < units.size() && !is_suspect(units[from], marks)) ++from;
    return from;
}

// Notes why and where decoding stopped; false, for the caller to give.
bool record_fault(WideTextError& error, WideTextFault fault, std::size_t line) {
    error.fault = fault;
    error.line = line;
    return false;
}

// The first unpaired surrogate of `units`, or a mark where `marks` refuses
// it, as an error; true when there is none.
bool check_units(std::u16string_view units, InnerMarks marks, WideTextError& error) {
    for (std::size_t at = next_suspect(units, 0, marks); at < units.size();
         at = next_suspect(units, at + 1, marks)) {
        const char16_t unit = units[at];
        if (unit == BYTE_ORDER_MARK)
            return record_fault(error, WideTextFault::INNER_BYTE_ORDER_MARK, line_at(units, at));
        if (is_high_surrogate(unit) && at + 1 < units.size() && is_low_surrogate(units[at + 1]))
            ++at;
        else
            return record_fault(error, WideTextFault::UNPAIRED_SURROGATE, line_at(units, at));
    }
    return true;
}

// Where decoding writes: room for `capacity` units and a terminator. An
// 8-bit file is read into the upper half of the same buffer and decoded
// downwards in place: no byte gives more than one unit, so the units
// written never reach the bytes still to be read.
struct UnitBuffer {
    std::unique_ptr<char16_t[]> units;
    char16_t* out = nullptr;
    bool suspect = false;  // a surrogate was written: the pairs need the full check

    bool allocate(std::size_t capacity) {
        units.reset(new (std::nothrow) char16_t[capacity + 1]);
        out = units.get();
        return units != nullptr;
    }
    std::size_t size() const { return static_cast<std::size_t>(out - units.get()); }
    void append(std::u16string_view piece) {
        for (char16_t unit : piece) suspect = suspect || is_surrogate(unit);
        std::memcpy(out, piece.data(), piece.size() * sizeof(char16_t));
        out += piece.size();
    }
};

// ASCII is the same in UTF-8 and in every 8-bit form: its bytes become
// units directly. False at the first byte beyond it, with `done` bytes done.
bool widen_ascii(std::string_view bytes, char16_t* out, std::size_t& done) {
    for (done = 0; done < bytes.size(); ++done) {
        const auto byte = static_cast<unsigned char>(bytes[done]);
        if (byte >= 0x80) return false;
        out[done] = byte;
    }
    return true;
}

// The line of a fault `bad_at` bytes into `pending`, the bytes not decoded
// yet; those before it have been overwritten by their units.
std::size_t fault_line(const UnitBuffer& buffer, std::string_view pending, std::size_t bad_at) {
    const std::u16string_view done(buffer.units.get(), buffer.size());
    return line_at(done, done.size()) + line_at(pending, bad_at) - 1;
}

// Only the stretches beyond ASCII go through the converter: no ASCII byte is
// ever part of a longer UTF-8 sequence, so cutting there is safe.
bool decode_utf8(std::string_view bytes, UnitBuffer& buffer, WideTextError& error) {
    std::u16string piece;
    while (!bytes.empty()) {
        std::size_t done = 0;
        const bool all_ascii = widen_ascii(bytes, buffer.out, done);
        buffer.out += done;
        if (all_ascii) return true;
        bytes.remove_prefix(done);
        std::size_t end = 1;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x80) ++end;
        std::size_t bad_at = 0;
        if (!utf8_to_utf16(bytes.substr(0, end), piece, bad_at))
            return record_fault(error, WideTextFault::BAD_UTF8,
                                fault_line(buffer, bytes, bad_at));
        buffer.append(piece);
        bytes.remove_prefix(end);
    }
    return true;
}

// A stretch of 8-bit text between runs. The ASCII before its first other
// byte is taken as it is; the rest is converted whole, as the trail bytes of
// a multi-byte code page may look like ASCII.
bool decode_plain(std::string_view plain, UnitBuffer& buffer, std::u16string& piece,
                  WideTextError& error) {
    std::size_t done = 0;
    const bool all_ascii = widen_ascii(plain, buffer.out, done);
    buffer.out += done;
    if (all_ascii) return true;
    plain.remove_prefix(done);
    std::size_t bad_at = 0;
    if (!platform::system_to_utf16(plain, piece, bad_at))
        return record_fault(error, WideTextFault::BAD_SYSTEM_TEXT,
                            fault_line(buffer, plain, bad_at));
    buffer.append(piece);
    return true;
}

// 8-bit text in the system's form with hexadecimal runs, terminated. As in
// the 8-bit reader the text ends at its first NUL byte, and decoded units
// are never searched again. Under TARVIK_IMPORT_ENCODING=utf8 the text
// between the runs is UTF-8 instead.
bool decode_system_text(const char* text, UnitBuffer& buffer, WideTextError& error,
                        ImportEncoding encoding) {
    std::u16string piece;
    const char* read = text;
    for (;;) {
        const char* run = find_hex_run(read);
        std::string_view plain(read, run != nullptr ? static_cast<std::size_t>(run - read)
                                                    : std::strlen(read));
        if (!(encoding == ImportEncoding::UTF8 ? decode_utf8(plain, buffer, error)
                                               : decode_plain(plain, buffer, piece, error)))
            return false;
        if (run == nullptr) return true;
        char16_t* decoded = buffer.out;
        read = decode_hex_run_units(run, buffer.out);
        if (read == nullptr) {
            buffer.out = decoded;  // the line is where the run begins
            return record_fault(error, WideTextFault::BAD_HEX_RUN, fault_line(buffer, {}, 0));
        }
        for (; decoded != buffer.out; ++decoded)
            buffer.suspect = buffer.suspect || is_surrogate(*decoded);
    }
}

// The units of 8-bit text of `form` (HA or PLAIN), behind its mark; `bytes`
// are in the buffer's upper half, terminated. Behind "HA" the text is the
// system's even where it starts with the UTF-8 mark.
bool decode_8bit_forms(std::string_view bytes, ExportForm form, UnitBuffer& buffer,
                       WideTextError& error, ImportEncoding encoding) {
    if (form == ExportForm::PLAIN && starts_with(bytes, "\xEF\xBB\xBF"))
        return decode_utf8(bytes.substr(3), buffer, error);
    return decode_system_text(bytes.data(), buffer, error, encoding);
}

// The checks the decoders could not make piecewise.
bool finish_units(UnitBuffer& buffer, WideTextError& error) {
    *buffer.out = u'\0';
    if (!buffer.suspect) return true;
    return check_units(std::u16string_view(buffer.units.get(), buffer.size()), InnerMarks::KEPT,
                       error);
}

// UTF-16LE `bytes` behind the mark, as units of a buffer with room for them,
// to be checked whole.
void take_utf16(std::string_view bytes, UnitBuffer& buffer) {
    std::memcpy(buffer.units.get(), bytes.data(), bytes.size());
    buffer.out += bytes.size() / 2;
    buffer.suspect = true;
}

// ---- header ----------------------------------------------------------------

// The marker's first unit, or null. The text ends at its first NUL unit,
// so a marker behind one does not count; it is looked for with the known
// size and the NUL only when a marker was found.
char16_t* find_binary_marker(char16_t* text, std::size_t size) {
    static const std::u16string marker(BINARY_SECTION_MARKER,
                                       BINARY_SECTION_MARKER + std::strlen(BINARY_SECTION_MARKER));
    const std::u16string_view view(text, size);
    const std::size_t at = view.find(marker);
    if (at == std::u16string_view::npos) return nullptr;
    if (view.substr(0, at).find(u'\0') != std::u16string_view::npos) return nullptr;
    return text + at;
}

// The name and the comment are kept as UTF-8 whatever the system's code
// page, so that every character reaches the library.
bool to_utf8(const std::u16string& units, std::string& out) {
    std::size_t bad_at = 0;
    return utf16_to_utf8(units, out, bad_at);
}

// ---- the wide width ------------------------------------------------------------

void take_units(WideExportDocument& document, UnitBuffer& buffer) {
    document.size = buffer.size();
    document.text = std::move(buffer.units);
}

// What the shared loader (export_reader.h) needs of the wide edition's
// reader: every text becomes 16-bit units, UTF-16 as it stands, 8-bit text
// widened by its encoding with each hexadecimal run standing for whole units.
struct WideReading {
    using Unit = char16_t;
    static constexpr bool ODD_UTF16_IS_8BIT = false;

    WideExportDocument& document;
    ImportEncoding encoding;
    UnitBuffer buffer;

    char16_t* allocate(std::size_t count) {
        return buffer.allocate(count) ? buffer.units.get() : nullptr;
    }

    // The library takes a text's length in bytes; the file's bytes, with CRs
    // completed, stand for it.
    static bool too_large(std::uint64_t file_bytes, std::uint64_t) {
        return file_bytes > MAX_TEXT_LENGTH;
    }

    // The checks the decoders could not make piecewise; 0 after reporting.
    int finish(const char* path) {
        WideTextError error;
        if (finish_units(buffer, error)) return 1;
        report_wide_text_error(path, error);
        return 0;
    }

    int decode_8bit(std::string_view bytes, ExportForm form, const char* path) {
        WideTextError error;
        if (!decode_8bit_forms(bytes, form, buffer, error, encoding)) {
            report_wide_text_error(path, error);
            return 0;
        }
        return finish(path);
    }

    int decode_utf16(std::string_view bytes, const char* path) {
        if (allocate(bytes.size() / 2) == nullptr) return report_no_memory(path);
        take_utf16(bytes, buffer);
        return finish(path);
    }

    // UTF-16LE is read straight into the units, the one copy of the text, and
    // checked whole. With any line ends there is room for a CR before each
    // unit, and the units are moved up in place, a CR put before each LF unit
    // that has none.
    int load_utf16(std::FILE* file, const char* path, std::size_t count, std::uint64_t size,
                   LineEnds line_ends) {
        if (line_ends == LineEnds::CRLF) {
            if (!buffer.allocate(count) || std::fread(buffer.units.get(), 2, count, file) != count)
                return report_read_error(path);
            buffer.out += count;
            buffer.suspect = true;
            return finish(path);
        }
        if (allocate(2 * count) == nullptr) return report_no_memory(path);
        touch_pages(reinterpret_cast<char*>(buffer.units.get()), 2 * count);
        if (std::fread(buffer.units.get(), 2, count, file) != count) return report_read_error(path);
        const std::u16string_view units(buffer.units.get(), count);
        const std::size_t lone = count_lone_line_feeds(units);
        if (too_large(size + 2 * lone, count + lone)) return report_too_large(path);
        move_up_completing_line_ends(units, lone, buffer.units.get());
        buffer.out += count + lone;
        buffer.suspect = true;
        return finish(path);
    }

    int parse_header() {
        take_units(document, buffer);
        return parse_wide_export_header(document);
    }
};

// The file opened for `document`, or null after a failed open; `shown` is
// its path as messages name it.
int read_opened(std::FILE* opened, const std::string& shown, WideExportDocument& document,
                LineEnds line_ends, ImportEncoding encoding) {
    document.entry_type = -1;
    WideReading reading{document, encoding, {}};
    return read_export_text(opened, shown.c_str(), line_ends, reading);
}

}  // namespace

bool check_wide_units(std::u16string_view units, WideTextError& error) {
    return check_units(units, InnerMarks::REFUSED, error);
}

bool decode_wide_export_bytes(std::string_view bytes, std::u16string& units, WideTextError& error,
                              ImportEncoding encoding) {
    error = {};
    UnitBuffer buffer;
    const ExportForm form = export_form(bytes.substr(0, 2), bytes.size());
    if (form == ExportForm::ODD_UTF16) return record_fault(error, WideTextFault::ODD_UTF16_SIZE, 0);
    const std::string_view text = bytes.substr(mark_length(form));
    if (form == ExportForm::UTF16) {
        if (!buffer.allocate(text.size() / 2))
            return record_fault(error, WideTextFault::NO_MEMORY, 0);
        take_utf16(text, buffer);
    } else {
        if (!buffer.allocate(text.size())) return record_fault(error, WideTextFault::NO_MEMORY, 0);
        char* upper = text_bytes_at(buffer.units.get(), text.size());
        std::memcpy(upper, text.data(), text.size());
        upper[text.size()] = '\0';
        if (!decode_8bit_forms(std::string_view(upper, text.size()), form, buffer, error, encoding))
            return false;
    }
    if (!finish_units(buffer, error)) return false;
    units.assign(buffer.units.get(), buffer.size());
    return true;
}

void set_wide_text(WideExportDocument& document, std::u16string_view units) {
    document.text.reset(new char16_t[units.size() + 1]);
    std::memcpy(document.text.get(), units.data(), units.size() * sizeof(char16_t));
    document.text[units.size()] = u'\0';
    document.size = units.size();
}

int parse_wide_export_header(WideExportDocument& document) {
    char16_t* text = document.text.get();
    std::u16string name;
    std::u16string comments;
    char16_t* entry_text = parse_header_lines(text, name, comments, document.entry_type);
    if (entry_text == nullptr) return 0;
    if (!to_utf8(name, document.entry_name) || !to_utf8(comments, document.comments)) return -1;
    document.entry_text = entry_text;
    document.binary_section =
        find_binary_marker(entry_text, document.size - static_cast<std::size_t>(entry_text - text));
    if (document.binary_section != nullptr) document.binary_section[-1] = u'\0';
    return 1;
}

void report_wide_text_error(const char* path, const WideTextError& error) {
    const auto line = static_cast<unsigned long>(error.line);
    switch (error.fault) {
        case WideTextFault::NONE: break;
        case WideTextFault::BAD_HEX_RUN:
            report_malformed_run(path, error.line);
            break;
        case WideTextFault::NO_MEMORY: report_no_memory(path); break;
        case WideTextFault::ODD_UTF16_SIZE: report_odd_utf16(path); break;
        case WideTextFault::BAD_UTF8: report_bad_utf8(path, error.line); break;
        case WideTextFault::BAD_SYSTEM_TEXT:
            fail("invalid 8-bit text in file \"%s\", line %lu\n", path, line);
            break;
        case WideTextFault::UNPAIRED_SURROGATE:
            fail("unpaired surrogate in file \"%s\", line %lu\n", path, line);
            break;
        case WideTextFault::INNER_BYTE_ORDER_MARK:
            fail("byte-order mark inside file \"%s\", line %lu\n", path, line);
            break;
        case WideTextFault::UNSPELLABLE: report_unspellable(path, error.line); break;
    }
}

int read_wide_export_file(const char* path, WideExportDocument& document) {
    return read_wide_export_file_with_line_ends(path, document, LineEnds::CRLF);
}

int read_wide_export_file_utf8(const char* path, WideExportDocument& document) {
    return read_wide_export_file_utf8_with_line_ends(path, document, LineEnds::CRLF);
}

int read_wide_export_file_with_line_ends(const char* path, WideExportDocument& document,
                                         LineEnds line_ends, ImportEncoding encoding) {
    return read_opened(platform::open_file(path, "rb"), path, document, line_ends, encoding);
}

int read_wide_export_file_utf8_with_line_ends(const char* path, WideExportDocument& document,
                                              LineEnds line_ends, ImportEncoding encoding) {
    return read_opened(platform::open_file_utf8(path, "rb"), readable_utf8(path), document,
                       line_ends, encoding);
}
