#include "source/line_ends.h"

#include <cstring>
#include <vector>

#include "base/messages.h"
#include "platform/platform.h"

namespace {

bool is_utf16(std::string_view bytes) {
    return bytes.size() % 2 == 0 && bytes.substr(0, 2) == "\xFF\xFE";
}

// The unit of `size` bytes at `at` (little-endian when 2), or -1 past the end.
int unit_at(std::string_view bytes, std::size_t at, std::size_t size) {
    if (at + size > bytes.size()) return -1;
    if (size == 1) return static_cast<unsigned char>(bytes[at]);
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// Calls `lone` with the offset of every LF unit that no CR precedes.
template <typename Visitor>
void visit_lone_line_feeds(std::string_view bytes, Visitor lone) {
    const std::size_t size = is_utf16(bytes) ? 2 : 1;
    for (std::size_t at = size == 2 ? 2 : 0; at + size <= bytes.size(); at += size) {
        if (unit_at(bytes, at, size) != '\n') continue;
        if (at >= size && unit_at(bytes, at - size, size) == '\r') continue;
        lone(at, size);
    }
}

// The first LF unit of text[from, end), or `end`. The C library's byte
// search finds the LF byte; a unit of two bytes is an LF when the unit that
// byte belongs to is one.
std::size_t find_line_feed(std::string_view text, std::size_t from) {
    const void* found = std::memchr(text.data() + from, '\n', text.size() - from);
    return found == nullptr
               ? text.size()
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

std::size_t find_line_feed(std::u16string_view text, std::size_t from) {
    const char* bytes = reinterpret_cast<const char*>(text.data());
    const std::size_t byte_count = text.size() * sizeof(char16_t);
    std::size_t at = from * sizeof(char16_t);
    while (at < byte_count) {
        const void* found = std::memchr(bytes + at, '\n', byte_count - at);
        if (found == nullptr) break;
        const std::size_t unit =
            static_cast<std::size_t>(static_cast<const char*>(found) - bytes) / sizeof(char16_t);
        if (text[unit] == u'\n') return unit;
        at = (unit + 1) * sizeof(char16_t);
    }
    return text.size();
}

// Calls `lone` with the offset of every LF of text[from, end) that no CR
// precedes, the unit before the text counting as no CR.
template <typename Char, typename Visitor>
void visit_lone_line_feeds_in(std::basic_string_view<Char> text, std::size_t from, std::size_t end,
                              Visitor lone) {
    const std::basic_string_view<Char> part = text.substr(0, end);
    for (std::size_t at = find_line_feed(part, from); at < end; at = find_line_feed(part, at + 1))
        if (at == 0 || text[at - 1] != Char('\r')) lone(at);
}

template <typename Char>
std::size_t count_lone(std::basic_string_view<Char> text) {
    std::size_t count = 0;
    visit_lone_line_feeds_in(text, 0, text.size(), [&](std::size_t) { ++count; });
    return count;
}

// The text is taken in blocks from its end; the lone LFs of a block are
// noted before any of it moves, and what moves lands at or above where it
// stood, so the units still to be looked at are untouched.
template <typename Char>
void move_up(std::basic_string_view<Char> text, std::size_t lone, Char* to) {
    constexpr std::size_t BLOCK = 64 * 1024;
    std::vector<std::size_t> found;
    const Char* from = text.data();
    std::size_t moved_from = text.size();  // text[moved_from, size) is in place
    std::size_t block_end = text.size();
    while (lone > 0 && block_end > 0) {
        const std::size_t block_start = block_end > BLOCK ? block_end - BLOCK : 0;
        found.clear();
        visit_lone_line_feeds_in(text, block_start, block_end,
                                 [&](std::size_t at) { found.push_back(at); });
        for (auto at = found.rbegin(); at != found.rend(); ++at) {
            std::memmove(to + *at + lone, from + *at, (moved_from - *at) * sizeof(Char));
            to[*at + lone - 1] = Char('\r');
            --lone;
            moved_from = *at;
        }
        block_end = block_start;
    }
    if (to != from) std::memmove(to, from, moved_from * sizeof(Char));
}

}  // namespace

std::size_t count_lone_line_feeds(std::string_view text) { return count_lone(text); }
std::size_t count_lone_line_feeds(std::u16string_view text) { return count_lone(text); }

void move_up_completing_line_ends(std::string_view text, std::size_t lone, char* to) {
    move_up(text, lone, to);
}

void move_up_completing_line_ends(std::u16string_view text, std::size_t lone, char16_t* to) {
    move_up(text, lone, to);
}

LineEnds import_line_ends(const Settings& settings) {
    const int chosen = setting_choice(settings, Setting::IMPORT_LINE_ENDS);
    return chosen == static_cast<int>(LineEnds::ANY) ? LineEnds::ANY : LineEnds::CRLF;
}

bool line_ends_accepted(const Settings& settings) {
    return setting_accepted(settings, Setting::IMPORT_LINE_ENDS);
}

std::string with_crlf_line_ends(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    std::size_t copied = 0;
    visit_lone_line_feeds(bytes, [&](std::size_t at, std::size_t size) {
        out.append(bytes.substr(copied, at - copied));
        out += '\r';
        if (size == 2) out += '\0';
        copied = at;
    });
    out.append(bytes.substr(copied));
    return out;
}

std::size_t first_lone_line_feed_line(std::string_view bytes) {
    std::size_t first = std::string_view::npos;
    std::size_t unit = 1;
    visit_lone_line_feeds(bytes, [&](std::size_t at, std::size_t size) {
        if (first == std::string_view::npos) first = at;
        unit = size;
    });
    if (first == std::string_view::npos) return 0;
    std::size_t line = 1;
    for (std::size_t at = unit == 2 ? 2 : 0; at < first; at += unit)
        if (unit_at(bytes, at, unit) == '\n') ++line;
    return line;
}
