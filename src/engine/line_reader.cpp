/*
 * Reads a line character by character and keeps its line feed, whose absence marks a piece cut at
 * the limit or by the end of input.
 */
#include "engine/line_reader.h"

#include <cstdio>

bool read_script_line(platform::TextFile& file, std::string& line) {
    line.clear();
    while (line.size() < LINE_BUFFER_SIZE - 1) {
        int c = platform::text_getc(file);
        if (c == EOF) break;
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    return !line.empty();
}
