/*
 * Turns a call and its arguments into one line of text and appends it to a file. The trace_
 * formatters each render an argument, call_text joins the pieces into name(a, b), and
 * append_trace_line writes the line to a path such as the one trace_target takes from the
 * environment. No state is kept between calls.
 */
#include "trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "paths.h"
#include "session_ops.h"
#include "text.h"

namespace orcaref {
namespace {

// Below this a user_data value is a flag or a count the program passed, and
// printing it keeps traces comparable; above it, it is an address.
constexpr std::uintptr_t SMALL_USER_DATA = 65536;

std::string quoted_escaped(std::string_view text) { return "\"" + c_escaped(text) + "\""; }

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += ", ";
        text += parts[i];
    }
    return text;
}

}  // namespace

// The missing quotes tell a null pointer apart from the text "NULL".
std::string trace_text(const char* text) { return text != nullptr ? quoted_escaped(text) : "NULL"; }

std::string trace_bytes(const char* bytes, std::int32_t length) {
    if (bytes == nullptr) return "NULL";
    // A negative length counts as empty; cast directly, it would become a huge size. Zero bytes
    // within the length are kept and show as \x00.
    return quoted_escaped(
        std::string_view(bytes, length > 0 ? static_cast<std::size_t>(length) : 0));
}

std::string trace_number(std::int64_t value) { return std::to_string(value); }

std::string trace_pointer(const void* pointer, const char* word) {
    return pointer != nullptr ? word : "NULL";
}

std::string trace_user_data(const void* user_data) {
    const auto value = reinterpret_cast<std::uintptr_t>(user_data);
    if (user_data == nullptr) return "NULL";
    // 65535 prints as a number, 65536 as ptr.
    return value < SMALL_USER_DATA ? std::to_string(value) : "ptr";
}

// The result covers two arguments, the list and its count: "a" and a null give ["a", NULL], 2. The
// array must hold at least count items; a negative count prints empty brackets.
std::string trace_text_list(const char* const* texts, std::int32_t count) {
    if (texts == nullptr) return "NULL, " + std::to_string(count);
    std::vector<std::string> items;
    for (std::int32_t i = 0; i < count; ++i) items.push_back(trace_text(texts[i]));
    return "[" + joined(items) + "], " + std::to_string(count);
}

std::string trace_number_list(const std::int32_t* values, std::int32_t count) {
    if (values == nullptr) return "NULL, " + std::to_string(count);
    std::vector<std::string> items;
    for (std::int32_t i = 0; i < count; ++i) items.push_back(std::to_string(values[i]));
    return "[" + joined(items) + "], " + std::to_string(count);
}

std::string trace_exe_info(const ExeInfo* info) {
    if (info == nullptr) return "NULL";
    std::vector<std::string> items;
    for (const char* field : exe_info_fields(*info)) items.push_back(trace_text(field));
    return "{" + joined(items) + "}";
}

std::string call_text(const char* name, const std::vector<std::string>& arguments) {
    return std::string(name) + "(" + joined(arguments) + ")";
}

std::string trace_target() {
    const char* target = std::getenv("ORCAREF_TRACE");
    return target != nullptr ? with_forward_slashes(target) : std::string();
}

// One write of the whole line in append mode: lines from several processes
// may interleave, but never inside a line.
void append_trace_line(const std::string& target, const std::string& line) {
    std::FILE* file = std::fopen(target.c_str(), "ab");
    // A target that cannot be opened drops the line, and the caller is not told.
    if (file == nullptr) return;
    // Must precede the first write on the stream. Without a buffer, a long line is not split at
    // buffer boundaries, and the newline is joined beforehand to travel in the same fwrite.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

}  // namespace orcaref
