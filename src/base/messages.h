// Console output: everything tarvik says goes to standard output through
// these functions, so the log of an unattended run keeps its order.
#pragma once

#include <string>
#include <string_view>

#include "platform/compiler.h"

// Where the script stands, for the location prefix of messages; the run
// record holds it (base/run.h) and the script runner keeps it up to date.
struct ScriptPosition {
    std::string script_name;  // file name without directory; "Wrong filename!" when not found
    int line_number = 0;      // 1-based physical line; 0 before the first line
};

// Messages name the position `position` (the running script's) from now on;
// null, as before a script runs, names none. The runner sets it, so that a
// failure deep in a command needs no run record to say where it stands.
void locate_messages_at(const ScriptPosition* position);

// Formatted output to standard output. Text from outside (a script line, a
// file name, a library's message) is passed as an argument to "%s", never as
// the format itself.
void print_msg(const char* format, ...) TARVIK_PRINTF(1, 2);

// "NAME (LINE) : " for the script line being processed; nothing before the
// first line has been read.
void print_location();

// A command's failure, in the manner of Lua's luaL_error: prints the
// location prefix and the formatted message and gives 0, the handlers'
// failure value, so that a failing site reads
//     return fail("can't open file \"%s\"\n", name.c_str());
// and a function that gives bool gives false with it.
int fail(const char* format, ...) TARVIK_PRINTF(1, 2);

// `text` and a line feed.
void print_line(const char* text);

// The operating system's text for the last failed platform call, behind the
// location prefix.
void print_system_error();

// While set, everything printed is also handed to `copy` with `user_data`
// (the run's report keeps what each line printed); null, as it starts, for
// no copy.
using OutputCopy = void (*)(std::string_view text, void* user_data);
void copy_output_to(OutputCopy copy, void* user_data);

// While one of these lives, nothing is printed: --check reads a file with a
// reader whose verdict alone it needs.
struct MutedOutput {
    MutedOutput();
    ~MutedOutput();
    MutedOutput(const MutedOutput&) = delete;
    MutedOutput& operator=(const MutedOutput&) = delete;
};

// While one of these lives, what is printed is appended to `text` instead
// of being written (nor copied): a command that reads ahead of its log keeps
// a failure to print when its log reaches it. The innermost one takes it;
// MutedOutput still mutes.
struct CapturedOutput {
    explicit CapturedOutput(std::string& text);
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

private:
    std::string* outer_;
};

// A file pattern that found nothing: 'no files found for "PATTERN"', and,
// when a folder part of it holds a wildcard, that wildcards are taken in
// the last part only, as the file search reads them. Gives 0.
int report_no_files_found(const std::string& pattern);

// A path the platform layer refused since the last call because several
// names on disk differ from it only in letter case: says so behind the
// location prefix and gives true; false when there was none.
bool report_ambiguous_path();

// Pushes everything printed so far out, before another process or a key
// wait can interleave with it.
void flush_output();
