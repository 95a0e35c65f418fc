// The script's command vocabulary and the dispatcher.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "engine/params.h"

struct CommandEntry {
    const char* name;  // as written in scripts; may hold single blanks
    CommandHandler handler;
    int expected_count;  // the exact number of parameters
};

// Rows are tried from the top and the first match wins, so a row whose name
// begins another row's name followed by a blank stands behind that row.
// Row 0, "session begin", is the one command allowed without a session.
std::span<const CommandEntry> command_table();

// A TARVIK_* variable that commands read, as --help lists it.
struct VariableEntry {
    const char* name;
    const char* values;         // the values it takes, "a|b"
    const char* default_value;  // what an unset or empty variable means
    const char* meaning;
};

// Every variable a command reads, in the order --help lists them.
std::span<const VariableEntry> variable_table();

// Offset in `line` where the parameters of command `name` begin, or nothing
// when `line` is not that command.
std::optional<std::size_t> match_command(std::string_view line, std::string_view name);

// Runs one script line (already stripped of surrounding blanks and line ends).
int dispatch_command(std::string_view line);

// --check's reading of one script line (as dispatch_command takes it): the
// command, the session, the parameter count, then the command's own check.
// 1 when it found no problem; every problem found is printed.
int check_command_line(std::string_view line, bool session_open);
