// Small helpers shared by the fuzz targets (clang's libFuzzer, POSIX only).
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace fuzz {

// A broken invariant is a crash libFuzzer keeps as a reproducer.
inline void require(bool condition) {
    if (!condition) std::abort();
}

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A list file behind FF FE is UTF-16, decoded whole before it is read; one
// that does not decode (an odd size, an unpaired surrogate) is refused.
inline bool utf16_marked(const std::uint8_t* data, std::size_t size) {
    return size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
}

// Messages go to standard output; libFuzzer reports on standard error, so
// nothing the program says is lost but the noise.
inline void silence_stdout() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// A file name of this process's own under the temporary directory, so that
// parallel jobs of one target never share a file.
inline std::string scratch_path(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    return path + "/" + stem + "." + std::to_string(getpid());
}

// `text` opened as a text file (CR LF and byte 26 read as on Windows)
// without touching the disk. The view must outlive the file.
inline bool open_memory_text(platform::TextFile& file, std::string_view text) {
    // fmemopen refuses an empty buffer; one byte read as nothing serves.
    static char empty = 26;
    void* buffer = text.empty() ? &empty : const_cast<char*>(text.data());
    file.stream = fmemopen(buffer, text.empty() ? 1 : text.size(), "rb");
    return file.stream != nullptr;
}

// Splits off the text up to the first `separator` (dropped); the rest stays.
inline std::string_view take_until(std::string_view& rest, char separator) {
    std::size_t end = rest.find(separator);
    std::string_view head = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return head;
}

}  // namespace fuzz
