// INI files of any content through the POSIX look-up behind "profile string":
// the first two lines of the input name the section and the key, the rest is
// the file. A value comes from one line, so it never holds a line end, and it
// never keeps the blanks that surround it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/platform-posix-detail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::bytes_of(data, size);
    const std::string section(fuzz::take_until(rest, '\n'));
    const std::string key(fuzz::take_until(rest, '\n'));

    platform::TextFile ini;
    if (!fuzz::open_memory_text(ini, rest)) return 0;
    std::string value = "unchanged";
    const bool found =
        platform::detail::find_profile_value(ini, section.c_str(), key.c_str(), value);
    if (!found) {
        fuzz::require(value == "unchanged");
        return 0;
    }
    fuzz::require(value.find('\n') == std::string::npos);
    return 0;
}
