#include "target/target_commands.h"

#include <algorithm>
#include <vector>

#include "base/command_check.h"
#include "base/messages.h"
#include "base/run.h"
#include "base/text.h"
#include "entries/library_commands.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "orca/session_commands.h"
#include "platform/platform.h"
#include "source/ancestry_order.h"
#include "source/import.h"
#include "source/import_encoding.h"
#include "source/list_location.h"
#include "source/listed_import.h"
#include "source/source_check.h"
#include "source/unchanged_import.h"
#include "target/target_file.h"

namespace {

// What "target set app" collects; a later value replaces an earlier one.
struct AppSettings {
    std::string library_path;  // the target directory, a backslash and the applib value
    std::string name;
};

// What "target import" and its check hand to each library of the list.
struct TargetLists {
    std::string source_directory;  // without a trailing separator
    ListReading reading;
    ListPlan plan;
};

// The import options (of import_source_file) of "target import" and of
// "target import any".
constexpr int TARGET_IMPORT_OPTIONS = IMPORT_COMPILE_ERRORS_OK;
constexpr int TARGET_IMPORT_ANY_OPTIONS = IMPORT_COMPILE_ERRORS_OK | IMPORT_MISSING_OK;

// An application name longer than this is refused.
constexpr std::size_t APP_NAME_LIMIT = 260;
// The application library path, its terminator and a reserve fit this buffer.
constexpr std::size_t APP_LIBRARY_PATH_SIZE = 4096;

std::string join_path(const std::string& directory, const std::string& name) {
    return directory + "\\" + name;
}

}  // namespace

std::string target_library_path(const std::string& target_directory, const std::string& value) {
    return is_absolute_path(value) ? value : join_path(target_directory, value);
}

namespace {

// A library-list line takes '%' escapes and commas: the directory is
// written so that it reaches the list as it is, and only the target
// file's own text may add a flag or a PBR file.
std::string escaped_for_list_line(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '%' || c == ',') escaped += '%';
        escaped += c;
    }
    return escaped;
}

int take_application_name(AppSettings& settings, const std::string& value) {
    if (value.size() > APP_NAME_LIMIT)
        return fail("application name too long \"%s\".\n", value.c_str());
    settings.name = value;
    return 1;
}

int take_application_library(AppSettings& settings, const std::string& value,
                             const std::string& target_directory) {
    std::string path = target_library_path(target_directory, value);
    // The path and its terminator, with room to spare.
    if (path.size() + 2 > APP_LIBRARY_PATH_SIZE)
        return fail("library path too long \"%s\".\n", path.c_str());
    settings.library_path = std::move(path);
    return 1;
}

// The directory that holds the library, without its separator.
std::string library_directory(const std::string& target_directory, const std::string& library) {
    std::string path = target_library_path(target_directory, library);
    path.resize(last_path_separator(path));
    return path;
}

// The list line of a "liblist" value: the value joined to the directory
// unless it is absolute, written so that the directory reaches the list as
// it is.
std::string target_list_line(const std::string& target_directory, const std::string& value) {
    return target_library_path(escaped_for_list_line(target_directory), value);
}

// An empty value (a list that ends in ';', or holds ";;") names no library,
// nor does one of blanks and line ends only: its list line would name the
// target's folder.
bool names_library(int keyword, const std::string& value) {
    return keyword == KEYWORD_LIBLIST && value.find_first_not_of(LINE_BLANKS) != std::string::npos;
}

// A drive ("C:") is never made.
bool is_drive(const std::string& folder) { return folder.size() == 2 && folder[1] == ':'; }

bool exists_on_disk(const std::string& path) { return platform::path_exists(path.c_str()); }

// Whether a file or folder is there: on disk, or for --check (`checked`, the
// check's run) also made by an earlier line.
bool is_present(const ScriptRun* checked, const std::string& path) {
    return checked != nullptr ? checked_path_present(*checked, path) : exists_on_disk(path);
}

// The folders above `library` that are not there, outermost first, and the
// one found there below which they lie (empty when the search reached the
// top: a root, or the "." of a relative path). Looked for upward from the
// library, so that a ".." part is passed only once the folder before it is made.
struct MissingFolders {
    std::vector<std::string> folders;
    std::string present;
};

MissingFolders missing_folders(const std::string& library, const ScriptRun* checked) {
    MissingFolders missing;
    std::string folder = library;
    for (std::size_t separator = last_path_separator(folder);
         separator != std::string::npos && separator != 0;
         separator = last_path_separator(folder)) {
        folder.resize(separator);
        if (is_present(checked, folder)) {
            missing.present = folder;
            break;
        }
        if (is_drive(folder)) break;
        missing.folders.push_back(folder);
    }
    std::reverse(missing.folders.begin(), missing.folders.end());
    return missing;
}

bool is_folder_on_disk(const std::string& path) {
    std::vector<platform::FoundFile> found;
    return platform::find_files(path.c_str(), found) && found.size() == 1 && found[0].is_directory;
}

// A file where a missing library's folder is stops it in the run and in the
// check alike, before anything is made.
int check_library_folder(const std::string& library, const MissingFolders& missing) {
    if (missing.present.empty() || !exists_on_disk(missing.present) ||
        is_folder_on_disk(missing.present))
        return 1;
    return fail("can't create library \"%s\": \"%s\" is not a folder\n", library.c_str(),
                missing.present.c_str());
}

// A library whose folder git does not keep is one that does not exist yet:
// its folders are made first, one line for each.
int make_library_folders(const std::string& library) {
    const MissingFolders missing = missing_folders(library, nullptr);
    if (!check_library_folder(library, missing)) return 0;
    for (const std::string& folder : missing.folders) {
        // Behind a ".." part a folder may be there once the one before it is.
        if (exists_on_disk(folder)) continue;
        if (!platform::make_directories(folder.c_str())) {
            if (report_ambiguous_path()) return 0;
            std::string reason = platform::last_error_text();
            cut_trailing_blanks(reason);
            return fail("can't make folder \"%s\": %s\n", folder.c_str(), reason.c_str());
        }
        print_msg("\tmade folder \"%s\"\n", folder.c_str());
    }
    return 1;
}

// A dynamic library is built from its own sources elsewhere (or comes with
// the vendor's runtime): one that is missing is named, never made empty.
bool passed_over_missing_dynamic(const std::string& library) {
    if (!names_dynamic_library(library) || platform::path_exists(library.c_str())) return false;
    print_msg("\tpassed over \"%s\": a missing dynamic library is not created\n", library.c_str());
    return true;
}

// Every target command reads the target file as the import reads its
// lists, so that the libraries it names are spelled alike throughout.
int read_target(const Settings& settings, const std::string& path, TargetHandler handler,
                void* user_data) {
    if (!import_encoding_accepted(settings)) return 0;
    return read_target_file(path, session_is_wide(), import_encoding(settings), handler, user_data);
}

// Handlers of read_target_file (see target/target_file.h).
// "liblist" values: creates each library that does not exist yet.
int create_target_library(int keyword, const std::string& value,
                          const std::string& target_directory, void*) {
    if (!names_library(keyword, value)) return 1;
    std::string library = target_library_path(target_directory, value);
    if (passed_over_missing_dynamic(library)) return 1;
    if (platform::path_exists(library.c_str())) return 1;
    if (!make_library_folders(library)) return 0;
    return orca_succeeded(orca_library_create(library.c_str(), ""));
}

// "liblist" values: one library-list line each, into the SessionState at `user_data`.
int add_target_library(int keyword, const std::string& value, const std::string& target_directory,
                       void* user_data) {
    if (!names_library(keyword, value)) return 1;
    SessionState& session = *static_cast<SessionState*>(user_data);
    return add_liblist_line(session, target_list_line(target_directory, value));
}

// "appname" and "applib" values into the AppSettings at `user_data`.
int take_target_application(int keyword, const std::string& value,
                            const std::string& target_directory, void* user_data) {
    AppSettings& settings = *static_cast<AppSettings*>(user_data);
    if (keyword == KEYWORD_APPNAME) return take_application_name(settings, value);
    if (keyword == KEYWORD_APPLIB)
        return take_application_library(settings, value, target_directory);
    return 1;
}

// "liblist" values ending in ".pbl": plans the objects of the library's
// list, found in the TargetLists' source directory.
int plan_target_library(int keyword, const std::string& value, const std::string& target_directory,
                        void* user_data) {
    if (!names_library(keyword, value)) return 1;
    if (!ends_with_ignoring_case(value, ".pbl")) return 1;
    if (platform::interrupted()) return 0;
    TargetLists& lists = *static_cast<TargetLists*>(user_data);
    const ListLocation location = locate_object_list(lists.source_directory, value);
    plan_located_list(lists.plan, lists.reading, location,
                      library_directory(target_directory, value));
    return 1;
}

// The plan of every library's list, in the target file's order; a target
// file that cannot be read ends it with its failure.
void plan_target_lists(TargetLists& lists, const std::string& target_file) {
    std::string printed;
    bool read = false;
    {
        CapturedOutput captured(printed);
        read = read_target_file(target_file, lists.reading.wide_edition, lists.reading.encoding,
                                plan_target_library, &lists) != 0;
    }
    if (!read) plan_failure(lists.plan, std::move(printed));
}

// A wrong source directory must not end OK with every library empty.
int fail_without_lists(const TargetLists& lists) {
    if (lists.plan.libraries == 0 || lists.plan.found_list) return 1;
    return fail("no object list found in \"%s\" for any library of the target\n",
                lists.source_directory.c_str());
}

int run_target_import(ScriptRun& run, ParamList& params, int options) {
    if (!import_command_starts(run)) return 0;
    strip_trailing_separator(params[1]);
    if (!import_encoding_accepted(run.settings)) return 0;
    TargetLists lists{params[1], listed_reading(run.settings, options), {}};
    plan_target_lists(lists, params[0]);
    order_plan(lists.plan, ancestry_order_wanted(run.settings));
    if (!import_planned_lists(run, options, lists.plan)) return 0;
    if (!fail_without_lists(lists)) return 0;
    return finish_listed_import(lists.plan, options);
}

}  // namespace

int target_create_lib_command(ScriptRun& run, ParamList& params) {
    return read_target(run.settings, params[0], create_target_library, nullptr);
}

int target_set_liblist_command(ScriptRun& run, ParamList& params) {
    if (!begin_library_list(run.session)) return 0;
    if (!read_target(run.settings, params[0], add_target_library, &run.session)) return 0;
    return apply_library_list(run.session);
}

int target_set_app_command(ScriptRun& run, ParamList& params) {
    AppSettings settings;
    if (!read_target(run.settings, params[0], take_target_application, &settings)) return 0;
    ParamList application{settings.library_path, settings.name};
    return set_application_command(run, application);
}

int target_import_command(ScriptRun& run, ParamList& params) {
    return run_target_import(run, params, TARGET_IMPORT_OPTIONS);
}

int target_import_any_command(ScriptRun& run, ParamList& params) {
    return run_target_import(run, params, TARGET_IMPORT_ANY_OPTIONS);
}

// ---- --check (see base/command_check.h) --------------------------------------

namespace {

// The target file at `path` read as the commands read it, each value handed
// to `handler`; a target file that an earlier line may make is passed over.
int check_target_file(const ScriptRun& run, const std::string& path, TargetHandler handler,
                      void* user_data) {
    if (!import_encoding_accepted(run.settings)) return 0;
    if (!platform::path_exists(path.c_str()) && checked_path_present(run, path)) return 1;
    return read_target_file(path, checked_wide_lists(run), import_encoding(run.settings), handler,
                            user_data);
}

// What a check found in the values of a target file; the reading goes on.
struct TargetCheck {
    ScriptRun* run = nullptr;  // the check's
    bool fine = true;
};

// A missing dynamic library is not made by the run (see create_target_library);
// any other is, with the folders it lacks.
int note_target_library(int keyword, const std::string& value, const std::string& target_directory,
                        void* user_data) {
    if (!names_library(keyword, value)) return 1;
    TargetCheck& check = *static_cast<TargetCheck*>(user_data);
    std::string library = target_library_path(target_directory, value);
    if (names_dynamic_library(library) || checked_path_present(*check.run, library)) return 1;
    const MissingFolders missing = missing_folders(library, check.run);
    if (!check_library_folder(library, missing)) {
        check.fine = false;
        return 1;
    }
    for (const std::string& folder : missing.folders) check_note_made(*check.run, folder);
    check_note_made(*check.run, library);
    return 1;
}

int check_target_list_line(int keyword, const std::string& value,
                           const std::string& target_directory, void* user_data) {
    if (!names_library(keyword, value)) return 1;
    TargetCheck& check = *static_cast<TargetCheck*>(user_data);
    if (!add_liblist_line(check.run->session, target_list_line(target_directory, value)))
        check.fine = false;
    return 1;
}

int check_target_application(int keyword, const std::string& value,
                             const std::string& target_directory, void* user_data) {
    TargetCheck& check = *static_cast<TargetCheck*>(user_data);
    AppSettings settings;
    if (keyword == KEYWORD_APPNAME && !take_application_name(settings, value)) check.fine = false;
    if (keyword == KEYWORD_APPLIB) {
        if (!take_application_library(settings, value, target_directory) ||
            !check_library(*check.run, settings.library_path))
            check.fine = false;
    }
    return 1;
}

int run_target_check(const std::string& path, TargetHandler handler, TargetCheck& check) {
    return check_target_file(*check.run, path, handler, &check) && check.fine;
}

// The run's plan, walked as the check walks it (see check_list_plan).
int target_import_check_with(ScriptRun& run, ParamList& params, int options) {
    if (!import_settings_accepted(run.settings)) return 0;
    strip_trailing_separator(params[1]);
    if (!import_encoding_accepted(run.settings)) return 0;
    // Made by an earlier line: its libraries cannot be known.
    if (!platform::path_exists(params[0].c_str()) && checked_path_present(run, params[0])) return 1;
    TargetLists lists{params[1], checked_reading(run, options), {}};
    plan_target_lists(lists, params[0]);
    if (!check_list_plan(run, lists.plan, lists.reading.missing_ok)) return 0;
    if (!fail_without_lists(lists)) return 0;
    return fail_when_no_listed_file_found(lists.plan.files);
}

}  // namespace

int target_create_lib_check(ScriptRun& run, ParamList& params) {
    TargetCheck check;
    check.run = &run;
    return run_target_check(params[0], note_target_library, check);
}

int target_set_liblist_check(ScriptRun& run, ParamList& params) {
    if (!begin_library_list(run.session)) return 0;
    if (!import_encoding_accepted(run.settings)) return 0;
    if (!platform::path_exists(params[0].c_str()) && checked_path_present(run, params[0])) {
        // Made by an earlier line: its libraries cannot be known.
        run.session.list_applied = true;
        return 1;
    }
    TargetCheck check;
    check.run = &run;
    if (!run_target_check(params[0], check_target_list_line, check)) return 0;
    return check_apply_library_list(run);
}

int target_set_app_check(ScriptRun& run, ParamList& params) {
    TargetCheck check;
    check.run = &run;
    return run_target_check(params[0], check_target_application, check);
}

int target_import_check(ScriptRun& run, ParamList& params) {
    return target_import_check_with(run, params, TARGET_IMPORT_OPTIONS);
}

int target_import_any_check(ScriptRun& run, ParamList& params) {
    return target_import_check_with(run, params, TARGET_IMPORT_ANY_OPTIONS);
}
