#include "entries/run_changes.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "engine/aside_file.h"
#include "engine/choice.h"
#include "engine/messages.h"
#include "engine/text.h"
#include "entries/affected.h"
#include "entries/entry_types.h"
#include "platform/platform.h"
#include "platform/utf.h"

namespace {

// The index of "affected" among the words of TARVIK_REGENERATE.
constexpr int AFFECTED = 1;

using EntryKey = std::pair<std::string, std::int32_t>;  // folded name, type

struct LibraryChanges {
    std::string pending_path;  // beside the library as it is found
    std::set<EntryKey> changed;
    std::map<EntryKey, ReadSource> read;
};

// What the imports of this process's run changed and read, by library,
// each known by its platform::path_identity: a script may name one library
// ".\a.pbl" in its list and "A.PBL" on an import.
std::map<std::string, LibraryChanges> run_changes;

// The identities of the full paths already looked up.
std::map<std::string, std::string> identities;

const std::string& identity_of(const std::string& full_library) {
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

// A line that names no known type is left out: the file is tarvik's own.
// A line may end in CR LF, as a copy made as text on Windows has it.
void read_pending_file(const std::string& path, std::set<EntryKey>& changed) {
    std::FILE* file = platform::open_file(path.c_str(), "rb");
    if (file == nullptr) return;
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        const std::int32_t type = type_named(line.substr(0, blank));
        if (type >= 0) changed.insert(key_of(line.substr(blank + 1), type));
    }
}

LibraryChanges& changes_of(const std::string& full_library) {
    LibraryChanges& changes = run_changes[identity_of(full_library)];
    if (changes.pending_path.empty()) {
        changes.pending_path = pending_file_of(platform::found_path(full_library.c_str()));
        read_pending_file(changes.pending_path, changes.changed);
    }
    return changes;
}

bool write_pending_file(const std::string& path, const std::set<EntryKey>& changed) {
    AsideFile file;
    if (!open_aside(file, path)) return false;
    bool written = true;
    for (const auto& [name, type] : changed)
        written = std::fprintf(file.stream, "%s %s\n", entry_type_name(type), name.c_str()) > 0 &&
                  written;
    return finish_aside(file, written);
}

// A source is mostly ASCII, which is the same in UTF-8: those units are
// copied as they are, and only each run of other units is converted (a
// surrogate pair lies within one such run). A unit takes at most three
// bytes of UTF-8, a pair four.
std::string utf8_of_utf16le(std::string_view bytes, bool& readable) {
    std::u16string units;
    std::size_t bad_at = 0;
    readable = utf16le_to_units(bytes, units, bad_at);
    const std::u16string_view all = units;
    std::string text(3 * all.size(), '\0');
    std::size_t length = 0;
    std::string converted;
    for (std::size_t at = 0; readable && at < all.size();) {
        if (all[at] < 0x80) {
            text[length++] = static_cast<char>(all[at++]);
            continue;
        }
        std::size_t end = at;
        while (end < all.size() && all[end] >= 0x80) ++end;
        readable = utf16_to_utf8(all.substr(at, end - at), converted, bad_at);
        text.replace(length, converted.size(), converted);
        length += converted.size();
        at = end;
    }
    text.resize(length);
    return text;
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

void note_entry_read(const std::string& full_library, const char* name, std::int32_t type,
                     std::string_view source, bool utf16) {
    ReadSource read;
    if (utf16) {
        const std::string text = utf8_of_utf16le(source, read.readable);
        read.words = distinct_words(text);
        read.ancestry = ancestry_of_source(text);
    } else {
        read.words = distinct_words(source);
        read.ancestry = ancestry_of_source(source);
    }
    changes_of(full_library).read[key_of(name, type)] = std::move(read);
}

bool note_entry_changing(const std::string& full_library, const char* name, std::int32_t type) {
    LibraryChanges& changes = changes_of(full_library);
    if (!changes.changed.insert(key_of(name, type)).second) return true;
    if (write_pending_file(changes.pending_path, changes.changed)) return true;
    fail("can't write \"%s\"\n", changes.pending_path.c_str());
    return false;
}

const ReadSource* source_read_in_run(const std::string& full_library, const std::string& name,
                                     std::int32_t type) {
    const auto library = run_changes.find(identity_of(full_library));
    if (library == run_changes.end()) return nullptr;
    const auto found = library->second.read.find(key_of(name, type));
    return found == library->second.read.end() ? nullptr : &found->second;
}

std::vector<ChangedEntry> changed_entries(const std::string& full_library) {
    std::vector<ChangedEntry> entries;
    for (const auto& [name, type] : changes_of(full_library).changed)
        entries.push_back({name, type});
    return entries;
}

std::vector<ChangedEntry> changed_elsewhere(const std::vector<std::string>& full_libraries) {
    std::set<std::string> listed;
    for (const std::string& library : full_libraries) listed.insert(identity_of(library));
    std::vector<ChangedEntry> entries;
    for (const auto& [identity, changes] : run_changes)
        if (listed.count(identity) == 0)
            for (const auto& [name, type] : changes.changed) entries.push_back({name, type});
    return entries;
}

void forget_changes(const std::string& full_library) {
    LibraryChanges& changes = changes_of(full_library);
    if (changes.changed.empty()) return;
    changes.changed.clear();
    platform::delete_file(changes.pending_path.c_str());
}
