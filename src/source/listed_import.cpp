#include "source/listed_import.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "base/run.h"
#include "base/text.h"
#include "entries/entry_types.h"
#include "entries/run_changes.h"
#include "entries/selection.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "source/import.h"
#include "source/listed_entries.h"
#include "source/object_list.h"
#include "source/unchanged_import.h"

namespace {

constexpr int PBG2PBL_OPTIONS = IMPORT_COMPILE_ERRORS_OK;
constexpr int PBG2PBL_ANY_OPTIONS = IMPORT_COMPILE_ERRORS_OK | IMPORT_MISSING_OK;

bool missing_ok(const ListedImport& run) { return (run.options & IMPORT_MISSING_OK) != 0; }

// The entry that a listed file is named after ("w_main.srw": the window
// w_main), spelled as names cross to the library; a file named otherwise
// names none, and its header speaks for it.
void note_listed_file_name(ListedEntries& listed, std::string_view object_path) {
    const std::string_view file = object_path.substr(path_name_start(object_path));
    if (!named_like_export_file(file)) return;
    const std::size_t dot = file.size() - 4;
    const std::size_t code = ENTRY_TYPE_LETTERS.find(ascii_lower(file[dot + 3]));
    listed.add(entry_name_from_script(std::string(file.substr(0, dot))),
               static_cast<std::int32_t>(code));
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

int remove_entry(const Settings& settings, const std::string& library, const DirEntry& entry) {
    if (affected_regeneration_wanted(settings) &&
        !note_entry_changing(platform::full_path(library.c_str()), entry.name.c_str(),
                             entry.entry_type))
        return 0;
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
int remove_unlisted_entries(const Settings& settings, const std::string& library,
                            const ListedEntries& listed) {
    if (!platform::path_exists(library.c_str())) return 1;
    Unlisted unlisted{&listed, {}};
    if (!orca_succeeded(orca_library_directory(library.c_str(), note_unlisted, &unlisted)))
        return 0;
    for (bool binary : {true, false}) {
        for (const DirEntry& entry : unlisted.entries) {
            if ((entry.entry_type == ENTRY_TYPE_BIN) != binary) continue;
            if (platform::interrupted()) return 0;
            if (!remove_entry(settings, library, entry)) return 0;
        }
    }
    return 1;
}

// An empty list is more often a broken checkout than an empty library.
int keep_entries_of_empty_list(const std::string& list) {
    print_msg("\t\"%s\" lists no object: no entry removed\n", list.c_str());
    return 1;
}

// Every object of `list` (named `shown` in the log), in the command's order;
// under sync, the library's entries it does not name deleted after them.
int import_object_list(ListedImport& run, const ObjectList& list, const std::string& shown) {
    std::shared_ptr<ListedEntries> listed;
    if (import_syncs(*run.settings)) listed = std::make_shared<ListedEntries>();
    if (missing_ok(run)) note_listed_files(*run.files, list, shown);
    for (const std::string& object : list.objects) {
        if (platform::interrupted()) return 0;
        if (listed) note_listed_file_name(*listed, object);
        const int imported = import_in_order(
            run.order, object,
            [settings = run.settings, object, library = list.library_path,
             options = run.options, listed, files = run.files] {
                const int result = import_listed_source(*settings, object.c_str(),
                                                        library.c_str(), options, listed.get());
                // Passed over for its library, the file may still be there.
                if (result == IMPORT_PASSED_OVER && !platform::path_exists(object.c_str()))
                    ++files->missing;
                return result;
            });
        if (!imported) return 0;
    }
    if (!listed) return 1;
    return after_ordered_imports(
        run.order, [settings = run.settings, listed, library = list.library_path, shown,
                    empty = list.objects.empty()] {
            return empty ? keep_entries_of_empty_list(shown)
                         : remove_unlisted_entries(*settings, library, *listed);
        });
}

void say_passed_over(const char* pbg_path) {
    print_msg("\tno PBG file \"%s\": library passed over\n", pbg_path);
}

// "import pbg2pbl any" naming one PBG file, without wildcards, that does
// not exist: it is named and passed over, and true is given.
bool pass_over_missing_object_list(const char* pattern) {
    const std::string_view text(pattern);
    if (text.find_first_of("*?") != std::string_view::npos) return false;
    if (platform::path_exists(pattern)) return false;
    say_passed_over(pattern);
    return true;
}


// What the log names for a library whose list is not found.
const std::string& looked_for(const ListLocation& location) {
    return location.place == ListPlace::NOWHERE ? location.pbg_beside : location.list;
}

int import_matching_lists(const Settings& settings, ParamList& params, int options) {
    ListedImport run = listed_import(settings, options);
    std::vector<std::string> paths;
    if (!matching_files(params, 0, false, paths)) return 0;
    for (const std::string& path : paths) {
        if (platform::interrupted()) return 0;
        if (!import_pbg_file(run, path.c_str(), params[1].c_str())) return 0;
    }
    return finish_listed_import(run);
}

}  // namespace

ListedImport listed_import(const Settings& settings, int options) {
    ListedImport run;
    run.settings = &settings;
    run.options = options;
    run.order = ordered_imports(settings);
    return run;
}

int import_pbg_file(ListedImport& run, const char* pbg_path, const char* library_directory) {
    if (platform::interrupted()) return 0;
    if (missing_ok(run) && !platform::path_exists(pbg_path)) {
        say_passed_over(pbg_path);
        return 1;
    }
    // Opening prints nothing, so the file is named before any complaint about it.
    print_msg("\t%s\n", pbg_path);
    ObjectList list;
    if (!read_object_list(pbg_path, session_is_wide(), import_encoding(*run.settings),
                          library_directory, list))
        return 0;
    run.found_list = true;
    return import_object_list(run, list, pbg_path);
}

int import_located_list(ListedImport& run, const ListLocation& location,
                        const std::string& library_directory) {
    if (platform::interrupted()) return 0;
    ++run.libraries;
    if (!list_found(location)) {
        // As a PBG file that cannot be opened is named before the complaint.
        if (!missing_ok(run)) print_msg("\t%s\n", looked_for(location).c_str());
        return report_list_not_found(location, missing_ok(run)) ? 1 : 0;
    }
    if (location.place != ListPlace::FOLDER_FILES)
        return import_pbg_file(run, location.list.c_str(), library_directory.c_str());
    print_msg("\t%s\n", location.list.c_str());
    ObjectList list{object_list_library(location.pbg_beside, library_directory),
                    location.folder_files};
    run.found_list = true;
    return import_object_list(run, list, location.list);
}

int finish_listed_import(ListedImport& run) {
    if (!finish_ordered_imports(run.order)) return 0;
    if (!missing_ok(run)) return 1;
    if (!fail_when_no_listed_file_found(*run.files)) return 0;
    if (run.files->missing > 0)
        print_msg("\t%lu listed files not found: passed over\n",
                  static_cast<unsigned long>(run.files->missing));
    return 1;
}

int import_pbg2pbl_command(ScriptRun& run, ParamList& params) {
    if (!import_settings_accepted(run.settings)) return 0;
    return import_matching_lists(run.settings, params, PBG2PBL_OPTIONS);
}

int import_pbg2pbl_any_command(ScriptRun& run, ParamList& params) {
    if (!import_settings_accepted(run.settings)) return 0;
    if (pass_over_missing_object_list(params[0].c_str())) return 1;
    return import_matching_lists(run.settings, params, PBG2PBL_ANY_OPTIONS);
}
