#include "engine/script.h"

#include <utility>
#include <vector>

#include "base/line_reader.h"
#include "base/messages.h"
#include "base/run.h"
#include "base/text.h"
#include "engine/commands.h"
#include "engine/report.h"
#include "orca/session.h"
#include "orca/session_commands.h"
#include "platform/platform.h"

bool wait_at_end = false;

namespace {

// State of the reader while one script runs.
struct ScriptReader {
    bool in_liblist_block = false;
};

int run_liblist_line(ScriptReader& reader, ScriptRun& run, const std::string& line) {
    if (line != LIBLIST_END) return add_liblist_line(run.session, line);
    reader.in_liblist_block = false;
    return require_session() && apply_library_list(run.session);
}

int run_line(ScriptReader& reader, ScriptRun& run, const std::string& line) {
    if (reader.in_liblist_block) return run_liblist_line(reader, run, line);
    if (line == LIBLIST_BEGIN) {
        reader.in_liblist_block = true;
        return 1;
    }
    return dispatch_command(run, line);
}

// The command of a line as read: without the blanks around it and anything
// from a NUL on; empty for a blank line or a comment.
void keep_command(std::string& line) {
    cut_at_nul(line);
    trim_chars(line, LINE_BLANKS);
    if (!line.empty() && line[0] == '#') line.clear();
}

// The report lists the command lines after the one that stopped the run.
void report_unreached_lines(ScriptRun& run, platform::TextFile& file) {
    if (!run.report) return;
    std::string line;
    int line_number = run.position.line_number;
    while (read_script_line(file, line)) {
        ++line_number;
        keep_command(line);
        if (!line.empty()) report_unreached_line(run, line_number, line);
    }
}

// Reads and runs lines until the end of the script (true) or the first
// failing line (false).
bool run_lines(ScriptRun& run, platform::TextFile& file) {
    ScriptReader reader;
    std::string line;
    while (read_script_line(file, line)) {
        ++run.position.line_number;
        if (line.size() > MAX_LINE_LENGTH) {
            report_line_begins(run, line);
            report_line_ends(run, fail("line is longer then 4000 symbols\n"));
            report_unreached_lines(run, file);
            return false;
        }
        keep_command(line);
        if (line.empty()) continue;
        report_line_begins(run, line);
        // Stops before a line that has not begun; finish_script says so.
        const bool ran = !platform::interrupted() && run_line(reader, run, line);
        // A path letter case leaves open fails its command, whatever the
        // command made of the path missing.
        const bool succeeded = !report_ambiguous_path() && ran;
        report_line_ends(run, succeeded);
        if (!succeeded) {
            report_unreached_lines(run, file);
            return false;
        }
    }
    return true;
}

void update_title(const ScriptPosition& position, const char* prefix) {
    std::string title = prefix + position.script_name + " - tarvik";
    platform::set_console_title(title.c_str());
}

void wait_for_key() {
    if (!wait_at_end) return;
    print_msg("press any key ...");
    flush_output();
    platform::wait_key();
}

void report_script_text_error(const char* path, const ScriptTextError& error) {
    switch (error.fault) {
        case ScriptTextFault::NONE: break;
        case ScriptTextFault::ODD_UTF16_SIZE:
            print_msg("UTF-16 script file \"%s\" has an odd number of bytes\n", path);
            break;
        case ScriptTextFault::UNCONVERTIBLE:
            print_msg(
                "script file \"%s\", line %lu, cannot be converted to the system's 8-bit "
                "text\n",
                path, static_cast<unsigned long>(error.line));
            break;
    }
}

// The line of an interrupted run, with the position where it stopped: the
// line not begun, or the one whose walk was cut short.
bool report_interrupt(ScriptRun& run) {
    if (!platform::interrupted()) return false;
    report_interrupt_begins(run);
    fail("run interrupted by %s\n", platform::interrupt_name());
    report_interrupt_ends(run);
    return true;
}

// An interrupt during the session's end still makes the run fail.
int finish_script(ScriptRun& run, bool success) {
    bool stopped = report_interrupt(run);
    end_session(run.session);
    if (!stopped) stopped = report_interrupt(run);
    success = success && !stopped;
    success = finish_report(run, success) && success;
    print_msg(success ? "\nOK\n" : "\nFAIL\n");
    update_title(run.position, success ? "[+] " : "[!] ");
    wait_for_key();
    flush_output();
    return success ? 0 : 1;
}

}  // namespace

// Makes the script's directory current and fills the position's script
// name; `script_file` is the script's path as resolved before the change.
void enter_script_dir(ScriptPosition& position, const char* path, const std::string& script_file) {
    std::size_t separator = last_path_separator(path);
    if (separator != std::string::npos && separator != 0)
        platform::set_current_dir(std::string(path, separator).c_str());

    std::vector<platform::FoundFile> found;
    if (platform::find_files(script_file.c_str(), found))
        position.script_name = found.front().name;
    else
        position.script_name = "Wrong filename!";
}

// A script behind a byte-order mark is read from its decoded text; one
// without is read from the file as it stands, as it always was.
bool use_marked_script(platform::TextFile& file, const char* path, const char* shown_path) {
    std::string bytes;
    if (!read_marked_file(path, bytes) || !has_byte_order_mark(bytes)) return true;
    std::string text;
    ScriptTextError error;
    if (!decode_marked_script(bytes, text, error)) {
        report_script_text_error(shown_path, error);
        return false;
    }
    platform::use_text(file, std::move(text));
    return true;
}

int run_script(const char* path, const std::optional<std::string>& report_path) {
    // A relative path names the file as seen from where the program started.
    std::string script_file = platform::full_path(path);
    ScriptRun run;
    // A report that cannot be written is known before anything is loaded:
    // the run ends as every failed run ends, without a line run.
    const bool report_open = report_begins(run, report_path, path);
    locate_messages_at(&run.position);
    enter_script_dir(run.position, path, script_file);
    update_title(run.position, "");

    bool success = false;
    if (report_open) {
        platform::TextFile file;
        int error_number = 0;
        if (platform::open_text(file, script_file.c_str(), error_number)) {
            success = use_marked_script(file, script_file.c_str(), path) && run_lines(run, file);
        } else {
            if (!report_ambiguous_path()) print_system_error();
            print_msg("can't open script file \"%s\". errno=%i\n", path, error_number);
        }
    }
    const int exit_code = finish_script(run, success);
    locate_messages_at(nullptr);
    return exit_code;
}
