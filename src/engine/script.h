// Running one script: reading its lines, handing library-list blocks to the
// session and every other line to the dispatcher, and ending with OK or FAIL.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/messages.h"
#include "platform/platform.h"

inline constexpr const char* LIBLIST_BEGIN = "set liblist begin";
inline constexpr const char* LIBLIST_END = "set liblist end";
// A line may hold at most this many characters, its line feed included.
inline constexpr std::size_t MAX_LINE_LENGTH = 4000;

// Set by -w: wait for a key before the program ends.
extern bool wait_at_end;

// Prepares, runs and ends one script, with a JUnit report at `report_path`
// when it names one; gives the exit code (0 or 1).
int run_script(const char* path, const std::optional<std::string>& report_path);

// Makes the script's directory current and fills the position's script
// name; `script_file` is the script's path as resolved before the change.
void enter_script_dir(ScriptPosition& position, const char* path, const std::string& script_file);

// Makes `file` read the decoded text of a script behind a byte-order mark;
// false after saying why it cannot be decoded. `shown_path` is the path
// the messages name.
bool use_marked_script(platform::TextFile& file, const char* path, const char* shown_path);
