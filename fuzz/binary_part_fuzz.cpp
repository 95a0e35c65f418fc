// Reads arbitrary bytes as an OBJECT.bin library file: the reader must end
// without reading outside the bytes, a part it gives must come from the
// file, and the part's text must read back to the part: the begin and end
// lines around data lines of at most 1,996 bytes, each with its check digit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "source/binary_part.h"

using fuzz::require;

namespace {

unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    require(false);
    return 0;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        require(end != std::string_view::npos);
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    return lines;
}

// The bytes a data line stands for, its check digit checked.
std::string line_bytes(std::string_view line) {
    require(line.size() >= 2 && line[0] == '2' && (line.size() - 2) % 8 == 0);
    require(line.size() - 2 <= 2 * BINARY_LINE_BYTES);
    std::string bytes;
    unsigned sum = 0;
    for (std::size_t at = 2; at < line.size(); at += 8) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            require(line[at + i] < 'A' || line[at + i] > 'F');
            value = value << 4 | digit_value(line[at + i]);
        }
        sum += value;
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
    }
    require(digit_value(line[1]) == sum % 16 && !(line[1] >= 'a' && line[1] <= 'f'));
    return bytes;
}

void check_section(const std::string& name, const std::string& data) {
    const std::string text = binary_section_text(name, data);
    const std::vector<std::string_view> lines = lines_of(text);
    require(lines.size() >= 4);
    require(lines.front() == "Start of PowerBuilder Binary Data Section : Do NOT Edit");
    require(lines.back() ==
            "End of PowerBuilder Binary Data Section : No Source Expected After This Point");
    const std::string_view begin = lines[1];
    const std::string_view end = lines[lines.size() - 2];
    require(begin.size() == name.size() + 3 && begin[0] == '0' && end[0] == '1');
    require(begin.substr(1) == end.substr(1) && begin.substr(2) == name + " ");
    std::string back;
    for (std::size_t i = 2; i + 2 < lines.size(); ++i) back += line_bytes(lines[i]);
    require(back.size() >= data.size() && back.size() < data.size() + 4);
    require(back.substr(0, data.size()) == data);
    require(back.find_first_not_of('\0', data.size()) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytes_of(data, size);
    BinaryPart part;
    std::string error;
    if (read_binary_part(bytes, "f", part, error)) {
        require(part.data.size() <= size && !part.name.empty());
        check_section(part.name, part.data);
    } else {
        require(error.starts_with("file \"f\""));
    }
    // The text of any bytes, a part of the input as the data.
    check_section("x.bin", std::string(bytes.substr(0, bytes.size() / 2)));
    return 0;
}
