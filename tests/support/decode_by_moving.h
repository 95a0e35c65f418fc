// The hexadecimal-run decoding of export files done the obvious way: run by
// run, moving the rest of the text down behind each. Quadratic, but plainly
// what the format says, so the one-pass decoder is checked against it.
#pragma once

#include <cstdlib>
#include <cstring>

inline int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline int decode_by_moving(char* text) {
    char* out = std::strstr(text, "$$HEX");
    while (out != nullptr) {
        char* digits = out + 5;
        char* count_end = std::strstr(digits, "$$");
        if (count_end == nullptr) return 0;
        long count = std::strtol(digits, nullptr, 10);
        if (count <= 0) return 0;
        char* group = count_end + 2;
        char* write = out;
        for (long i = 0; i < count; ++i, group += 4) {
            for (int k = 0; k < 4; ++k)
                if (hex_digit_value(group[k]) < 0) return 0;
            *write++ =
                static_cast<char>(hex_digit_value(group[0]) * 16 + hex_digit_value(group[1]));
        }
        if (std::strncmp(group, "$$ENDHEX$$", 10) != 0) return 0;
        char* rest = group + 10;
        std::memmove(write, rest, std::strlen(rest) + 1);
        out = std::strstr(write, "$$HEX");
    }
    return 1;
}
