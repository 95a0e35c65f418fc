#include "entries/run_changes.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "base/aside_file.h"
#include "base/choice.h"
#include "base/messages.h"
#include "base/text.h"
#include "entries/affected.h"
#include "entries/ancestry.h"
#include "entries/entry_types.h"
#include "platform/platform.h"
#include "platform/utf.h"

namespace {

// The index of "affected" among the words of TARVIK_REGENERATE.
constexpr int AFFECTED = 1;

const std::string& identity_of(RunChanges& run_changes, const std::string& full_library) {
    std::map<std::string, std::string>& identities = run_changes.identities;
    auto found = identities.find(full_library);
    if (found == identities.end())
        found =
            identities.emplace(full_library, platform::path_identity(full_library.c_str())).first;
    return found->second;
}

EntryKey key_of(std::string_view name, std::int32_t type) { return {ascii_lowered(name), type}; }

std::int32_t type_named(std::string_view name) {
    for (std::size_t code = 0; code < ENTRY_TYPE_NAMES.size(); ++code)
        if (name == ENTRY_TYPE_NAMES[code]) return static_cast<std::int32_t>(code);
    return -1;
}

// One "TYPE NAME" line a change, in the order they were made. A line that
// names no known type is left out: the file is tarvik's own. A line may end
// in CR LF, as a copy made as text on Windows has it. A last line without
// its line end is what a run stopped while writing it left of a line: the
// change it was to name was never made. False when there is one.
bool read_pending_lines(std::string_view text, std::set<EntryKey>& changed) {
    std::string_view rest = text;
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        const std::int32_t type = type_named(line.substr(0, blank));
        if (type >= 0) changed.insert(key_of(line.substr(blank + 1), type));
    }
    return rest.empty();
}

void read_pending_file(LibraryChanges& changes) {
    std::FILE* file = platform::open_file(changes.pending_path.c_str(), "rb");
    if (file == nullptr) return;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    changes.torn = !read_pending_lines(text, changes.changed);
}

LibraryChanges& changes_of(RunChanges& run_changes, const std::string& full_library) {
    LibraryChanges& changes = run_changes.libraries[identity_of(run_changes, full_library)];
    if (changes.pending_path.empty()) {
        changes.pending_path = pending_file_of(platform::found_path(full_library.c_str()));
        read_pending_file(changes);
    }
    return changes;
}

// Before the file is replaced or removed: Windows does neither to a file
// held open.
void close_pending_file(OpenPendingFile& open_pending) {
    if (open_pending.stream != nullptr) std::fclose(open_pending.stream);
    open_pending.stream = nullptr;
    open_pending.path.clear();
}

// The line goes to the system before the change it names is made, as the
// whole file did when it was written aside and renamed for each line.
bool append_pending_line(OpenPendingFile& open_pending, const std::string& path,
                         const EntryKey& key) {
    if (open_pending.path != path) {
        close_pending_file(open_pending);
        open_pending.stream = platform::open_file(path.c_str(), "ab");
        if (open_pending.stream == nullptr) return false;
        open_pending.path = path;
    }
    const bool written = std::fprintf(open_pending.stream, "%s %s\n", entry_type_name(key.second),
                                      key.first.c_str()) > 0 &&
                         std::fflush(open_pending.stream) == 0;
    if (!written) close_pending_file(open_pending);
    return written;
}

// Whole, in place of what is there: the file ends in a line not whole.
bool write_pending_file(OpenPendingFile& open_pending, const std::string& path,
                        const std::set<EntryKey>& changed) {
    close_pending_file(open_pending);
    AsideFile file;
    if (!open_aside(file, path)) return false;
    bool written = true;
    for (const auto& [name, type] : changed)
        written = std::fprintf(file.stream, "%s %s\n", entry_type_name(type), name.c_str()) > 0 &&
                  written;
    return finish_aside(file, written);
}

// A line that may be only a part of one (the last) makes the next write
// one of the whole file.
bool record_change(OpenPendingFile& open_pending, LibraryChanges& changes, const EntryKey& key) {
    const bool written =
        changes.torn ? write_pending_file(open_pending, changes.pending_path, changes.changed)
                     : append_pending_line(open_pending, changes.pending_path, key);
    changes.torn = !written;
    return written;
}

}  // namespace

bool regenerate_scope_accepted(const Settings& settings, bool& affected) {
    affected = affected_regeneration_wanted(settings);
    return setting_accepted(settings, Setting::REGENERATE);
}

bool affected_regeneration_wanted(const Settings& settings) {
    return setting_choice(settings, Setting::REGENERATE) == AFFECTED;
}

std::string pending_file_of(const std::string& full_library) {
    return full_library + ".tarvik-pending";
}

void note_entry_read(RunChanges& run_changes, const std::string& full_library, const char* name,
                     std::int32_t type, std::string_view source, bool utf16) {
    ReadSource read;
    if (utf16) {
        std::string text;
        std::size_t bad_at = 0;
        read.readable = utf16le_to_utf8(source, text, bad_at);
        read.words = distinct_words(text);
        read.ancestry = ancestry_of_source(text);
    } else {
        read.words = distinct_words(source);
        read.ancestry = ancestry_of_source(source);
    }
    changes_of(run_changes, full_library).read[key_of(name, type)] = std::move(read);
}

bool note_entry_changing(RunChanges& run_changes, const std::string& full_library, const char* name,
                         std::int32_t type) {
    LibraryChanges& changes = changes_of(run_changes, full_library);
    const EntryKey key = key_of(name, type);
    if (!changes.changed.insert(key).second) return true;
    if (record_change(run_changes.open_pending, changes, key)) return true;
    fail("can't write \"%s\"\n", changes.pending_path.c_str());
    return false;
}

const ReadSource* source_read_in_run(RunChanges& run_changes, const std::string& full_library,
                                     const std::string& name, std::int32_t type) {
    const auto library = run_changes.libraries.find(identity_of(run_changes, full_library));
    if (library == run_changes.libraries.end()) return nullptr;
    const auto found = library->second.read.find(key_of(name, type));
    return found == library->second.read.end() ? nullptr : &found->second;
}

std::vector<ChangedEntry> changed_entries(RunChanges& run_changes,
                                          const std::string& full_library) {
    std::vector<ChangedEntry> entries;
    for (const auto& [name, type] : changes_of(run_changes, full_library).changed)
        entries.push_back({name, type});
    return entries;
}

std::vector<ChangedEntry> changed_elsewhere(RunChanges& run_changes,
                                            const std::vector<std::string>& full_libraries) {
    std::set<std::string> listed;
    for (const std::string& library : full_libraries)
        listed.insert(identity_of(run_changes, library));
    std::vector<ChangedEntry> entries;
    for (const auto& [identity, changes] : run_changes.libraries)
        if (listed.count(identity) == 0)
            for (const auto& [name, type] : changes.changed) entries.push_back({name, type});
    return entries;
}

void forget_changes(RunChanges& run_changes, const std::string& full_library) {
    LibraryChanges& changes = changes_of(run_changes, full_library);
    if (changes.changed.empty() && !changes.torn) return;
    changes.changed.clear();
    changes.torn = false;
    if (run_changes.open_pending.path == changes.pending_path)
        close_pending_file(run_changes.open_pending);
    platform::delete_file(changes.pending_path.c_str());
}
