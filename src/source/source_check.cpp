#include "source/source_check.h"

#include <cstdio>
#include <string>

#include "base/command_check.h"
#include "base/messages.h"
#include "base/run.h"
#include "entries/entries_check.h"
#include "platform/platform.h"
#include "source/ancestry_order.h"
#include "source/export.h"
#include "source/export_file.h"
#include "source/import.h"
#include "source/import_encoding.h"
#include "source/line_ends.h"
#include "source/list_location.h"
#include "source/object_list.h"
#include "source/unchanged_import.h"
#include "source/wide_export_file.h"

namespace {

bool narrow_reader_accepts(const Settings& settings, const std::string& path, LineEnds line_ends) {
    ExportDocument document;
    const ImportEncoding encoding = import_encoding(settings);
    return read_export_file_with_line_ends(path.c_str(), document, line_ends, encoding) != 0;
}

bool wide_reader_accepts(const Settings& settings, const std::string& path, LineEnds line_ends) {
    WideExportDocument document;
    return read_wide_export_file_with_line_ends(path.c_str(), document, line_ends,
                                                import_encoding(settings)) != 0;
}

bool reader_accepts(const ScriptRun& run, const std::string& path, LineEnds line_ends) {
    const Settings& settings = run.settings;
    switch (checked_text_form(run)) {
        case CheckedTextForm::ANSI: return narrow_reader_accepts(settings, path, line_ends);
        case CheckedTextForm::WIDE: return wide_reader_accepts(settings, path, line_ends);
        case CheckedTextForm::UNKNOWN: break;
    }
    {
        MutedOutput muted;
        if (narrow_reader_accepts(settings, path, line_ends) ||
            wide_reader_accepts(settings, path, line_ends))
            return true;
    }
    return narrow_reader_accepts(settings, path, line_ends);
}

bool file_bytes(const std::string& path, std::string& bytes) {
    std::FILE* file = platform::open_file(path.c_str(), "rb");
    if (file == nullptr) return false;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
    return true;
}

// A file refused only because a line of its header ends in LF alone, as a
// repository checked out on Linux holds it: the refusal says why, and how
// to read it.
void explain_lone_line_feeds(const ScriptRun& run, const std::string& path) {
    {
        MutedOutput muted;
        if (!reader_accepts(run, path, LineEnds::ANY)) return;
    }
    std::string bytes;
    if (!file_bytes(path, bytes)) return;
    const std::size_t line = first_lone_line_feed_line(bytes);
    if (line == 0) return;
    fail(
        "the %s line of \"%s\" ends in LF alone: set %s=any, or have git check export "
        "files out with CR LF (.gitattributes)\n",
        line == 1 ? "header" : "comment", path.c_str(), LINE_ENDS_VARIABLE);
}

// The files of `list` (named `shown` in the log) noted in `files`, when
// given, with those certainly missing.
void count_listed_files(const ScriptRun& run, const ObjectList& list, const std::string& shown,
                        ListedFiles* files) {
    if (files == nullptr) return;
    note_listed_files(*files, list, shown);
    for (const std::string& object : list.objects)
        if (!checked_path_present(run, object)) ++files->missing;
}

// Each object of `list` and the library they go into, as the import finds
// them; `missing_ok` passes over missing ones as "any" does. The walk always
// goes on, so that every fault is named.
bool check_listed_objects(const ScriptRun& run, const ObjectList& list, bool missing_ok) {
    bool fine = true;
    if (!list.objects.empty() && !checked_path_present(run, list.library_path)) {
        // "any" passes over every object of a missing library unread.
        if (missing_ok) return true;
        fine = fail("can't find library \"%s\".\n", list.library_path.c_str());
    }
    for (const std::string& object : list.objects) {
        if (!checked_path_present(run, object)) {
            if (!missing_ok) fine = fail("can't find file \"%s\".\n", object.c_str()) && fine;
            continue;
        }
        if (platform::path_exists(object.c_str()) && !check_export_file(run, object)) fine = false;
    }
    return fine;
}

int check_import_file(const ScriptRun& run, const std::string& path, void*) {
    return check_export_file(run, path);
}

// What the checks of the PBG files a pattern finds are handed.
struct ListsCheck {
    const std::string* library_directory;
};

int check_listed_objects(const ScriptRun& run, const std::string& pbg_path, void* user_data) {
    const ListsCheck& check = *static_cast<const ListsCheck*>(user_data);
    return check_object_list(run, pbg_path, *check.library_directory, false);
}

// What the check of "import pbg2pbl any" hands to each of its PBG files.
struct AnyListsCheck {
    const std::string* library_directory;
    ListedFiles files;
};

int check_listed_objects_any(const ScriptRun& run, const std::string& pbg_path, void* user_data) {
    AnyListsCheck& check = *static_cast<AnyListsCheck*>(user_data);
    return check_object_list(run, pbg_path, *check.library_directory, true, &check.files);
}

}  // namespace

int check_export_file(const ScriptRun& run, const std::string& path) {
    if (!platform::path_exists(path.c_str()))
        return check_present(run, path, "can't find file", ".");
    const LineEnds line_ends = import_line_ends(run.settings);
    if (reader_accepts(run, path, line_ends)) return 1;
    if (line_ends == LineEnds::CRLF) explain_lone_line_feeds(run, path);
    return 0;
}

int check_object_list(const ScriptRun& run, const std::string& pbg_path,
                      const std::string& library_directory, bool missing_ok, ListedFiles* files) {
    if (!platform::path_exists(pbg_path.c_str())) {
        const bool made = checked_path_present(run, pbg_path);
        // Made by an earlier line: what it holds cannot be known.
        if (made && files != nullptr) files->unknown = true;
        // "any" passes over a PBG file that is not there, as the run does.
        if (missing_ok || made) return 1;
    }
    ObjectList list;
    if (!read_object_list(pbg_path.c_str(), checked_wide_lists(run), import_encoding(run.settings),
                          library_directory.c_str(), list))
        return 0;
    count_listed_files(run, list, pbg_path, files);
    return check_listed_objects(run, list, missing_ok) ? 1 : 0;
}

int check_located_list(const ScriptRun& run, const ListLocation& location,
                       const std::string& library_directory, bool missing_ok, ListedFiles* files) {
    if (location.place == ListPlace::PBG_FILE || location.place == ListPlace::FOLDER_PBG)
        return check_object_list(run, location.list, library_directory, missing_ok, files);
    if (location.place != ListPlace::FOLDER_FILES) {
        // Made by an earlier line: what it holds cannot be known.
        const bool made = checked_path_present(run, location.pbg_beside);
        if (made && files != nullptr) files->unknown = true;
        if (missing_ok || made) return 1;
        return report_list_not_found(location, false) ? 1 : 0;
    }
    const ObjectList list{object_list_library(location.pbg_beside, library_directory),
                          location.folder_files};
    count_listed_files(run, list, location.list, files);
    return check_listed_objects(run, list, missing_ok) ? 1 : 0;
}

int import_check(ScriptRun& run, ParamList& params) {
    int fine = import_settings_accepted(run.settings) ? 1 : 0;
    if (!check_present(run, params[1], "can't find library", ".")) fine = 0;
    return check_each_file(run, params[0], check_import_file, nullptr) && fine;
}

// A file moveok cannot import, its library missing too, only stays where it is.
int import_moveok_check(ScriptRun& run, ParamList& params) {
    int fine = import_settings_accepted(run.settings) ? 1 : 0;
    return check_each_file(run, params[0], nullptr, nullptr) && fine;
}

int import_pbg2pbl_check(ScriptRun& run, ParamList& params) {
    int fine = import_settings_accepted(run.settings) ? 1 : 0;
    ListsCheck check{&params[1]};
    return check_each_file(run, params[0], check_listed_objects, &check) && fine;
}

int import_pbg2pbl_any_check(ScriptRun& run, ParamList& params) {
    int fine = import_settings_accepted(run.settings) ? 1 : 0;
    if (params[0].find_first_of("*?") == std::string::npos &&
        !platform::path_exists(params[0].c_str()))
        return fine;
    AnyListsCheck check{&params[1], {}};
    if (!check_each_file(run, params[0], check_listed_objects_any, &check)) return 0;
    return fail_when_no_listed_file_found(check.files) && fine;
}

int export_check(ScriptRun& run, ParamList& params) {
    if (!export_directory_accepted(run.settings)) return 0;
    int fine = check_each_file(run, params[0], nullptr, nullptr);
    if (!params[2].empty() && !check_entry_type(params[2])) fine = 0;
    check_note_unforeseen(run, params[3]);
    return fine;
}
