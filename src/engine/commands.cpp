/*
 * Finds the row of COMMANDS that a script line names and calls its handler for a run or its check
 * for --check. dispatch_command and check_command_line share the lookup, the parameter count test
 * and the building of the parameter list, so both take a line apart in the same way. Each reads
 * the settings again right before that call. They differ when no session is open: a run stops
 * there, while a check notes the problem and goes on.
 */
#include "engine/commands.h"

#include <string>

#include "base/messages.h"
#include "base/text.h"
#include "build/build_check.h"
#include "build/build_commands.h"
#include "build/exe_info_commands.h"
#include "engine/check.h"
#include "engine/utility_commands.h"
#include "entries/entries_check.h"
#include "entries/library_commands.h"
#include "entries/regenerate.h"
#include "orca/session.h"
#include "orca/session_commands.h"
#include "source/export.h"
#include "source/import.h"
#include "source/listed_import.h"
#include "source/source_check.h"
#include "target/target_commands.h"

namespace {

// One row per command: its name, its handler, its check and its parameter count.
constexpr CommandEntry COMMANDS[] = {
    {"session begin", session_begin_command, session_begin_check, 1},
    {"session end", session_end_command, session_end_check, 0},
    {"copy item", copy_item_command, copy_item_check, 4},
    {"set application", set_application_command, set_application_check, 2},
    {"library create", library_create_command, library_create_check, 2},
    {"build app", build_app_command, nullptr, 1},
    {"build exe", build_exe_command, build_exe_check, 4},
    {"build library", build_library_command, build_library_check, 3},
    {"sys", sys_command, sys_check, 1},
    {"timestamp", timestamp_command, nullptr, 0},
    {"delete item", delete_item_command, delete_item_check, 3},
    {"echo", echo_command, nullptr, 1},
    {"delete duplex", delete_duplex_command, delete_duplex_check, 2},
    {"regenerate", regenerate_command, regenerate_check, 3},
    {"regenerateall", regenerate_all_command, regenerate_all_check, 0},
    {"export", export_command, export_check, 4},
    {"import moveok", import_moveok_command, import_moveok_check, 2},
    {"import move", import_move_command, import_check, 2},
    {"import pbg2pbl any", import_pbg2pbl_any_command, import_pbg2pbl_any_check, 2},
    {"import pbg2pbl", import_pbg2pbl_command, import_pbg2pbl_check, 2},
    {"import", import_command, import_check, 2},
    {"cd", cd_command, cd_check, 1},
    {"target create lib", target_create_lib_command, target_create_lib_check, 1},
    {"target import any", target_import_any_command, target_import_any_check, 2},
    {"target import", target_import_command, target_import_check, 2},
    {"target set app", target_set_app_command, target_set_app_check, 1},
    {"target set liblist", target_set_liblist_command, target_set_liblist_check, 1},
    // Setting a property makes no file and loads nothing: the check sets it too.
    {"set exeinfo property", set_exeinfo_property_command, set_exeinfo_property_command, 2},
    {"profile string", profile_string_command, profile_string_check, 3},
    {"profile exeinfo", profile_exeinfo_command, profile_exeinfo_check, 2},
};

// `params_at` is set only when a row fits. "import moveok a, b" would fit the row "import" too,
// with "moveok a, b" as its parameters, so the longer name has to be met first.
const CommandEntry* find_command(std::string_view line, std::size_t& params_at) {
    for (const CommandEntry& entry : COMMANDS) {
        if (auto at = match_command(line, entry.name)) {
            params_at = *at;
            return &entry;
        }
    }
    return nullptr;
}

// param_get counts from 1. Where it gives nothing, an empty text fills the place, so the list has
// exactly `count` entries.
ParamList build_params(std::string_view text, int count) {
    ParamList params;
    params.reserve(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) params.push_back(param_get(text, n).value_or(std::string()));
    return params;
}

}  // namespace

std::span<const CommandEntry> command_table() { return COMMANDS; }

std::optional<std::size_t> match_command(std::string_view line, std::string_view name) {
    // substr stops at the end of a line shorter than the name, which then compares unequal.
    if (line.substr(0, name.size()) != name) return std::nullopt;
    std::size_t at = name.size();
    // The name must be followed by a blank or the end of the line: "import moveok" begins with
    // "import move", but the "o" behind it rules that row out.
    if (at < line.size() && !is_blank(line[at])) return std::nullopt;
    while (at < line.size() && is_blank(line[at])) ++at;
    // For "cd", two blanks and "src" this is 4; for a bare "cd" it is 2, the line's length, which
    // leaves an empty parameter text.
    return at;
}

int dispatch_command(ScriptRun& run, std::string_view line) {
    std::size_t params_at = 0;
    const CommandEntry* command = find_command(line, params_at);
    if (!command) return fail("unknown command: %s\n", std::string(line).c_str());
    // Row 0 is recognised by its address, so "session begin" has to remain the first row.
    if (command != &COMMANDS[0] && !require_session()) return 0;

    std::string_view text = line.substr(params_at);
    int count = param_count(text);
    // Handlers index their parameters without looking at the size of the list, so the exact count
    // must be settled before one is called.
    if (count != command->expected_count)
        return fail("wrong parm count=%i for command \"%s\"\n", count, command->name);
    ParamList params = build_params(text, count);
    run.settings = read_settings();
    return command->handler(run, params);
}

int check_command_line(ScriptRun& run, std::string_view line, bool session_open) {
    std::size_t params_at = 0;
    const CommandEntry* command = find_command(line, params_at);
    if (!command) return fail("unknown command: %s\n", std::string(line).c_str());
    int fine = 1;
    // Kept as a result and not returned, so that a wrong count or a problem in the parameters of
    // the same line is printed as well.
    if (command != &COMMANDS[0] && !session_open) fine = report_no_session();

    std::string_view text = line.substr(params_at);
    int count = param_count(text);
    if (count != command->expected_count)
        return fail("wrong parm count=%i for command \"%s\"\n", count, command->name);
    if (command->check == nullptr) return fine;
    ParamList params = build_params(text, count);
    run.settings = read_settings();
    // The check stands left of && so that it runs even when `fine` is 0; the other way round, a
    // missing session would hide its problems.
    return command->check(run, params) && fine;
}
