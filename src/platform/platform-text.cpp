// TextFile on both systems: a text decoded beforehand reads the same
// everywhere, and only a file's own bytes go through the system's reader.
#include "platform/platform-text.h"

#include <utility>

namespace platform {
namespace {

// Back to a file that gives nothing.
void close_text(TextFile& file) {
    if (file.stream != nullptr) std::fclose(file.stream);
    file.stream = nullptr;
    file.in_memory = false;
    file.at_end = false;
    file.pending = -1;
}

}  // namespace

bool open_text(TextFile& file, const char* path, int& error_number) {
    close_text(file);
    file.stream = detail::open_text_stream(path, error_number);
    return file.stream != nullptr;
}

void use_text(TextFile& file, std::string text) {
    close_text(file);
    file.memory = std::move(text);
    file.memory_at = 0;
    file.in_memory = true;
}

int text_getc(TextFile& file) {
    if (file.in_memory) {
        if (file.memory_at == file.memory.size()) return EOF;
        return static_cast<unsigned char>(file.memory[file.memory_at++]);
    }
    if (file.at_end || file.stream == nullptr) return EOF;
    return detail::read_text_stream(file);
}

}  // namespace platform
