#include "engine/check.h"

#include <optional>
#include <string>

#include "base/command_check.h"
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

int check_liblist_block_line(ScriptRun& run, const std::string& line) {
    if (line == LIBLIST_END) {
        run.check.block_line = 0;
        int fine = run.check.session_open ? 1 : report_no_session();
        return check_apply_library_list(run) && fine;
    }
    if (run.session.list_applied)
        return fail("you must restart session before setting new library list.\n");
    return add_liblist_line(run.session, line);
}

int check_line(ScriptRun& run, const std::string& line) {
    if (run.check.block_line != 0) return check_liblist_block_line(run, line);
    if (line == LIBLIST_BEGIN) {
        run.check.block_line = run.position.line_number;
        return 1;
    }
    // A wrong "session begin" line is one problem, not one on every later line.
    if (match_command(line, command_table()[0].name)) {
        run.check.begun_in_session = run.check.session_open;
        run.check.session_open = true;
    }
    return check_command_line(run, line, run.check.session_open);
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
    if (run.check.block_line != 0) {
        run.position.line_number = run.check.block_line;
        fail("\"%s\" without \"%s\"\n", LIBLIST_BEGIN, LIBLIST_END);
        ++problems;
    }
    return problems;
}

}  // namespace

int check_script(const char* path) {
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

// ---- the engine's own commands ----------------------------------------------

int session_begin_check(ScriptRun& run, ParamList&) {
    // The run's loader refuses a second library while one is loaded.
    if (run.check.begun_in_session) return fail("please stop session before starting new one.\n");
    std::optional<OrcaTextForm> form;
    if (!text_form_override(run.settings, form)) return 0;
    if (!form) {
        run.check.text_form = CheckedTextForm::UNKNOWN;
    } else {
        run.check.text_form =
            *form == OrcaTextForm::utf16 ? CheckedTextForm::WIDE : CheckedTextForm::ANSI;
    }
    return 1;
}

int session_end_check(ScriptRun& run, ParamList&) {
    run.check.session_open = false;
    run.session.library_list.clear();
    run.session.list_applied = false;
    return 1;
}

int sys_check(ScriptRun& run, ParamList&) {
    run.check.anything_unforeseen = true;
    return 1;
}

int cd_check(ScriptRun& run, ParamList& params) {
    if (platform::set_current_dir(params[0].c_str()) || run.check.anything_unforeseen) return 1;
    // A folder an earlier line makes (target create lib): the check cannot
    // stand in it, so what the lines after it name is not foreseen.
    if (checked_path_present(run, params[0])) {
        run.check.anything_unforeseen = true;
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
