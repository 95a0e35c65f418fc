#include "source/listed_import.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/messages.h"
#include "engine/text.h"
#include "entries/entry_types.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "source/ancestry_order.h"
#include "source/import.h"
#include "source/object_list.h"
#include "source/unchanged_import.h"

namespace {

// An entry as the library matches it: the name with ASCII letters in one
// case, and the type code.
using EntryKey = std::pair<std::string, std::int32_t>;

// What one PBG file names while it is imported under sync.
struct ListedEntries {
    std::set<EntryKey> entries;
    std::set<std::string> names;  // folded, whatever the type: their binary parts stay
    void add(std::string_view name, std::int32_t type) {
        entries.insert({ascii_lowered(name), type});
        names.insert(ascii_lowered(name));
    }
    bool lists(const DirEntry& entry) const {
        if (entry.entry_type == ENTRY_TYPE_BIN) return names.count(ascii_lowered(entry.name)) > 0;
        return entries.count({ascii_lowered(entry.name), entry.entry_type}) > 0;
    }
};
// The list whose file an import is reading now, and the one a PBG file being
// read builds.
ListedEntries* listing = nullptr;
std::shared_ptr<ListedEntries> list_being_read;

// The entry that a listed file is named after ("w_main.srw": the window
// w_main), spelled as names cross to the library; a file named otherwise
// names none, and its header speaks for it.
void note_listed_file_name(std::string_view object_path) {
    const std::string_view file = object_path.substr(path_name_start(object_path));
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || file.size() != dot + 4) return;
    const std::string_view extension = file.substr(dot + 1);
    if (ascii_lowered(extension.substr(0, 2)) != "sr") return;
    const std::size_t code = ENTRY_TYPE_LETTERS.find(ascii_lowered(extension.substr(2))[0]);
    if (code == std::string_view::npos) return;
    list_being_read->add(entry_name_from_script(std::string(file.substr(0, dot))),
                         static_cast<std::int32_t>(code));
}

// The import may wait for the command's ancestry order; the header it reads
// then still counts for its own PBG file.
int import_noted_object(const char* object_path, const char* library_path, int options) {
    note_listed_file_name(object_path);
    return import_in_order(object_path, [listed = list_being_read,
                                         object = std::string(object_path),
                                         library = std::string(library_path), options] {
        listing = listed.get();
        const int imported = import_object(object.c_str(), library.c_str(), options);
        listing = nullptr;
        return imported;
    });
}

// The file name an entry is exported to, as the log names it.
std::string entry_file_name(const DirEntry& entry) {
    std::string name = shown_name(entry.name);
    if (entry.entry_type == ENTRY_TYPE_BIN) return name + ".bin";
    name += ".sr";
    name += ENTRY_TYPE_LETTERS[static_cast<std::size_t>(entry.entry_type)];
    return name;
}

struct Unlisted {
    const ListedEntries* listed;
    std::vector<DirEntry> entries;
};

// Entries of a type the program cannot name are left alone.
bool note_unlisted(const DirEntry& entry, void* user_data) {
    auto& unlisted = *static_cast<Unlisted*>(user_data);
    const bool known = entry.entry_type >= 0 && entry.entry_type <= ENTRY_TYPE_BIN;
    if (known && !unlisted.listed->lists(entry)) unlisted.entries.push_back(entry);
    return true;
}

int remove_entry(const std::string& library, const DirEntry& entry) {
    const std::int32_t result =
        orca_entry_delete(library.c_str(), entry.name.c_str(), entry.entry_type);
    if (result != ORCA_OK) {
        report_orca_failure(result);
        return fail("can't remove %s from library \"%s\"\n", entry_file_name(entry).c_str(),
                    library.c_str());
    }
    print_msg("\tremoved: %s\n", entry_file_name(entry).c_str());
    return 1;
}

// Binary parts go first, so that no entry is ever left with a binary part
// of a source that is gone.
int remove_unlisted_entries(const std::string& library, const ListedEntries& listed) {
    if (!platform::path_exists(library.c_str())) return 1;
    Unlisted unlisted{&listed, {}};
    if (!orca_succeeded(orca_library_directory(library.c_str(), note_unlisted, &unlisted)))
        return 0;
    for (bool binary : {true, false}) {
        for (const DirEntry& entry : unlisted.entries) {
            if ((entry.entry_type == ENTRY_TYPE_BIN) != binary) continue;
            if (platform::interrupted()) return 0;
            if (!remove_entry(library, entry)) return 0;
        }
    }
    return 1;
}

int import_and_sync(const char* pbg_path, const char* library_directory, int options) {
    auto listed = std::make_shared<ListedEntries>();
    list_being_read = listed;
    const int read = read_object_list(pbg_path, session_is_wide(), library_directory,
                                      import_noted_object, options);
    list_being_read.reset();
    if (!read) return 0;
    return after_ordered_imports(
        [listed, library = object_list_library(pbg_path, library_directory)] {
            return remove_unlisted_entries(library, *listed);
        });
}

void say_passed_over(const char* pbg_path) {
    print_msg("\tno PBG file \"%s\": library passed over\n", pbg_path);
}

}  // namespace

int import_listed_objects(const char* pbg_path, const char* library_directory, int options) {
    if ((options & IMPORT_MISSING_OK) != 0 && !platform::path_exists(pbg_path)) {
        if (platform::interrupted()) return 0;
        say_passed_over(pbg_path);
        return 1;
    }
    if (import_syncs()) return import_and_sync(pbg_path, library_directory, options);
    return read_object_list(pbg_path, session_is_wide(), library_directory, object_importer(),
                            options);
}

bool pass_over_missing_object_list(const char* pattern) {
    const std::string_view text(pattern);
    if (text.find_first_of("*?") != std::string_view::npos) return false;
    if (platform::path_exists(pattern)) return false;
    say_passed_over(pattern);
    return true;
}

void note_listed_entry(const char* name, int type) {
    if (listing != nullptr) listing->add(name, type);
}
