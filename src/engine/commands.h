// The script's command vocabulary and the dispatcher.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/command_check.h"
#include "base/params.h"
#include "base/run.h"

struct CommandEntry {
    const char* name;  // as written in scripts; may hold single blanks
    CommandHandler handler;
    // What --check does with the line; null when the parameters need nothing
    // beyond their count.
    CommandCheck check;
    int expected_count;  // the exact number of parameters
};

// Rows are tried from the top and the first match wins, so a row whose name
// begins another row's name followed by a blank stands behind that row.
// Row 0, "session begin", is the one command allowed without a session.
std::span<const CommandEntry> command_table();

// Offset in `line` where the parameters of command `name` begin, or nothing
// when `line` is not that command.
std::optional<std::size_t> match_command(std::string_view line, std::string_view name);

// Runs one script line (already stripped of surrounding blanks and line ends)
// in `run`, whose settings it reads first.
int dispatch_command(ScriptRun& run, std::string_view line);

// --check's reading of one script line (as dispatch_command takes it): the
// command, the session, the parameter count, then the command's own check,
// in `run`, whose settings it reads first. 1 when it found no problem; every
// problem found is printed.
int check_command_line(ScriptRun& run, std::string_view line, bool session_open);
