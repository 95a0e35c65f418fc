/*
 * Formats messages and sends them to one destination: the innermost capture string while one is
 * set, otherwise standard output and then the registered copy. Formatted text from print_msg and
 * fail meets in print_formatted, which drops it while muted, and goes on to write_text, which
 * picks the destination. The position, mute depth, copy and capture target are shared by the whole
 * process, so a setting made anywhere holds for every later message.
 */
#include "base/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/text.h"
#include "platform/platform.h"

namespace {

// Borrowed, not copied: a line number changed in place shows in the next message without another
// call, so the position must outlive its use here.
const ScriptPosition* located_at = nullptr;

// A count, not a flag, so mutes can nest: with two alive it is 2, and the end of the inner one
// leaves 1, still muted.
int muted_depth = 0;

OutputCopy output_copy = nullptr;
void* output_copy_data = nullptr;

std::string* captured_text = nullptr;

// Standard output first, then the copy, if any.
void write_text(std::string_view text) {
    if (captured_text != nullptr) {
        captured_text->append(text);
        return;
    }
    platform::write_output(text);
    if (output_copy != nullptr) output_copy(text, output_copy_data);
}

// Formatted first, then written whole: the platform layer decides how the
// log's bytes reach standard output.
void print_formatted(const char* format, va_list args) TARVIK_PRINTF(1, 0);
void print_formatted(const char* format, va_list args) {
    // Tested ahead of the capture, so muted text reaches neither a captured string nor the copy.
    if (muted_depth != 0) return;
    va_list again;
    // The first vsnprintf uses up `args`; a second pass needs its own copy.
    va_copy(again, args);
    char small[512];
    const int length = std::vsnprintf(small, sizeof small, format, args);
    // The length leaves out the closing NUL: 511 characters fit in the buffer, 512 take the second
    // pass.
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
        write_text(std::string_view(small, static_cast<std::size_t>(length)));
    } else if (length > 0) {
        // vsnprintf needs room for its NUL, which pop_back then takes off again.
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
        write_text(text);
    }
    va_end(again);
}

}  // namespace

MutedOutput::MutedOutput() { ++muted_depth; }
MutedOutput::~MutedOutput() { --muted_depth; }

CapturedOutput::CapturedOutput(std::string& text) : outer_(captured_text) { captured_text = &text; }
// Puts back the target found at construction, so nested captures must end in reverse order of
// their creation.
CapturedOutput::~CapturedOutput() { captured_text = outer_; }

void print_msg(const char* format, ...) {
    va_list args;
    va_start(args, format);
    print_formatted(format, args);
    va_end(args);
}

int fail(const char* format, ...) {
    print_location();
    va_list args;
    va_start(args, format);
    print_formatted(format, args);
    va_end(args);
    return 0;
}

void locate_messages_at(const ScriptPosition* position) { located_at = position; }

void print_location() {
    if (located_at != nullptr && located_at->line_number != 0)
        print_msg("%s (%i) : ", located_at->script_name.c_str(), located_at->line_number);
}

void print_line(const char* text) { print_msg("%s\n", text); }

void print_system_error() {
    // The system's text may bring its own line end; cutting it leaves just the one line feed added
    // below.
    std::string text = platform::last_error_text();
    cut_trailing_blanks(text);
    fail("%s\n", text.c_str());
}

void copy_output_to(OutputCopy copy, void* user_data) {
    output_copy = copy;
    output_copy_data = user_data;
}

int report_no_files_found(const std::string& pattern) {
    const std::string_view folders(pattern.data(), path_name_start(pattern));
    if (folders.find_first_of("*?") == std::string_view::npos)
        return fail("no files found for \"%s\"\n", pattern.c_str());
    return fail("no files found for \"%s\": wildcards are taken in the last part of a path only\n",
                pattern.c_str());
}

bool report_ambiguous_path() {
    platform::AmbiguousPath note;
    if (!platform::take_ambiguous_path(note)) return false;
    std::string names;
    for (std::size_t i = 0; i < note.matches.size(); ++i) {
        // Three matches read "A", "B" and "C"; two read "A" and "B".
        if (i > 0) names += i + 1 == note.matches.size() ? " and " : ", ";
        names += "\"" + note.matches[i] + "\"";
    }
    fail("ambiguous path \"%s\": %s differ from \"%s\" only in letter case\n",
         note.path.c_str(), names.c_str(), note.part.c_str());
    return true;
}

void flush_output() { std::fflush(stdout); }
