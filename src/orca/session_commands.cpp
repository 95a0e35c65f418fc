/*
 * Opens and closes the ORCA session and builds the library list it works with. Lines are checked
 * and gathered one by one in the SessionState, then handed over in a single call. From then on
 * list_applied refuses further lines until end_session clears both list and flag.
 */
#include "orca/session_commands.h"

#include <vector>

#include "base/messages.h"
#include "base/run.h"
#include "orca/binding.h"
#include "orca/calls.h"
#include "orca/session.h"

namespace {

// "1" and "0" are the only flags; anything else, the empty text too, is invalid.
std::int32_t parse_pbd_flag(const std::string& text) {
    if (text == "1") return 1;
    if (text == "0") return 0;
    return PBD_FLAG_INVALID;
}

int liblist_format_error() { return fail("wrong library list format.\n"); }

}  // namespace

int session_begin_command(ScriptRun& run, ParamList& params) {
    print_msg("session begin\n");
    if (!bind_orca(params[0].c_str(), run.settings)) return 0;
    loaded_orca.session_handle = orca.session_open();
    run.session.exe_info.reset();
    if (loaded_orca.session_handle != 0) return 1;
    report_orca_failure(ORCA_NO_SESSION);
    return 0;
}

int session_end_command(ScriptRun& run, ParamList&) { return end_session(run.session); }

int end_session(SessionState& session) {
    // A zero handle means no session to close, as after a failed session_open; the list and the
    // library are still released below.
    if (loaded_orca.session_handle != 0) {
        print_msg("session end\n");
        orca.session_close(loaded_orca.session_handle);
        loaded_orca.session_handle = 0;
    }
    session.library_list.clear();
    session.list_applied = false;
    // Comes last because session_close above still needs the loaded library.
    unload_orca();
    return 1;
}

int add_liblist_line(SessionState& session, const std::string& line) {
    if (session.list_applied)
        return fail("you must restart session before setting new library list.");
    int count = param_count(line);
    if (count < 1 || count > 3) return liblist_format_error();

    LibListEntry entry;
    entry.library_path = param_get(line, 1).value_or(std::string());
    // With a single field the flag keeps the default from LibListEntry, so the flag check below
    // judges that default.
    if (count >= 2) entry.pbd_flag = parse_pbd_flag(param_get(line, 2).value_or(std::string()));
    if (count == 3) entry.pbr_path = param_get(line, 3).value_or(std::string());
    // A rejected line stays in the list until the session ends, like an accepted one.
    session.library_list.push_back(entry);

    if (entry.pbd_flag == PBD_FLAG_INVALID) return liblist_format_error();
    // Flag 0 with a PBR path is refused; flag 1 with one, or flag 0 without, passes.
    if (entry.pbd_flag == 0 && !entry.pbr_path.empty())
        return fail("you can't specify PBR file if PBL included into exe.\n");
    return 1;
}

int apply_library_list(SessionState& session) {
    print_msg("set liblist\n");
    const std::vector<LibListEntry>& list = session.library_list;
    if (list.empty()) return fail("\"set liblist\" with empy library list\n");
    std::vector<std::string> paths;
    paths.reserve(list.size());
    for (const LibListEntry& entry : list) paths.push_back(entry.library_path);
    // On failure list_applied stays false, so lines can still be added and the call repeated.
    if (!orca_succeeded(orca_set_library_list(paths))) return 0;
    session.list_applied = true;
    return 1;
}

int begin_library_list(const SessionState& session) {
    // Even a list not yet applied, or holding only rejected lines, blocks a new one.
    if (!session.library_list.empty())
        return fail("\"set liblist start\" without \"session close\"\n");
    return 1;
}
