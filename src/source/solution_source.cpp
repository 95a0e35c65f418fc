/*
 * Turns the bytes of one header-less source file into the record that an import hands on, once for
 * the 8-bit edition and once for the wide one. Both readers run the same chain: name and type from
 * the path, line ends completed on the raw bytes, decoding, the comment line split off, the size
 * checked, and text and binary section joined in one block. The order matters, since the comment
 * is cut at a CR LF that the completion guarantees. Each step fills `error` and returns false to
 * stop the chain, and the document gets its contents only when all of them have passed.
 */
#include "source/solution_source.h"

#include <cstdint>
#include <cstring>

#include "entries/entry_types.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "source/import_encoding.h"
#include "source/line_ends.h"
#include "source/object_list.h"

namespace {

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";
constexpr std::string_view UTF16_MARK = "\xFF\xFE";

// The ORCA library takes a text's length in bytes as a signed 32-bit number.
constexpr std::uint64_t MAX_TEXT_BYTES = INT32_MAX;

// What the file name alone tells. `type` is the position of the extension's last letter in
// ENTRY_TYPE_LETTERS, and -1 until a name is accepted.
struct SourceName {
    std::string name;
    std::int32_t type = -1;
};

// Changes ASCII letters only, so the result does not depend on the locale.
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool take_source_name(std::string_view path, std::string_view shown, SourceName& source,
                      std::string& error) {
    // Either slash ends a directory, whatever the platform, and a path without one is a file name
    // as a whole.
    const std::size_t separator = path.find_last_of("/\\");
    const std::string_view file_name =
        separator == std::string_view::npos ? path : path.substr(separator + 1);
    if (!named_like_export_file(file_name))
        return refuse_file(error, shown, 0,
                           "not named like an export file (NAME.sr and the letter of an entry "
                           "type)");
    // The check above guarantees the four characters cut here, ".sr" and the letter. A file named
    // just ".srw" passes that check and leaves an empty name, hence the next test.
    const std::string_view name = file_name.substr(0, file_name.size() - 4);
    if (name.empty()) return refuse_file(error, shown, 0, "no entry name before the extension");
    if (name.size() > MAX_EXPORT_NAME)
        return refuse_file(
            error, shown, 0,
            "an entry name longer than " + std::to_string(MAX_EXPORT_NAME) + " characters");
    source.name.assign(name);
    // Export files are recognised in any letter case while `find` compares exactly, so the letter
    // is lowered first.
    source.type = static_cast<std::int32_t>(ENTRY_TYPE_LETTERS.find(lowered(file_name.back())));
    return true;
}

// The mark alone decides. UTF-16 without it is read as UTF-8, where the zero bytes of its ASCII
// characters are refused as NULs at the latest.
bool is_utf16(std::string_view bytes) { return bytes.starts_with(UTF16_MARK); }

// The bytes with their line ends completed, the mark left in place; false
// for UTF-16 of an odd size, whose units cannot be told.
bool completed_bytes(std::string_view bytes, std::string_view shown, std::string& completed,
                     std::string& error) {
    // The mark is two bytes itself, so the size of the whole file is odd exactly when that of the
    // text behind it is.
    if (is_utf16(bytes) && bytes.size() % 2 != 0)
        return refuse_file(error, shown, 0, "UTF-16 with an odd number of bytes");
    // Done before decoding, so that one pass serves both editions. Only CRs are added, so the
    // number of LFs before a fault stays that of the file.
    completed = with_crlf_line_ends(bytes);
    return true;
}

// The units behind the UTF-16 mark; an unpaired surrogate refused.
bool utf16_units(std::string_view completed, std::string_view shown, std::u16string& units,
                 std::string& error) {
    std::size_t bad_at = 0;
    // `completed` must begin with the mark, because two bytes are cut off unseen; both callers ask
    // is_utf16 first.
    utf16le_to_units(completed.substr(UTF16_MARK.size()), units, bad_at);
    const std::size_t unpaired = find_unpaired_surrogate(units);
    if (unpaired != std::u16string::npos)
        return refuse_file(error, shown, line_at(std::u16string_view(units), unpaired),
                           "an unpaired surrogate");
    return true;
}

// Takes off one mark at most; a second one right behind it stays as a character of the text.
std::string_view behind_utf8_mark(std::string_view bytes) {
    return bytes.starts_with(UTF8_MARK) ? bytes.substr(UTF8_MARK.size()) : bytes;
}

// `bad_at` counts from the start of `bytes`, so a caller must pass the same view it decoded, the
// mark already cut off.
bool refuse_bad_utf8(std::string_view bytes, std::size_t bad_at, std::string_view shown,
                     std::string& error) {
    return refuse_file(error, shown, line_at(bytes, bad_at), "not UTF-8");
}

// Takes a finished line number because its callers come by it differently: from an offset in
// UTF-16 units, or straight from the UTF-8 conversion.
bool refuse_unspellable(std::size_t line, std::string_view shown, std::string& error) {
    return refuse_file(error, shown, line, "a character the system's 8-bit form lacks");
}

// A NUL would end the text where the library reads it.
template <typename Char>
bool refuse_nul(std::basic_string_view<Char> text, std::string_view shown, std::string& error) {
    // The strings carry their length, so a NUL survives decoding and can still be found here. True
    // means that there is none.
    const std::size_t nul = text.find(Char(0));
    if (nul == std::basic_string_view<Char>::npos) return true;
    return refuse_file(error, shown, line_at(text, nul), "a NUL character");
}

// The text in the system's 8-bit form.
bool decode_8bit(std::string_view completed, std::string_view shown, std::string& text,
                 std::string& error) {
    // UTF-16 takes two steps, to units and then to the system's form, so a broken surrogate pair
    // and a character without an 8-bit spelling get separate messages.
    if (is_utf16(completed)) {
        std::u16string units;
        if (!utf16_units(completed, shown, units, error)) return false;
        std::size_t bad_at = 0;
        // `bad_at` is an index into `units`, not into the converted text, so the line is counted
        // over the units.
        if (!platform::utf16_to_system(units, text, bad_at))
            return refuse_unspellable(line_at(std::u16string_view(units), bad_at), shown, error);
    } else {
        const std::string_view utf8 = behind_utf8_mark(completed);
        std::size_t line = 0;
        switch (utf8_to_system_text(utf8, text, line)) {
            case Utf8TextFault::NONE: break;
            case Utf8TextFault::BAD_UTF8: return refuse_file(error, shown, line, "not UTF-8");
            case Utf8TextFault::UNSPELLABLE: return refuse_unspellable(line, shown, error);
        }
    }
    // Looks at the decoded text, which covers both branches with one test.
    return refuse_nul(std::string_view(text), shown, error);
}

// UTF-16 can hold every character, so unlike the 8-bit decoding this refuses only malformed input
// and NULs.
bool decode_wide(std::string_view completed, std::string_view shown, std::u16string& units,
                 std::string& error) {
    if (is_utf16(completed)) {
        if (!utf16_units(completed, shown, units, error)) return false;
    } else {
        const std::string_view utf8 = behind_utf8_mark(completed);
        std::size_t bad_at = 0;
        if (!utf8_to_utf16(utf8, units, bad_at)) return refuse_bad_utf8(utf8, bad_at, shown, error);
    }
    return refuse_nul(std::u16string_view(units), shown, error);
}

// Compares a text of either character width with an ASCII literal; a text shorter than the literal
// does not match.
template <typename Char>
bool starts_with_ascii(std::basic_string_view<Char> text, std::string_view ascii) {
    if (text.size() < ascii.size()) return false;
    for (std::size_t i = 0; i < ascii.size(); ++i)
        if (text[i] != static_cast<Char>(static_cast<unsigned char>(ascii[i]))) return false;
    return true;
}

// Splits a first line "//objectcomments TEXT" off `text` into `comment`.
// The mark counts only as a word of its own: followed by a blank, the line
// end or the end of the text.
template <typename Char>
bool split_comment(std::basic_string<Char>& text, std::basic_string<Char>& comment,
                   std::string_view shown, std::string& error) {
    // `view` looks into `text` itself, so the comment has to be copied out before the erase at the
    // end. For "//objectcomments Main", CR LF, "forward": the mark is 16 characters, `at` becomes
    // 17 and `end` 21, the comment is "Main", and 23 characters are erased, leaving "forward".
    const std::basic_string_view<Char> view(text);
    if (!starts_with_ascii(view, OBJECT_COMMENTS_MARK)) return true;
    std::size_t at = OBJECT_COMMENTS_MARK.size();
    // "//objectcommentsX", or a tab behind the mark, is ordinary text and stays. LF need not be
    // tested, since each one has a CR before it by now.
    if (at < view.size() && view[at] != Char(' ') && view[at] != Char('\r')) return true;
    // Only one blank separates; further ones belong to the comment.
    if (at < view.size() && view[at] == Char(' ')) ++at;
    std::size_t end = at;
    while (end < view.size() && view[end] != Char('\r') && view[end] != Char('\n')) ++end;
    // Counted in the edition's own characters: bytes of the 8-bit form, or UTF-16 units.
    if (end - at > MAX_EXPORT_COMMENTS)
        return refuse_file(
            error, shown, 1,
            "an object comment longer than " + std::to_string(MAX_EXPORT_COMMENTS) + " characters");
    const bool line_end = starts_with_ascii(view.substr(end), "\r\n");
    // The scan stopped before the end of the text but not at a CR LF, so it met a CR on its own.
    if (end < view.size() && !line_end)
        return refuse_file(error, shown, 1, "a carriage return inside the object comment");
    comment.assign(view.substr(at, end - at));
    // Without a line end the comment was the whole file, and the text becomes empty.
    text.erase(0, line_end ? end + 2 : end);
    return true;
}

// True means that the size fits. Callers pass bytes, not characters, so the wide reader doubles
// its count of units.
bool refuse_too_large(std::uint64_t bytes, std::string_view shown, std::string& error) {
    if (bytes <= MAX_TEXT_BYTES) return true;
    return refuse_file(error, shown, 0, "too large to import");
}

// `text`, and `section` behind it after a terminator, as the document's text.
template <typename Char>
std::unique_ptr<Char[]> joined_text(std::basic_string_view<Char> text,
                                    std::basic_string_view<Char> section, Char*& section_at) {
    // A text of 5 characters with a section of 3 takes 5 + 1 + 3 + 1 = 10, and the section starts
    // at 6. Without a section only the text and its terminator are allotted.
    const std::size_t size = text.size() + 1 + (section.empty() ? 0 : section.size() + 1);
    std::unique_ptr<Char[]> joined(new Char[size]);
    std::memcpy(joined.get(), text.data(), text.size() * sizeof(Char));
    joined[text.size()] = Char(0);
    // Null tells that there is no section. Otherwise the pointer leads into the joined block,
    // lives as long as that block and must not be freed by itself.
    section_at = nullptr;
    if (!section.empty()) {
        section_at = joined.get() + text.size() + 1;
        std::memcpy(section_at, section.data(), section.size() * sizeof(Char));
        section_at[section.size()] = Char(0);
    }
    return joined;
}

}  // namespace

bool read_solution_source(std::string_view path, std::string_view bytes, std::string_view shown,
                          std::string_view binary_section, ExportDocument& document,
                          std::string& error) {
    // Cleared first, so a refused file leaves an empty document and not the previous one's
    // contents.
    document = {};
    SourceName source;
    std::string completed;
    std::string text;
    std::string comment;
    // The first refusal ends the chain and is the one reported. The size is taken after the split,
    // so the comment line does not count towards it.
    if (!take_source_name(path, shown, source, error) ||
        !completed_bytes(bytes, shown, completed, error) ||
        !decode_8bit(completed, shown, text, error) ||
        !split_comment(text, comment, shown, error) ||
        !refuse_too_large(text.size() + binary_section.size(), shown, error))
        return false;
    document.text = joined_text(std::string_view(text), binary_section, document.binary_section);
    // There are no header lines to skip, so the entry's text starts where the block does.
    document.entry_text = document.text.get();
    document.entry_name = std::move(source.name);
    document.comments = std::move(comment);
    document.entry_type = source.type;
    return true;
}

bool read_wide_solution_source(std::string_view path, std::string_view bytes,
                               std::string_view shown, std::string_view binary_section,
                               WideExportDocument& document, std::string& error) {
    document = {};
    SourceName source;
    std::string completed;
    std::u16string units;
    std::u16string comment;
    std::u16string section;
    std::size_t bad_at = 0;
    if (!take_source_name(path, shown, source, error)) return false;
    // Converted only to prove the name is UTF-8; the document keeps the UTF-8 spelling and the
    // units are dropped.
    std::u16string name_units;
    if (!utf8_to_utf16(source.name, name_units, bad_at))
        return refuse_file(error, shown, 0, "a file name that is not UTF-8");
    if (!utf8_to_utf16(binary_section, section, bad_at))
        return refuse_file(error, shown, 0, "a binary section that is not UTF-8");
    // The sum is formed in 64 bits before it is doubled to bytes, so it cannot wrap where
    // std::size_t has 32.
    if (!completed_bytes(bytes, shown, completed, error) ||
        !decode_wide(completed, shown, units, error) ||
        !split_comment(units, comment, shown, error) ||
        !refuse_too_large(2 * (std::uint64_t{units.size()} + section.size()), shown, error))
        return false;
    // The comment is cut out next to ASCII characters, so no surrogate pair is split.
    std::string comment_utf8;
    utf16_to_utf8(comment, comment_utf8, bad_at);  // checked whole with the text
    document.text = joined_text(std::u16string_view(units), std::u16string_view(section),
                                document.binary_section);
    // In units, with the terminator between text and section but without the last one: 5 and 3
    // units give 9.
    document.size = units.size() + (section.empty() ? 0 : section.size() + 1);
    document.entry_text = document.text.get();
    document.entry_name = std::move(source.name);
    document.comments = std::move(comment_utf8);
    document.entry_type = source.type;
    return true;
}

// The path serves as the source of the entry's name and as the name in messages. When the file
// cannot be read, `document` is left as it was.
bool read_solution_source_file(const char* path, PathSpelling spelling,
                               std::string_view binary_section, ExportDocument& document,
                               std::string& error) {
    std::string bytes;
    return read_whole_file(path, spelling, bytes, error) &&
           read_solution_source(path, bytes, path, binary_section, document, error);
}

// `spelling` matters only for opening the file; the reader behind it takes the path as UTF-8 in
// any case.
bool read_wide_solution_source_file(const char* path, PathSpelling spelling,
                                    std::string_view binary_section, WideExportDocument& document,
                                    std::string& error) {
    std::string bytes;
    return read_whole_file(path, spelling, bytes, error) &&
           read_wide_solution_source(path, bytes, path, binary_section, document, error);
}
