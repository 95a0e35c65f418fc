// Reads arbitrary bytes as a target file: whatever it holds, the reader must
// end, and every value it hands over must be a known keyword's value within
// the token limit, with the directory of the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "target/target_file.h"

namespace {

const std::string& scratch_file() {
    static const std::string path = "target_file_fuzz." + std::to_string(std::rand()) + ".pbt";
    return path;
}

void require(bool condition) {
    if (!condition) std::abort();
}

struct Expected {
    std::size_t calls = 0;
    std::size_t stop_at = 0;  // the call that stops the reading; 0 for none
};

int check_value(int keyword, const std::string& value, const std::string& target_directory,
                void* user_data) {
    Expected& expected = *static_cast<Expected*>(user_data);
    require(keyword == KEYWORD_LIBLIST || keyword == KEYWORD_APPNAME || keyword == KEYWORD_APPLIB);
    require(value.size() <= TARGET_TOKEN_LIMIT);
    require(value.find('\0') == std::string::npos);
    require(target_directory == ".");
    ++expected.calls;
    return expected.calls == expected.stop_at ? 0 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (std::FILE* file = std::fopen(scratch_file().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    // The first byte picks a handler call that stops the reading, now and then.
    Expected expected;
    if (size > 0 && data[0] < 16) expected.stop_at = data[0];
    int result =
        read_target_file(scratch_file(), false, ImportEncoding::SYSTEM, check_value, &expected);
    // A UTF-16 file that does not decode is refused before any value.
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE && result == 0 && expected.calls == 0)
        return 0;
    require(result == 0 || result == 1);
    // A code escape that names no character stops the reading too.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool escapes = text.find("\\u") != std::string_view::npos;
    require(result == 1 || (expected.stop_at != 0 && expected.calls == expected.stop_at) ||
            escapes);
    return 0;
}
