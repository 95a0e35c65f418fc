#include "entries/regenerate.h"

#include <algorithm>
#include <cstdint>
#include <forward_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/choice.h"
#include "base/messages.h"
#include "base/run.h"
#include "base/text.h"
#include "entries/affected.h"
#include "entries/ancestry.h"
#include "entries/entry_order.h"
#include "entries/entry_source.h"
#include "entries/entry_types.h"
#include "entries/run_changes.h"
#include "entries/selection.h"
#include "orca/binding.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/platform.h"

namespace {

// The index of "strict" among the words of TARVIK_REGENERATEALL.
constexpr int STRICT = 1;

// An entry that did not compile and waits for a later turn.
struct RetryItem {
    const std::string* library;  // the library list's own path
    std::string name;
    std::int32_t type;
    std::int32_t last_result;
    std::vector<std::string> messages;  // of the last attempt, kept when strict
};

// One "regenerateall" run. New items go to the head, so a turn tries the
// entries in the reverse order of their first failure.
struct RegenerateAllRun {
    const std::vector<LibListEntry>* library_list = nullptr;  // the session's
    const std::string* library = nullptr;                     // the library being listed
    std::forward_list<RetryItem> retry_list;
    bool failed = false;
    bool strict = false;    // TARVIK_REGENERATEALL=strict: what never compiled fails the command
    bool affected = false;  // TARVIK_REGENERATE=affected
    bool by_ancestry = false;            // TARVIK_ORDER=ancestry
    bool nothing_changed = false;        // so nothing is regenerated
    std::vector<std::string> libraries;  // full paths of those listed, under affected
    // What the run's imports changed (the run record's).
    RunChanges* changes = nullptr;
};

// An entry of the library list, noted before any is regenerated.
struct ListedEntry {
    const std::string* library;
    std::string name;
    std::int32_t type;
};

struct EntryListing {
    const std::string* library = nullptr;       // the library being listed
    std::vector<const std::string*> libraries;  // those listed, in list order
    std::vector<ListedEntry> entries;
};

void* const SHOW_MESSAGES = reinterpret_cast<void*>(1);

int regenerate_entry(const std::string& library, const std::string& name, int type) {
    return orca_succeeded(orca_compile_regenerate(library.c_str(), name.c_str(), type,
                                                  print_compile_message, SHOW_MESSAGES));
}

void TARVIK_WINAPI keep_compile_message(OrcaCompileMessage* message, void* user_data) {
    if (message && message->message_text)
        static_cast<std::vector<std::string>*>(user_data)->push_back(message->message_text);
}

// The compiler's messages go to `messages` when it is given, else nowhere.
std::int32_t regenerate_quietly(const std::string& library, const char* name, std::int32_t type,
                                std::vector<std::string>* messages) {
    if (messages == nullptr)
        return orca_compile_regenerate(library.c_str(), name, type, ignore_compile_message,
                                       nullptr);
    messages->clear();
    return orca_compile_regenerate(library.c_str(), name, type, keep_compile_message, messages);
}

void print_regenerated(const std::string& name, std::int32_t type) {
    const std::string shown = shown_name(name);
    if (type == ENTRY_TYPE_BIN)
        print_msg("\t%s.bin\n", shown.c_str());
    else
        print_msg("\t%s.sr%c\n", shown.c_str(), entry_type_letter(type));
}

int regenerate_item(ScriptRun& run, ParamList& params);

int regenerate_every_library(ScriptRun& run, ParamList& params) {
    int result = 1;
    for (const LibListEntry& library : run.session.library_list) {
        if (platform::interrupted()) return 0;
        params[0] = library.library_path;
        result = regenerate_item(run, params);
        params[0].clear();
        if (result == 0) break;
    }
    return result;
}

// The first try of one entry; false once the run has failed.
bool regenerate_first_time(RegenerateAllRun& run, const std::string* library,
                           const std::string& name, std::int32_t type) {
    if (run.failed) return false;
    if (platform::interrupted()) {
        run.failed = true;
        return false;
    }
    std::vector<std::string> messages;
    std::int32_t result =
        regenerate_quietly(*library, name.c_str(), type, run.strict ? &messages : nullptr);
    if (result == ORCA_COMPILE_ERROR) {
        run.retry_list.push_front({library, name, type, ORCA_COMPILE_ERROR, std::move(messages)});
    } else if (result != ORCA_OK) {
        run.failed = true;
        report_orca_failure(result);
    } else {
        print_regenerated(name, type);
    }
    return !run.failed;
}

bool regenerate_all_entry(const DirEntry& entry, void* user_data) {
    auto& run = *static_cast<RegenerateAllRun*>(user_data);
    return regenerate_first_time(run, run.library, entry.name, entry.entry_type);
}

// A dynamic library holds compiled objects without their source: there is
// nothing in it to regenerate, and its entries are no application's own.
bool passed_over_as_dynamic(const LibListEntry& library) {
    if (!names_dynamic_library(library.library_path)) return false;
    print_msg("\tpassed over \"%s\": a dynamic library holds no source\n",
              library.library_path.c_str());
    return true;
}

bool note_listed_entry(const DirEntry& entry, void* user_data) {
    auto& listing = *static_cast<EntryListing*>(user_data);
    listing.entries.push_back({listing.library, entry.name, entry.entry_type});
    return !platform::interrupted();
}

// Every entry of every library of the list, before any is regenerated.
bool list_every_entry(const std::vector<LibListEntry>& library_list, EntryListing& listing) {
    for (const LibListEntry& library : library_list) {
        if (passed_over_as_dynamic(library)) continue;
        listing.library = &library.library_path;
        listing.libraries.push_back(&library.library_path);
        if (!orca_succeeded(orca_library_directory(library.library_path.c_str(), note_listed_entry,
                                                   &listing)) ||
            platform::interrupted())
            return false;
    }
    return true;
}

// Every entry of the list first, then each regenerated after its ancestor,
// which its source names.
bool first_pass_in_ancestry_order(RegenerateAllRun& run) {
    EntryListing listing;
    if (!list_every_entry(*run.library_list, listing)) return false;
    std::vector<Ancestry> ancestries;
    ancestries.reserve(listing.entries.size());
    for (const ListedEntry& entry : listing.entries) {
        if (platform::interrupted()) return false;
        ancestries.push_back(library_entry_ancestry(*entry.library, entry.name, entry.type));
    }
    for (std::size_t index : ancestry_order(ancestries)) {
        const ListedEntry& entry = listing.entries[index];
        if (!regenerate_first_time(run, entry.library, entry.name, entry.type)) return false;
    }
    return true;
}

// The full path by which the imports know a library of the list.
std::string imports_name_of(const std::string& library) {
    std::string full = platform::full_path(library.c_str());
    return full.empty() ? library : full;
}

constexpr std::int32_t APPLICATION_TYPE = 0;

// What changed among the listed entries, and what changed that the list no
// longer holds (deleted, or of a library the list has no more of).
struct ListedChanges {
    std::map<const std::string*, std::string> full_paths;  // of the listed libraries
    std::vector<std::size_t> changed;                      // indexes into the listing
    std::vector<NamedEntry> gone;
};

ListedChanges listed_changes(RunChanges& run_changes, const EntryListing& listing) {
    ListedChanges changes;
    std::map<const std::string*, std::set<std::pair<std::string, std::int32_t>>> pending;
    for (const std::string* library : listing.libraries) {
        const std::string full = imports_name_of(*library);
        changes.full_paths[library] = full;
        auto& keys = pending[library];
        for (ChangedEntry& entry : changed_entries(run_changes, full))
            keys.insert({std::move(entry.name), entry.type});
    }
    for (std::size_t index = 0; index < listing.entries.size(); ++index) {
        const ListedEntry& entry = listing.entries[index];
        if (pending[entry.library].erase({ascii_lowered(entry.name), entry.type}) > 0)
            changes.changed.push_back(index);
    }
    std::vector<std::string> listed;
    for (const std::string* library : listing.libraries) {
        listed.push_back(changes.full_paths[library]);
        for (const auto& [name, type] : pending[library])
            changes.gone.push_back({name, type == APPLICATION_TYPE});
    }
    for (const ChangedEntry& entry : changed_elsewhere(run_changes, listed))
        changes.gone.push_back({entry.name, entry.type == APPLICATION_TYPE});
    return changes;
}

bool reaches_everything(const EntryListing& listing, const ListedChanges& changes) {
    for (std::size_t index : changes.changed)
        if (listing.entries[index].type == APPLICATION_TYPE) return true;
    for (const NamedEntry& entry : changes.gone)
        if (entry.application) return true;
    return false;
}

// The names each listed entry's source holds, and the ancestor it names:
// from what an import of this run read, else from one export. A source
// that cannot be read names everything, and no ancestor.
bool read_listed_sources(RunChanges& run_changes, const EntryListing& listing,
                         const ListedChanges& changes, bool everything, MentionIndex& index,
                         std::vector<Ancestry>& ancestries) {
    for (std::size_t at = 0; at < listing.entries.size(); ++at) {
        if (platform::interrupted()) return false;
        const ListedEntry& entry = listing.entries[at];
        const std::string& full = changes.full_paths.at(entry.library);
        if (const ReadSource* read =
                source_read_in_run(run_changes, full, entry.name, entry.type)) {
            if (everything) {
            } else if (read->readable) {
                note_source(index, at, read->words);
            } else {
                note_unreadable_source(index, at);
            }
            ancestries[at] = read->ancestry;
            continue;
        }
        if (everything) {
            ancestries[at] = library_entry_ancestry(*entry.library, entry.name, entry.type);
            continue;
        }
        std::string text;
        if (!library_entry_source(*entry.library, entry.name, entry.type, text)) {
            note_unreadable_source(index, at);
            continue;
        }
        note_source(index, at, text);
        if (!declares_no_type(entry.type)) ancestries[at] = ancestry_of_source(text);
    }
    return true;
}

// The affected entries, each after every affected entry that bears its
// ancestor's name, whatever TARVIK_ORDER says: an ancestor keeps the
// compiled flag of its last build until it is regenerated, so a
// descendant regenerated first would compile against an ancestor that
// then fails, where a full build leaves both uncompiled.
std::vector<std::size_t> ancestors_first(const EntryListing& listing,
                                         std::vector<Ancestry>& ancestries,
                                         const std::vector<std::size_t>& affected) {
    std::vector<Ancestry> bearing;
    bearing.reserve(affected.size());
    for (std::size_t at : affected)
        bearing.push_back({listing.entries[at].name, std::move(ancestries[at].ancestor)});
    std::vector<std::size_t> ordered;
    ordered.reserve(affected.size());
    for (std::size_t at : ancestors_first_order(bearing)) ordered.push_back(affected[at]);
    return ordered;
}

// TARVIK_REGENERATE=affected: the entries that what changed can reach,
// ancestors first.
bool first_pass_over_affected(RegenerateAllRun& run) {
    EntryListing listing;
    if (!list_every_entry(*run.library_list, listing)) return false;
    const ListedChanges changes = listed_changes(*run.changes, listing);
    for (const auto& [library, full] : changes.full_paths) run.libraries.push_back(full);
    if (changes.changed.empty() && changes.gone.empty()) {
        print_msg("affected: nothing changed in this run\n");
        run.nothing_changed = true;
        return true;
    }
    std::vector<NamedEntry> names;
    names.reserve(listing.entries.size());
    for (const ListedEntry& entry : listing.entries)
        names.push_back({entry.name, entry.type == APPLICATION_TYPE});
    MentionIndex index = mention_index(std::move(names), changes.gone);
    const bool everything = reaches_everything(listing, changes);
    std::vector<Ancestry> ancestries(listing.entries.size());
    if (!read_listed_sources(*run.changes, listing, changes, everything, index, ancestries))
        return false;
    const std::vector<std::size_t> affected = affected_entries(index, changes.changed);
    print_msg("affected: %i of %i entries (%i changed)\n", static_cast<int>(affected.size()),
              static_cast<int>(listing.entries.size()),
              static_cast<int>(changes.changed.size() + changes.gone.size()));
    for (std::size_t at : ancestors_first(listing, ancestries, affected)) {
        const ListedEntry& entry = listing.entries[at];
        if (!regenerate_first_time(run, entry.library, entry.name, entry.type)) return false;
    }
    return true;
}

bool first_pass(RegenerateAllRun& run) {
    if (run.affected) return first_pass_over_affected(run);
    if (run.by_ancestry) return first_pass_in_ancestry_order(run);
    for (const LibListEntry& library : *run.library_list) {
        if (passed_over_as_dynamic(library)) continue;
        run.library = &library.library_path;
        if (!orca_succeeded(
                orca_library_directory(library.library_path.c_str(), regenerate_all_entry, &run)) ||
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
        item->last_result = regenerate_quietly(*item->library, item->name.c_str(), item->type,
                                               run.strict ? &item->messages : nullptr);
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
int regenerate_item(ScriptRun& run, ParamList& params) {
    if (params[0].empty()) return regenerate_every_library(run, params);
    if (params[1].empty() || params[2].empty())
        return for_each_entry(run, regenerate_item, params, 0, 1, 2);
    int type = entry_type_index(params[2]);
    if (type < 0) return 0;
    return regenerate_entry(params[0], params[1], type);
}

bool some_item_failed_otherwise(const RegenerateAllRun& run) {
    for (const RetryItem& item : run.retry_list)
        if (item.last_result != ORCA_COMPILE_ERROR) return true;
    return false;
}

// Each entry still pending, in the order the entries first failed, with
// what the compiler said at its last attempt.
int report_never_compiled(const RegenerateAllRun& run) {
    std::vector<const RetryItem*> pending;
    for (const RetryItem& item : run.retry_list) pending.push_back(&item);
    std::reverse(pending.begin(), pending.end());
    if (pending.empty()) return 1;
    for (const RetryItem* item : pending) {
        print_msg("entry \"%s\" (%s) of library \"%s\" does not compile\n",
                  shown_name(item->name).c_str(), entry_type_name(item->type),
                  item->library->c_str());
        for (const std::string& message : item->messages) print_msg("\t%s\n", message.c_str());
    }
    return fail("%i entries do not compile\n", static_cast<int>(pending.size()));
}

// The first pass, then the turns.
int regenerate_all(RegenerateAllRun& run) {
    if (!first_pass(run)) return 0;
    if (run.nothing_changed) return 1;
    int count = 0;
    int turn = 1;
    do {
        print_msg("turn %i\n", turn++);
        count = run_turn(run);
        if (platform::interrupted()) return 0;
        print_msg("turn count=%i\n", count);
    } while (count > 0);
    if (run.strict) return report_never_compiled(run);
    return some_item_failed_otherwise(run) ? 0 : 1;
}

// What a regenerateall that ended well has regenerated is no longer
// pending: under TARVIK_REGENERATE=all, every entry of the list.
void forget_regenerated_changes(const RegenerateAllRun& run) {
    if (run.affected) {
        for (const std::string& library : run.libraries) forget_changes(*run.changes, library);
        return;
    }
    for (const LibListEntry& library : *run.library_list)
        forget_changes(*run.changes, imports_name_of(library.library_path));
}

}  // namespace

int regenerate_command(ScriptRun& run, ParamList& params) {
    params[1] = entry_name_from_script(params[1]);
    return regenerate_item(run, params);
}

bool regenerate_all_settings_accepted(const Settings& settings, bool& strict, bool& affected) {
    if (!order_accepted(settings)) return false;
    if (!setting_accepted(settings, Setting::REGENERATEALL)) return false;
    strict = setting_choice(settings, Setting::REGENERATEALL) == STRICT;
    return regenerate_scope_accepted(settings, affected);
}

int regenerate_all_command(ScriptRun& command_run, ParamList&) {
    RegenerateAllRun run;
    if (!regenerate_all_settings_accepted(command_run.settings, run.strict, run.affected)) return 0;
    run.library_list = &command_run.session.library_list;
    run.changes = &command_run.changes;
    run.by_ancestry = ancestry_order_wanted(command_run.settings);
    const int result = regenerate_all(run);
    // An entry that never compiled, which lenient passes over, was not
    // regenerated: the next run regenerates the closure again.
    if (result == 1 && run.retry_list.empty()) forget_regenerated_changes(run);
    return result;
}
