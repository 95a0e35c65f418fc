// Whole scripts of any content, read by the script reader and dispatched
// line by line while no session is open: every line must be refused (an
// unknown command, a wrong count for "session begin", or the session
// message), none may load a library or open a session, and none may crash.
// A "session begin" line with one parameter would load whatever it names,
// so it is matched and counted but not run.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/line_reader.h"
#include "base/messages.h"
#include "base/run.h"
#include "base/text.h"
#include "engine/commands.h"
#include "fuzz_support.h"
#include "orca/session.h"

namespace {

bool would_load_a_library(const std::string& line) {
    const std::optional<std::size_t> params_at = match_command(line, command_table()[0].name);
    return params_at && param_count(std::string_view(line).substr(*params_at)) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::TextFile script;
    if (!fuzz::open_memory_text(script, fuzz::bytes_of(data, size))) return 0;
    ScriptRun run;
    locate_messages_at(&run.position);
    std::string line;
    while (read_script_line(script, line)) {
        ++run.position.line_number;
        fuzz::require(line.size() < LINE_BUFFER_SIZE);
        line = line.substr(0, line.find('\0'));
        trim_chars(line, LINE_BLANKS);
        if (line.empty() || line[0] == '#' || would_load_a_library(line)) continue;
        fuzz::require(dispatch_command(run, line) == 0);
        fuzz::require(loaded_orca.module == nullptr);
        fuzz::require(loaded_orca.session_handle == 0);
    }
    locate_messages_at(nullptr);
    return 0;
}
