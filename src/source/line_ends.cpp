#include "source/line_ends.h"

#include "engine/choice.h"
#include "engine/messages.h"
#include "platform/platform.h"

namespace {

// The words of TARVIK_IMPORT_LINE_ENDS, in the order of LineEnds.
constexpr const char* LINE_ENDS_WORDS[] = {"crlf", "any"};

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

}  // namespace

LineEnds import_line_ends() {
    std::string value;
    const int chosen = variable_choice(LINE_ENDS_VARIABLE, LINE_ENDS_WORDS, value);
    return chosen == static_cast<int>(LineEnds::ANY) ? LineEnds::ANY : LineEnds::CRLF;
}

bool line_ends_accepted() {
    return accepted_choice(LINE_ENDS_VARIABLE, LINE_ENDS_WORDS) >= 0;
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
