#include "entries/library_commands.h"

#include <string>

#include "base/messages.h"
#include "entries/entry_types.h"
#include "entries/selection.h"
#include "orca/calls.h"
#include "platform/platform.h"

namespace {

// The slots of "copy item", "delete item" and the walks over them.
constexpr int LIBRARY = 0;
constexpr int NAME = 1;
constexpr int TYPE = 2;
constexpr int DESTINATION = 3;

const char* null_when_empty(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

// One library of the source pattern, or one entry of it once the walk has
// filled in the name and the type.
int copy_entry(ScriptRun& run, ParamList& params) {
    if (params[NAME].empty() || params[TYPE].empty())
        return for_each_entry(run, copy_entry, params, LIBRARY, NAME, TYPE);
    int type = entry_type_index(params[TYPE]);
    if (type < 0) return 0;
    return orca_succeeded(orca_entry_copy(params[LIBRARY].c_str(), params[DESTINATION].c_str(),
                                          params[NAME].c_str(), type));
}

// The library to clean, and whether a deletion failed for another reason
// than the entry not being there.
struct DuplexCleaning {
    std::string target;
    bool failed = false;
};

// Each entry of the reference library is deleted from the library to clean.
// One that is missing there is reported and the walk goes on; any other
// failure (a library that cannot be written, say) is reported too, and the
// walk goes on, but the command fails: the library was not cleaned.
bool delete_listed_entry(const DirEntry& entry, void* user_data) {
    auto& cleaning = *static_cast<DuplexCleaning*>(user_data);
    if (platform::interrupted()) {
        cleaning.failed = true;
        return false;
    }
    std::int32_t result =
        orca_entry_delete(cleaning.target.c_str(), entry.name.c_str(), entry.entry_type);
    if (!orca_succeeded(result) && result != ORCA_NO_ENTRY) cleaning.failed = true;
    return true;
}

}  // namespace

int library_create_command(ScriptRun&, ParamList& params) {
    print_msg("create library \"%s\"\n", params[0].c_str());
    return orca_succeeded(orca_library_create(params[0].c_str(), params[1].c_str()));
}

int set_application_command(ScriptRun&, ParamList& params) {
    print_msg("set application \"%s\"\n", params[1].c_str());
    return orca_succeeded(
        orca_set_current_application(null_when_empty(params[0]), null_when_empty(params[1])));
}

int copy_item_command(ScriptRun& run, ParamList& params) {
    params[NAME] = entry_name_from_script(params[NAME]);
    return for_each_file(run, copy_entry, params, LIBRARY);
}

int delete_item_command(ScriptRun&, ParamList& params) {
    params[NAME] = entry_name_from_script(params[NAME]);
    int type = entry_type_index(params[TYPE]);
    if (type < 0) return 0;
    return orca_succeeded(orca_entry_delete(params[LIBRARY].c_str(), params[NAME].c_str(), type));
}

int delete_duplex_command(ScriptRun&, ParamList& params) {
    DuplexCleaning cleaning{params[1]};
    if (!orca_succeeded(orca_library_directory(params[0].c_str(), delete_listed_entry, &cleaning)))
        return 0;
    return cleaning.failed ? 0 : 1;
}
