#include "engine/check.h"

#include <string>
#include <vector>

#include "base/line_reader.h"
#include "base/messages.h"
#include "base/text.h"
#include "engine/commands.h"
#include "engine/script.h"
#include "engine/utility_commands.h"
#include "orca/binding.h"
#include "orca/session.h"
#include "orca/session_commands.h"
#include "platform/platform.h"

namespace {

// A file or folder as the platform finds it: its full folder, spelled as
// found on disk as far as it exists, and its last name as spelled.
struct LocatedPath {
    std::string folder;
    std::string name;
};

// What the lines checked so far tell.
struct CheckState {
    bool session_open = false;
    bool begun_in_session = false;  // the last "session begin" came within a session
    int block_line = 0;  // the line of an open "set liblist begin"; 0 when none is open
    CheckedTextForm text_form = CheckedTextForm::UNKNOWN;
    // After a "sys" line any file may be there or not.
    bool anything_unforeseen = false;
    std::vector<LocatedPath> made;        // files earlier lines make
    std::vector<std::string> unforeseen;  // full folders an export writes into
};
CheckState state;

// The platform's own look-up spells the parts that exist as on disk, so
// two spellings of one folder come out alike where letter case counts;
// where it does not, match_name compares them as the system does.
LocatedPath located(const std::string& path) {
    const std::string found = platform::found_path(path.c_str());
    const std::string full = platform::full_path(found.c_str());
    const std::size_t separator = last_path_separator(full);
    if (separator == std::string::npos) return {std::string(), full};
    return {full.substr(0, separator == 0 ? 1 : separator), full.substr(separator + 1)};
}

bool same_folder(const std::string& folder, const std::string& other) {
    return platform::match_name(folder, other) == platform::NameMatch::SAME;
}

bool is_unforeseen_directory(const std::string& folder) {
    for (const std::string& unforeseen : state.unforeseen)
        if (same_folder(unforeseen, folder)) return true;
    return false;
}

// Whether a file an earlier line makes is found at `path` as the run would
// find it: the name spelled exactly, else the one name that differs from it
// only in letter case.
bool made_file_found(const LocatedPath& path) {
    int other_case = 0;
    for (const LocatedPath& made : state.made) {
        if (!same_folder(made.folder, path.folder)) continue;
        switch (platform::match_name(made.name, path.name)) {
            case platform::NameMatch::SAME: return true;
            case platform::NameMatch::OTHER_CASE: ++other_case; break;
            case platform::NameMatch::DIFFERENT: break;
        }
    }
    return other_case == 1;
}

bool has_wildcards(const std::string& pattern) {
    return pattern.find_first_of("*?", path_name_start(pattern)) != std::string::npos;
}

// Whether a file made by an earlier line, or an unforeseen one, may match
// `pattern`: one of that name, or any in its directory for a wildcard.
bool may_match_later_file(const std::string& pattern) {
    if (state.anything_unforeseen) return true;
    const LocatedPath searched = located(pattern);
    if (is_unforeseen_directory(searched.folder)) return true;
    if (!has_wildcards(pattern)) return made_file_found(searched);
    for (const LocatedPath& made : state.made)
        if (same_folder(made.folder, searched.folder)) return true;
    return false;
}

int check_liblist_block_line(ScriptRun& run, const std::string& line) {
    if (line == LIBLIST_END) {
        state.block_line = 0;
        int fine = state.session_open ? 1 : report_no_session();
        return check_apply_library_list(run.session) && fine;
    }
    if (run.session.list_applied)
        return fail("you must restart session before setting new library list.\n");
    return add_liblist_line(run.session, line);
}

int check_line(ScriptRun& run, const std::string& line) {
    if (state.block_line != 0) return check_liblist_block_line(run, line);
    if (line == LIBLIST_BEGIN) {
        state.block_line = run.position.line_number;
        return 1;
    }
    // A wrong "session begin" line is one problem, not one on every later line.
    if (match_command(line, command_table()[0].name)) {
        state.begun_in_session = state.session_open;
        state.session_open = true;
    }
    return check_command_line(run, line, state.session_open);
}

// Checks every line; gives the number of lines with a problem.
int check_lines(ScriptRun& run, platform::TextFile& file) {
    int problems = 0;
    bool continued = false;  // the last piece read ended inside a line
    std::string line;
    while (read_script_line(file, line)) {
        // The pieces of an overlong line are one line of the script.
        bool was_continued = continued;
        continued = line.empty() || line.back() != '\n';
        if (was_continued) continue;
        ++run.position.line_number;
        if (line.size() > MAX_LINE_LENGTH) {
            fail("line is longer then 4000 symbols\n");
            ++problems;
            continue;
        }
        cut_at_nul(line);
        trim_chars(line, LINE_BLANKS);
        if (line.empty() || line[0] == '#') continue;
        const bool fine = check_line(run, line);
        // A path letter case leaves open is a problem of its line, as in a run.
        if (report_ambiguous_path() || !fine) ++problems;
    }
    if (state.block_line != 0) {
        run.position.line_number = state.block_line;
        fail("\"%s\" without \"%s\"\n", LIBLIST_BEGIN, LIBLIST_END);
        ++problems;
    }
    return problems;
}

}  // namespace

int check_script(const char* path) {
    state = CheckState();
    std::string script_file = platform::full_path(path);
    ScriptRun run;
    locate_messages_at(&run.position);
    enter_script_dir(run.position, path, script_file);
    bool success = false;
    {
        platform::TextFile file;
        int error_number = 0;
        if (platform::open_text(file, script_file.c_str(), error_number)) {
            success =
                use_marked_script(file, script_file.c_str(), path) && check_lines(run, file) == 0;
        } else {
            print_system_error();
            print_msg("can't open script file \"%s\". errno=%i\n", path, error_number);
        }
    }
    print_msg(success ? "\nOK\n" : "\nFAIL\n");
    flush_output();
    locate_messages_at(nullptr);
    return success ? 0 : 1;
}

CheckedTextForm checked_text_form() { return state.text_form; }

bool checked_wide_lists() { return state.text_form == CheckedTextForm::WIDE; }

bool checked_path_present(const std::string& path) {
    if (platform::path_exists(path.c_str()) || state.anything_unforeseen) return true;
    const LocatedPath searched = located(path);
    return made_file_found(searched) || is_unforeseen_directory(searched.folder);
}

void check_note_made(const std::string& path) {
    LocatedPath made = located(path);
    if (!made_file_found(made)) state.made.push_back(std::move(made));
}

void check_note_unforeseen(const std::string& directory) {
    const std::string found = platform::found_path(directory.empty() ? "." : directory.c_str());
    std::string full = platform::full_path(found.c_str());
    while (full.size() > 1 && (full.back() == '/' || full.back() == '\\')) full.pop_back();
    state.unforeseen.push_back(full);
}

int check_present(const std::string& path, const char* what, const char* end) {
    if (checked_path_present(path)) return 1;
    return fail("%s \"%s\"%s\n", what, path.c_str(), end);
}

int check_library(const std::string& path) { return check_present(path, "library", " not found"); }

int check_each_file(const std::string& pattern, PathCheck check, void* user_data) {
    std::vector<platform::FoundFile> found;
    if (!platform::find_files(pattern.c_str(), found)) {
        if (may_match_later_file(pattern)) return 1;
        return report_no_files_found(pattern);
    }
    if (check == nullptr) return 1;
    const std::string directory = pattern.substr(0, path_name_start(pattern));
    int fine = 1;
    for (const platform::FoundFile& file : found)
        if (!check(directory + file.name, user_data)) fine = 0;
    return fine;
}

int check_apply_library_list(SessionState& session) {
    const std::vector<LibListEntry>& list = session.library_list;
    if (list.empty()) return fail("\"set liblist\" with empy library list\n");
    int fine = 1;
    for (const LibListEntry& entry : list)
        if (!check_library(entry.library_path)) fine = 0;
    session.list_applied = true;
    return fine;
}

// ---- the engine's own commands ----------------------------------------------

int session_begin_check(ScriptRun& run, ParamList&) {
    // The run's loader refuses a second library while one is loaded.
    if (state.begun_in_session) return fail("please stop session before starting new one.\n");
    std::optional<OrcaTextForm> form;
    if (!text_form_override(run.settings, form)) return 0;
    if (!form) {
        state.text_form = CheckedTextForm::UNKNOWN;
    } else {
        state.text_form =
            *form == OrcaTextForm::utf16 ? CheckedTextForm::WIDE : CheckedTextForm::ANSI;
    }
    return 1;
}

int session_end_check(ScriptRun& run, ParamList&) {
    state.session_open = false;
    run.session.library_list.clear();
    run.session.list_applied = false;
    return 1;
}

int sys_check(ScriptRun&, ParamList&) {
    state.anything_unforeseen = true;
    return 1;
}

int cd_check(ScriptRun&, ParamList& params) {
    if (platform::set_current_dir(params[0].c_str()) || state.anything_unforeseen) return 1;
    // A folder an earlier line makes (target create lib): the check cannot
    // stand in it, so what the lines after it name is not foreseen.
    if (checked_path_present(params[0])) {
        state.anything_unforeseen = true;
        return 1;
    }
    print_system_error();
    return 0;
}

// A missing INI file gives empty values, which the run takes as they are;
// the value is read as the run reads it, so later lines see it.
int profile_string_check(ScriptRun& run, ParamList& params) {
    return profile_string_command(run, params);
}
