#include "entries/selection.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/text.h"
#include "entries/entry_types.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/platform.h"

namespace {

// Puts `value` into a slot for the time of one handler call.
class SlotSubstitution {
public:
    SlotSubstitution(std::string& slot, std::string value) : slot_(slot) {
        saved_ = std::exchange(slot_, std::move(value));
    }
    ~SlotSubstitution() { slot_ = std::move(saved_); }
    SlotSubstitution(const SlotSubstitution&) = delete;
    SlotSubstitution& operator=(const SlotSubstitution&) = delete;

private:
    std::string& slot_;
    std::string saved_;
};

// The pattern up to and including its last separator; found names go behind it.
std::string directory_part(const std::string& pattern) {
    return pattern.substr(0, path_name_start(pattern));
}

// A code outside the type table cannot be named to a handler: the walk stops
// rather than skip the entry unseen.
bool known_type(const DirEntry& entry) {
    if (entry_type_name(entry.entry_type) != nullptr) return true;
    return fail("entry \"%s\" has the unknown type %d\n", shown_name(entry.name).c_str(),
                static_cast<int>(entry.entry_type));
}

// The directory state of one for_each_entry walk; the library's listing
// hands it back to filter_entry with every entry.
struct EntryFilter {
    ScriptRun* run;
    ParamList* params;
    int name_index;
    int type_index;
    CommandHandler handler;
    bool keep_going;
};

bool filter_entry(const DirEntry& entry, void* user_data) {
    auto& filter = *static_cast<EntryFilter*>(user_data);
    if (!filter.keep_going) return false;
    if (platform::interrupted()) {
        filter.keep_going = false;
        return false;
    }
    ParamList& params = *filter.params;
    std::string& name_slot = params[static_cast<std::size_t>(filter.name_index)];
    std::string& type_slot = params[static_cast<std::size_t>(filter.type_index)];

    if (!name_slot.empty() && name_slot != entry.name) return true;
    if (!type_slot.empty()) {
        int code = entry_type_index(type_slot);
        if (code < 0) {
            filter.keep_going = false;
            return false;
        }
        if (code != entry.entry_type) return true;
    }
    if (!known_type(entry)) {
        filter.keep_going = false;
        return false;
    }
    SlotSubstitution name(name_slot, entry.name);
    SlotSubstitution type(type_slot, entry_type_name(entry.entry_type));
    if (filter.handler(*filter.run, params) == 0) filter.keep_going = false;
    return filter.keep_going;
}

}  // namespace

int for_each_file(ScriptRun& run, CommandHandler handler, ParamList& params, int index,
                  bool utf8_names) {
    std::vector<std::string> paths;
    if (!matching_files(params, index, utf8_names, paths)) return 0;
    return for_each_path(run, handler, params, index, paths);
}

bool matching_files(const ParamList& params, int index, bool utf8_names,
                    std::vector<std::string>& paths) {
    utf8_names = utf8_names && session_is_wide();  // the 8-bit edition's names are the system's
    const std::string& pattern = params[static_cast<std::size_t>(index)];
    const std::string searched = utf8_names ? entry_name_from_script(pattern) : pattern;
    std::vector<platform::FoundFile> found;
    if (!(utf8_names ? platform::find_files_utf8(searched.c_str(), found)
                     : platform::find_files(pattern.c_str(), found)))
        return report_no_files_found(pattern);
    const std::string directory = directory_part(searched);
    paths.clear();
    for (const platform::FoundFile& file : found) paths.push_back(directory + file.name);
    return true;
}

int for_each_path(ScriptRun& run, CommandHandler handler, ParamList& params, int index,
                  const std::vector<std::string>& paths) {
    int result = 0;
    for (const std::string& path : paths) {
        if (platform::interrupted()) return 0;
        SlotSubstitution slot(params[static_cast<std::size_t>(index)], path);
        result = handler(run, params);
        if (result == 0) break;
    }
    return result;
}

int for_each_entry(ScriptRun& run, CommandHandler handler, ParamList& params, int library_index,
                   int name_index, int type_index) {
    EntryFilter filter{&run, &params, name_index, type_index, handler, true};
    // The handler may fill other slots; the library keeps its own copy of the path.
    const std::string library = params[static_cast<std::size_t>(library_index)];
    if (!orca_succeeded(orca_library_directory(library.c_str(), filter_entry, &filter))) return 0;
    return filter.keep_going ? 1 : 0;
}
