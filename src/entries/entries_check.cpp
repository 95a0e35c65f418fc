#include "entries/entries_check.h"

#include "base/command_check.h"
#include "base/messages.h"
#include "entries/entry_types.h"
#include "entries/regenerate.h"

int check_entry_type(const std::string& name) {
    if (entry_type_index(name) >= 0) return 1;
    // The run's message ends with the run; here more may follow it.
    print_msg("\n");
    return 0;
}

int library_create_check(ScriptRun& run, ParamList& params) {
    check_note_made(run, params[0]);
    return 1;
}

int set_application_check(ScriptRun& run, ParamList& params) {
    return params[0].empty() ? 1 : check_library(run, params[0]);
}

// A walk copies only the entries it finds, and none may be found: the
// library they would go into is looked for only when one entry is named.
int copy_item_check(ScriptRun& run, ParamList& params) {
    int fine = check_each_file(run, params[0], nullptr, nullptr);
    if (!params[2].empty() && !check_entry_type(params[2])) fine = 0;
    if (params[1].empty() || params[2].empty()) return fine;
    return check_library(run, params[3]) && fine;
}

int delete_item_check(ScriptRun& run, ParamList& params) {
    int fine = check_library(run, params[0]);
    return check_entry_type(params[2]) && fine;
}

// The library to clean is reached only for the entries the first one holds,
// which may be none.
int delete_duplex_check(ScriptRun& run, ParamList& params) { return check_library(run, params[0]); }

int regenerate_all_check(ScriptRun& run, ParamList&) {
    bool strict = false, affected = false;
    return regenerate_all_settings_accepted(run.settings, strict, affected) ? 1 : 0;
}

int regenerate_check(ScriptRun& run, ParamList& params) {
    int fine = params[0].empty() ? 1 : check_library(run, params[0]);
    if (!params[2].empty() && !check_entry_type(params[2])) fine = 0;
    return fine;
}
