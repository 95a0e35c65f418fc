// The one-pass decoder of hexadecimal runs against a direct transcription of
// the step-by-step rules, on small texts built from the run's own pieces so
// that well-formed, nearly well-formed and nested runs are common. Both must
// agree on success, and on success on the decoded text up to its
// terminator (a group of zeros ends the text there for every later step).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "source/export_file.h"

namespace {

constexpr std::size_t LONGEST_INPUT = 96;

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The rules, step by step; the output position is where the run being
// decoded began.
int transcribed_decode(char* text) {
    // 1. The first "$$HEX"; none: success.
    char* output = std::strstr(text, "$$HEX");
    while (output != nullptr) {
        // 2. The next "$$" behind "$$HEX"; none: failure.
        char* count_text = output + 5;
        char* count_end = std::strstr(count_text, "$$");
        if (count_end == nullptr) return 0;
        // 3. The count by the standard conversion; 0 or negative: failure.
        const long count = std::strtol(count_text, nullptr, 10);
        if (count <= 0) return 0;
        // 4. n groups of four digits; the first two give the byte.
        char* group = count_end + 2;
        for (long unit = 0; unit < count; ++unit, group += 4) {
            for (int k = 0; k < 4; ++k) {
                if (digit_value(group[k]) < 0) return 0;
            }
            *output++ = static_cast<char>(digit_value(group[0]) * 16 + digit_value(group[1]));
        }
        // 5. The end marker.
        if (std::strncmp(group, "$$ENDHEX$$", 10) != 0) return 0;
        // 6. The rest, terminator included, moves to the output position.
        char* rest = group + 10;
        std::memmove(output, rest, std::strlen(rest) + 1);
        // 7. The next run from the output position on.
        output = std::strstr(output, "$$HEX");
    }
    return 1;
}

const char* const PIECES[] = {"$$HEX", "$$", "$$ENDHEX$$", "$$HEX1$$", "$$HEX2$$", "e900",
                              "00ff",  "41", "4",          " ",        "-",        "+",
                              "$",     "0",  "g",          "\r\n",     "2"};
constexpr std::size_t PIECE_COUNT = sizeof PIECES / sizeof PIECES[0];

// Each input byte adds a piece; a byte above the pieces adds a hexadecimal
// group of its own value, or (from 0xF0) the next input byte as it is.
std::string build_text(const std::uint8_t* data, std::size_t size) {
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        if (byte < PIECE_COUNT) {
            text += PIECES[byte];
        } else if (byte < 0xF0) {
            text += HEX[byte >> 4];
            text += HEX[byte & 0xF];
            text += byte & 1 ? "FF" : "00";
        } else if (i + 1 < size) {
            text += static_cast<char>(data[++i]);
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > LONGEST_INPUT) return 0;
    const std::string text = build_text(data, size);
    std::vector<char> one_pass(text.begin(), text.end());
    one_pass.push_back('\0');
    std::vector<char> transcribed = one_pass;

    const int result = decode_hex_runs(one_pass.data());
    fuzz::require(result == transcribed_decode(transcribed.data()));
    if (result != 0) fuzz::require(std::strcmp(one_pass.data(), transcribed.data()) == 0);
    return 0;
}
