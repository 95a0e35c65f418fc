// ORCAREF_TRACE=FILE: one line per call appended to FILE, opened anew for
// every line so that nothing is lost when the process dies and lines of
// several processes interleave whole. The session handle is never shown, so
// traces of two runs compare equal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orca/orca_api.h"

namespace orcaref {

// Argument texts as trace lines show them.
std::string trace_text(const char* text);                         // "..." or NULL
std::string trace_bytes(const char* bytes, std::int32_t length);  // a source, in full
std::string trace_number(std::int64_t value);
std::string trace_pointer(const void* pointer, const char* word);           // word or NULL
std::string trace_user_data(const void* user_data);                         // NULL, decimal or ptr
std::string trace_text_list(const char* const* texts, std::int32_t count);  // [..], N
std::string trace_number_list(const std::int32_t* values, std::int32_t count);  // [..], N
std::string trace_exe_info(const ExeInfo* info);                                // {..} or NULL

template <typename Callback>
std::string trace_callback(Callback callback) {
    return callback != nullptr ? "cb" : "NULL";
}

std::string call_text(const char* name, const std::vector<std::string>& arguments);

// The file ORCAREF_TRACE names at this moment, empty when tracing is off.
std::string trace_target();
void append_trace_line(const std::string& target, const std::string& line);

// `make_arguments` runs only when tracing is on: quoting a large source for
// nothing would cost every import.
template <typename MakeArguments>
void trace_result(const char* name, MakeArguments make_arguments, std::int32_t result) {
    const std::string target = trace_target();
    if (target.empty()) return;
    append_trace_line(target, call_text(name, make_arguments()) + " = " + std::to_string(result));
}

template <typename MakeArguments>
void trace_void(const char* name, MakeArguments make_arguments) {
    const std::string target = trace_target();
    if (target.empty()) return;
    append_trace_line(target, call_text(name, make_arguments()));
}

}  // namespace orcaref
