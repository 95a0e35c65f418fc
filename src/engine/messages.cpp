/*
 * Prints messages to standard output, with the script's name and line in front of those that
 * belong to a script line.
 */
#include "engine/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/script.h"
#include "engine/text.h"
#include "orca/session.h"

void print_msg(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

void print_location() {
    // Line number 0 stands for no current script line, and the message then goes out without a
    // prefix.
    if (script_position.line_number != 0)
        print_msg("%s (%i) : ", script_position.script_name.c_str(),
                  script_position.line_number);
}

void print_line(const char* text) { print_msg("%s\n", text); }

void print_system_error() {
    // Fetched before printing, because output calls can change the system's last error.
    std::string text = platform::last_error_text();
    cut_trailing_blanks(text);
    print_location();
    print_msg("%s\n", text.c_str());
}

int require_session() {
    if (session_state.session_handle != 0) return 1;
    print_location();
    print_msg("session not started. use command \"session begin\".\n");
    return 0;
}

void flush_output() { std::fflush(stdout); }
