#include "engine/commands.h"

#include <iterator>
#include <string>

#include "build/build_check.h"
#include "build/build_commands.h"
#include "build/exe_info_commands.h"
#include "engine/check.h"
#include "engine/messages.h"
#include "engine/text.h"
#include "engine/utility_commands.h"
#include "entries/entry_order.h"
#include "entries/entries_check.h"
#include "entries/library_commands.h"
#include "entries/regenerate.h"
#include "entries/run_changes.h"
#include "orca/binding.h"
#include "orca/session.h"
#include "orca/session_commands.h"
#include "source/export.h"
#include "source/import.h"
#include "source/import_encoding.h"
#include "source/line_ends.h"
#include "source/listed_import.h"
#include "source/source_check.h"
#include "source/unchanged_import.h"
#include "source/wide_export_writer.h"
#include "target/target_commands.h"

namespace {

constexpr CommandEntry COMMANDS[] = {
    {"session begin", session_begin_command, 1},
    {"session end", session_end_command, 0},
    {"copy item", copy_item_command, 4},
    {"set application", set_application_command, 2},
    {"library create", library_create_command, 2},
    {"build app", build_app_command, 1},
    {"build exe", build_exe_command, 4},
    {"build library", build_library_command, 3},
    {"sys", sys_command, 1},
    {"timestamp", timestamp_command, 0},
    {"delete item", delete_item_command, 3},
    {"echo", echo_command, 1},
    {"delete duplex", delete_duplex_command, 2},
    {"regenerate", regenerate_command, 3},
    {"regenerateall", regenerate_all_command, 0},
    {"export", export_command, 4},
    {"import moveok", import_moveok_command, 2},
    {"import move", import_move_command, 2},
    {"import pbg2pbl any", import_pbg2pbl_any_command, 2},
    {"import pbg2pbl", import_pbg2pbl_command, 2},
    {"import", import_command, 2},
    {"cd", cd_command, 1},
    {"target create lib", target_create_lib_command, 1},
    {"target import any", target_import_any_command, 2},
    {"target import", target_import_command, 2},
    {"target set app", target_set_app_command, 1},
    {"target set liblist", target_set_liblist_command, 1},
    {"set exeinfo property", set_exeinfo_property_command, 2},
    {"profile string", profile_string_command, 3},
    {"profile exeinfo", profile_exeinfo_command, 2},
};

// What --check does for each row of COMMANDS, in the same order; a null check
// means the parameters need nothing beyond their count.
struct CommandCheckEntry {
    const char* name;
    CommandCheck check;
};

constexpr CommandCheckEntry CHECKS[] = {
    {"session begin", session_begin_check},
    {"session end", session_end_check},
    {"copy item", copy_item_check},
    {"set application", set_application_check},
    {"library create", library_create_check},
    {"build app", nullptr},
    {"build exe", build_exe_check},
    {"build library", build_library_check},
    {"sys", sys_check},
    {"timestamp", nullptr},
    {"delete item", delete_item_check},
    {"echo", nullptr},
    {"delete duplex", delete_duplex_check},
    {"regenerate", regenerate_check},
    {"regenerateall", regenerate_all_check},
    {"export", export_check},
    {"import moveok", import_moveok_check},
    {"import move", import_check},
    {"import pbg2pbl any", import_pbg2pbl_any_check},
    {"import pbg2pbl", import_pbg2pbl_check},
    {"import", import_check},
    {"cd", cd_check},
    {"target create lib", target_create_lib_check},
    {"target import any", target_import_any_check},
    {"target import", target_import_check},
    {"target set app", target_set_app_check},
    {"target set liblist", target_set_liblist_check},
    {"set exeinfo property", set_exeinfo_property_command},
    {"profile string", profile_string_check},
    {"profile exeinfo", profile_exeinfo_check},
};

// What --help says of the variables; a command that reads a new one gets
// its row here.
constexpr VariableEntry VARIABLES[] = {
    {ORCA_TEXT_VARIABLE, "ansi|utf16", "as the library's exports show",
     "How texts cross to the ORCA library"},
    {EXPORT_ENCODING_VARIABLE, "utf16|utf8|hexascii", "utf16",
     "Encoding of the files export writes from a wide ORCA library"},
    {EXPORT_DIRECTORY_VARIABLE, "existing|make", "existing",
     "Whether export makes a missing destination directory, with its parents"},
    {IMPORT_MODE_VARIABLE, "all|changed|sync", "all",
     "Which files the imports compile: all, or those that differ from the library's; "
     "sync also deletes from each library what its PBG file no longer lists"},
    {LINE_ENDS_VARIABLE, "crlf|any", "crlf",
     "Whether export files' lines may end in LF alone, read as if they ended in CR LF"},
    {IMPORT_ENCODING_VARIABLE, "system|utf8", "system",
     "How imports read export, PBG and target files without a byte-order mark: "
     "as the system's 8-bit text, or as UTF-8"},
    {ORDER_VARIABLE, "listed|ancestry", "listed",
     "Order of imports and regenerateall: as listed, or each object after its ancestor"},
    {REGENERATEALL_VARIABLE, "lenient|strict", "lenient",
     "Whether regenerateall fails, naming them, when entries never compile"},
    {REGENERATE_VARIABLE, "all|affected", "all",
     "What regenerateall regenerates: every entry, or what this run's imports changed "
     "and what names it"},
};

constexpr bool checks_follow_commands() {
    if (std::size(CHECKS) != std::size(COMMANDS)) return false;
    for (std::size_t row = 0; row < std::size(COMMANDS); ++row)
        if (std::string_view(CHECKS[row].name) != COMMANDS[row].name) return false;
    return true;
}
static_assert(checks_follow_commands(), "CHECKS must name the rows of COMMANDS in their order");

const CommandEntry* find_command(std::string_view line, std::size_t& params_at) {
    for (const CommandEntry& entry : COMMANDS) {
        if (auto at = match_command(line, entry.name)) {
            params_at = *at;
            return &entry;
        }
    }
    return nullptr;
}

ParamList build_params(std::string_view text, int count) {
    ParamList params;
    params.reserve(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) params.push_back(param_get(text, n).value_or(std::string()));
    return params;
}

}  // namespace

std::span<const CommandEntry> command_table() { return COMMANDS; }

std::span<const VariableEntry> variable_table() { return VARIABLES; }

std::optional<std::size_t> match_command(std::string_view line, std::string_view name) {
    if (line.substr(0, name.size()) != name) return std::nullopt;
    std::size_t at = name.size();
    if (at < line.size() && !is_blank(line[at])) return std::nullopt;
    while (at < line.size() && is_blank(line[at])) ++at;
    return at;
}

int dispatch_command(std::string_view line) {
    std::size_t params_at = 0;
    const CommandEntry* command = find_command(line, params_at);
    if (!command) return fail("unknown command: %s\n", std::string(line).c_str());
    if (command != &COMMANDS[0] && !require_session()) return 0;

    std::string_view text = line.substr(params_at);
    int count = param_count(text);
    if (count != command->expected_count)
        return fail("wrong parm count=%i for command \"%s\"\n", count, command->name);
    ParamList params = build_params(text, count);
    return command->handler(params);
}

int check_command_line(std::string_view line, bool session_open) {
    std::size_t params_at = 0;
    const CommandEntry* command = find_command(line, params_at);
    if (!command) return fail("unknown command: %s\n", std::string(line).c_str());
    int fine = 1;
    if (command != &COMMANDS[0] && !session_open) fine = report_no_session();

    std::string_view text = line.substr(params_at);
    int count = param_count(text);
    if (count != command->expected_count)
        return fail("wrong parm count=%i for command \"%s\"\n", count, command->name);
    const CommandCheck check = CHECKS[command - COMMANDS].check;
    if (check == nullptr) return fine;
    ParamList params = build_params(text, count);
    return check(params) && fine;
}
