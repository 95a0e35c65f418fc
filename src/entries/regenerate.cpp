#include "entries/regenerate.h"

#include <cstdint>
#include <forward_list>
#include <string>

#include "engine/messages.h"
#include "entries/entry_types.h"
#include "entries/selection.h"
#include "orca/binding.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/platform.h"

namespace {

// An entry that did not compile and waits for a later turn.
struct RetryItem {
    const std::string* library;  // the library list's own path
    std::string name;
    std::int32_t type;
    std::int32_t last_result;
};

// One "regenerateall" run. New items go to the head, so a turn tries the
// entries in the reverse order of their first failure.
struct RegenerateAllRun {
    const std::string* library = nullptr;  // the library being listed
    std::forward_list<RetryItem> retry_list;
    bool failed = false;
};

void* const SHOW_MESSAGES = reinterpret_cast<void*>(1);

int regenerate_entry(const std::string& library, const std::string& name, int type) {
    return orca_succeeded(orca_compile_regenerate(library.c_str(), name.c_str(), type,
                                                  print_compile_message, SHOW_MESSAGES));
}

std::int32_t regenerate_quietly(const std::string& library, const char* name,
                                std::int32_t type) {
    return orca_compile_regenerate(library.c_str(), name, type, ignore_compile_message, nullptr);
}

void print_regenerated(const std::string& name, std::int32_t type) {
    const std::string shown = shown_name(name);
    if (type == ENTRY_TYPE_BIN)
        print_msg("\t%s.bin\n", shown.c_str());
    else
        print_msg("\t%s.sr%c\n", shown.c_str(), entry_type_letter(type));
}

int regenerate_item(ParamList& params);

int regenerate_every_library(ParamList& params) {
    int result = 1;
    for (const LibListEntry& library : session_state.library_list) {
        if (platform::interrupted()) return 0;
        params[0] = library.library_path;
        result = regenerate_item(params);
        params[0].clear();
        if (result == 0) break;
    }
    return result;
}

bool regenerate_all_entry(const DirEntry& entry, void* user_data) {
    auto& run = *static_cast<RegenerateAllRun*>(user_data);
    if (run.failed) return false;
    if (platform::interrupted()) {
        run.failed = true;
        return false;
    }
    std::int32_t result =
        regenerate_quietly(*run.library, entry.name.c_str(), entry.entry_type);
    if (result == ORCA_COMPILE_ERROR) {
        run.retry_list.push_front({run.library, entry.name, entry.entry_type, ORCA_COMPILE_ERROR});
    } else if (result != ORCA_OK) {
        run.failed = true;
        report_orca_failure(result);
    } else {
        print_regenerated(entry.name, entry.entry_type);
    }
    return !run.failed;
}

bool first_pass(RegenerateAllRun& run) {
    for (const LibListEntry& library : session_state.library_list) {
        run.library = &library.library_path;
        if (!orca_succeeded(orca_library_directory(library.library_path.c_str(),
                                                   regenerate_all_entry, &run)) ||
            run.failed)
            return false;
    }
    return true;
}

// Tries every pending item once; an item that regenerates leaves the list.
int run_turn(RegenerateAllRun& run) {
    int count = 0;
    auto before = run.retry_list.before_begin();
    for (auto item = run.retry_list.begin(); item != run.retry_list.end();) {
        if (platform::interrupted()) break;
        item->last_result = regenerate_quietly(*item->library, item->name.c_str(), item->type);
        if (item->last_result == ORCA_OK) {
            ++count;
            print_regenerated(item->name, item->type);
            item = run.retry_list.erase_after(before);
            continue;
        }
        if (item->last_result != ORCA_COMPILE_ERROR) report_orca_failure(item->last_result);
        before = item++;
    }
    return count;
}

// One library, or one entry of it once the walk has filled in the name and
// the type; the name in the calls' form.
int regenerate_item(ParamList& params) {
    if (params[0].empty()) return regenerate_every_library(params);
    if (params[1].empty() || params[2].empty())
        return for_each_entry(regenerate_item, params, 0, 1, 2);
    int type = entry_type_index(params[2]);
    if (type < 0) return 0;
    return regenerate_entry(params[0], params[1], type);
}

bool some_item_failed_otherwise(const RegenerateAllRun& run) {
    for (const RetryItem& item : run.retry_list)
        if (item.last_result != ORCA_COMPILE_ERROR) return true;
    return false;
}

}  // namespace

int regenerate_command(ParamList& params) {
    params[1] = entry_name_from_script(params[1]);
    return regenerate_item(params);
}

int regenerate_all_command(ParamList&) {
    RegenerateAllRun run;
    if (!first_pass(run)) return 0;
    int count = 0;
    int turn = 1;
    do {
        print_msg("turn %i\n", turn++);
        count = run_turn(run);
        if (platform::interrupted()) return 0;
        print_msg("turn count=%i\n", count);
    } while (count > 0);
    return some_item_failed_otherwise(run) ? 0 : 1;
}
