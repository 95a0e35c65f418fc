// What every export of either generation does around its operation: find
// the session, let an injected failure (ORCAREF_FAIL) take the operation's
// place, keep the error text and trace the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "faults.h"
#include "platform/platform.h"
#include "results.h"
#include "session.h"
#include "trace.h"

namespace orcaref {

// The operation's text becomes the session's error text (empty after a
// success). The session is looked up again afterwards because a callback
// may have closed it.
template <typename Operation>
std::int32_t run_in_session(OrcaHandle handle, const char* name, Operation operation) {
    Session* session = find_session(handle);
    if (session == nullptr) return RESULT_INVALID_ARGUMENT;
    // A new call: every library it needs whose file changed since, by what
    // the system reports, is compared with its file again.
    ++session->call_number;
    platform::collect_file_changes();
    std::optional<Outcome> injected = injected_failure(name);
    Outcome outcome = injected ? std::move(*injected) : operation(*session);
    if (Session* still_open = find_session(handle)) {
        still_open->error_text = std::move(outcome.text);
    }
    return outcome.code;
}

using Arguments = std::vector<std::string>;

// Runs an export's operation in its session and traces the call with the
// arguments `make_arguments` spells out.
template <typename Operation, typename MakeArguments>
std::int32_t run_traced(OrcaHandle handle, const char* name, Operation operation,
                        MakeArguments make_arguments) {
    const std::int32_t result = run_in_session(handle, name, operation);
    trace_result(name, make_arguments, result);
    return result;
}

inline OrcaHandle open_session_traced() {
    const OrcaHandle handle = injected_failure("PBORCA_SessionOpen") ? 0 : open_session();
    const std::string target = trace_target();
    if (!target.empty()) {
        append_trace_line(target,
                          std::string("PBORCA_SessionOpen() = ") + (handle != 0 ? "ok" : "0"));
    }
    return handle;
}

inline void close_session_traced(OrcaHandle handle) {
    close_session(handle);
    trace_void("PBORCA_SessionClose", [] { return Arguments{}; });
}

}  // namespace orcaref
