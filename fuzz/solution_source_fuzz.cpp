// Reads arbitrary bytes as a header-less source in both editions: the
// readers must end without reading outside the bytes, and a document they
// give must be what an import takes: a known type, a text without a NUL
// inside, every LF behind a CR, a comment of one line within its limit,
// and the binary section where it was put.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "source/solution_source.h"

using fuzz::require;

namespace {

constexpr std::string_view SECTION = "Start of PowerBuilder Binary Data Section\r\n";

template <typename Char>
void check_line_ends(const Char* text) {
    for (std::size_t at = 0; text[at] != Char(0); ++at)
        if (text[at] == Char('\n')) require(at > 0 && text[at - 1] == Char('\r'));
}

void check_comment(const std::string& comments) {
    require(comments.find_first_of("\r\n") == std::string::npos);
    require(comments.find('\0') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The last byte picks the file name's type letter (or a letter of no
    // type) and whether a binary section goes with it; the bytes are the
    // file, so real sources serve as seeds as they are.
    if (size == 0) return 0;
    static constexpr std::string_view LETTERS = "adfmqsuwpjxZ";
    const std::uint8_t pick = data[size - 1];
    const std::string path = std::string("lib.pbl\\u_x.sr") + LETTERS[pick % LETTERS.size()];
    const std::string_view section = pick & 0x80 ? SECTION : std::string_view();
    const std::string_view bytes = fuzz::bytes_of(data, size);
    std::string error;

    ExportDocument narrow;
    if (read_solution_source(path, bytes, "f", section, narrow, error)) {
        require(narrow.entry_type >= 0 && narrow.entry_type <= 10 && narrow.entry_name == "u_x");
        require(narrow.entry_text == narrow.text.get());
        check_line_ends(narrow.entry_text);
        check_comment(narrow.comments);
        require(narrow.comments.size() <= MAX_EXPORT_COMMENTS);
        require((narrow.binary_section != nullptr) == !section.empty());
        if (narrow.binary_section != nullptr) {
            require(narrow.binary_section ==
                    narrow.entry_text + std::strlen(narrow.entry_text) + 1);
            require(section == narrow.binary_section);
        }
    } else {
        require(error.starts_with("file \"f\""));
    }

    WideExportDocument wide;
    if (read_wide_solution_source(path, bytes, "f", section, wide, error)) {
        require(wide.entry_type == narrow.entry_type || narrow.entry_type < 0);
        check_line_ends(wide.entry_text);
        check_comment(wide.comments);
        require(wide.text[wide.size] == u'\0');
        const std::size_t length = std::char_traits<char16_t>::length(wide.entry_text);
        require((wide.binary_section != nullptr) == !section.empty());
        require(wide.size == length + (section.empty() ? 0 : section.size() + 1));
    } else {
        require(error.starts_with("file \"f\""));
    }
    return 0;
}
