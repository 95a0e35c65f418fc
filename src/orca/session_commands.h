// Opening and closing the ORCA session, and the library list it is given.
#pragma once

#include <string>

#include "base/params.h"
#include "base/run.h"

int session_begin_command(ScriptRun& run, ParamList& params);
int session_end_command(ScriptRun& run, ParamList& params);

// Closes an open session, drops the library list of `session` and unloads
// the library. Always succeeds.
int end_session(SessionState& session);

// One line of a library-list block: library[, pbd flag[, pbr file]].
int add_liblist_line(SessionState& session, const std::string& line);
// Hands the collected list to the session.
int apply_library_list(SessionState& session);
// Starts a list taken from elsewhere than a script block; refused while one exists.
int begin_library_list(const SessionState& session);
