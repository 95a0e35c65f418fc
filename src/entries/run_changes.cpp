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

// The words of TARVIK_REGENERATE: "all" (unset or empty too), "affected".
constexpr const char* SCOPES[] = {"all", "affected"};
constexpr int AFFECTED = 1;

using EntryKey = std::pair<std::string, std::int32_t>;  // folded name, type

struct LibraryChanges {
    bool pending_read = false;  // its pending file has been read into `changed`
    std::set<EntryKey> changed;
    std::map<EntryKey, ReadSource> read;
};

// What the imports of this process's run changed and read, by library.
std::map<std::string, LibraryChanges> run_changes;

EntryKey key_of(std::string_view name, std::int32_t type) { return {ascii_lowered(name), type}; }

std::int32_t type_named(std::string_view name) {
    for (std::size_t code = 0; code < ENTRY_TYPE_NAMES.size(); ++code)
        if (name == ENTRY_TYPE_NAMES[code]) return static_cast<std::int32_t>(code);
    return -1;
}

// A line that names no known type is left out: the file is tarvik's own.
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
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        const std::int32_t type = type_named(line.substr(0, blank));
        if (type >= 0) changed.insert(key_of(line.substr(blank + 1), type));
    }
}

LibraryChanges& changes_of(const std::string& full_library) {
    LibraryChanges& changes = run_changes[full_library];
    if (!changes.pending_read) {
        changes.pending_read = true;
        read_pending_file(pending_file_of(full_library), changes.changed);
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

std::string utf8_of_utf16le(std::string_view bytes, bool& readable) {
    std::u16string units;
    std::string text;
    std::size_t bad_at = 0;
    readable = utf16le_to_units(bytes, units, bad_at) && utf16_to_utf8(units, text, bad_at);
    return text;
}

}  // namespace

bool regenerate_scope_accepted(bool& affected) {
    const int chosen = accepted_choice(REGENERATE_VARIABLE, SCOPES);
    affected = chosen == AFFECTED;
    return chosen >= 0;
}

bool affected_regeneration_wanted() {
    std::string value;
    return variable_choice(REGENERATE_VARIABLE, SCOPES, value) == AFFECTED;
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
    const std::string path = pending_file_of(full_library);
    if (write_pending_file(path, changes.changed)) return true;
    fail("can't write \"%s\"\n", path.c_str());
    return false;
}

const ReadSource* source_read_in_run(const std::string& full_library, const std::string& name,
                                     std::int32_t type) {
    const auto library = run_changes.find(full_library);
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

void forget_changes(const std::string& full_library) {
    LibraryChanges& changes = changes_of(full_library);
    if (changes.changed.empty()) return;
    changes.changed.clear();
    platform::delete_file(pending_file_of(full_library).c_str());
}
