#include "build/build_check.h"

#include "base/command_check.h"
#include "base/messages.h"
#include "base/text.h"
#include "build/build_commands.h"
#include "build/exe_info_commands.h"
#include "orca/session.h"
#include "platform/platform.h"

namespace {

// A DataWindow named library(entry) is not looked up: only its library is
// known without the ORCA library.
bool resource_present(const std::string& line, const void* user_data) {
    const ScriptRun& run = *static_cast<const ScriptRun*>(user_data);
    if (checked_path_present(run, line)) return true;
    std::string library;
    std::string entry;
    return split_pbr_entry(line, library, entry) && checked_path_present(run, library);
}

}  // namespace

int check_pbr_file(const ScriptRun& run, const std::string& path) {
    if (path.empty()) return 1;
    if (!platform::path_exists(path.c_str()))
        return check_present(run, path, "can't find PBR file", ".");
    return check_pbr_resources(path, checked_wide_lists(run), resource_present, &run, true);
}

int build_exe_check(ScriptRun& run, ParamList& params) {
    const std::string& icon = params[1];
    int fine = parse_exe_types(params[3]) >= 0 ? 1 : 0;
    // A list set from a target file that an earlier line makes is not known:
    // it counts as set, without its libraries.
    if (run.session.library_list.empty() && !run.session.list_applied)
        fine = fail("no library list\n");
    if (!check_pbr_file(run, params[2])) fine = 0;
    if (!icon.empty() && !check_present(run, icon, "can't find ICON file", ".")) fine = 0;
    for (const LibListEntry& entry : run.session.library_list) {
        if (entry.pbd_flag == 0 || !ends_with_ignoring_case(entry.library_path, ".pbl")) continue;
        if (!check_pbr_file(run, entry.pbr_path)) fine = 0;
    }
    return fine;
}

int build_library_check(ScriptRun& run, ParamList& params) {
    int fine = check_library(run, params[0]);
    if (!check_pbr_file(run, params[1])) fine = 0;
    return dynamic_library_flags(params[2]) >= 0 && fine;
}

// Read as the run reads it (a missing INI file gives empty values); a
// later "build exe" hands it over.
int profile_exeinfo_check(ScriptRun& run, ParamList& params) {
    return profile_exeinfo_command(run, params);
}
