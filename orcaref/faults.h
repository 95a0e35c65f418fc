// ORCAREF_FAIL: failures on demand, so that tests can see what a caller does
// with every result code without having to provoke each one for real.
//
//   ORCAREF_FAIL=EXPORT=CODE[@CALL][,EXPORT=CODE[@CALL]...]
//
// The named export returns CODE without doing any of its work, at every call
// or only at its CALL-th call (counted from 1 in this process); the first
// item that names the export and fits the call applies. Its error
// text is "injected failure CODE in EXPORT", or the value of
// ORCAREF_FAIL_TEXT when that variable is set (empty for no text).
// PBORCA_SessionOpen, named with any code, returns 0. Both variables are read
// at every call.
#pragma once

#include <optional>

#include "results.h"

namespace orcaref {

// The failure to give instead of running `export_name`, if one is asked for.
// Every call of an export that ORCAREF_FAIL names counts, failing or not.
std::optional<Outcome> injected_failure(const char* export_name);

}  // namespace orcaref
