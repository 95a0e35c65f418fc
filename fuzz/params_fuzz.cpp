// Feeds arbitrary script lines to the parameter parser and the command
// matcher, checking the invariants every command relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/params.h"
#include "engine/commands.h"

static void require(bool condition) {
    if (!condition) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0'));  // lines reach the parser as C strings

    int count = param_count(line);
    require(count >= 0);
    for (int n = 1; n <= count; ++n) {
        auto raw_start = param_locate(line, n);
        require(raw_start.has_value() && *raw_start <= line.size());
        std::string_view raw = std::string_view(line).substr(*raw_start);
        require(param_length(raw) <= raw.size());
        require(param_unescape(raw.substr(0, param_length(raw))).size() <= raw.size());
        require(param_get(line, n).has_value());
    }
    if (count > 0) require(!param_get(line, count + 1).has_value());

    for (const CommandEntry& entry : command_table()) {
        if (auto at = match_command(line, entry.name)) require(*at <= line.size());
    }
    return 0;
}
