// Running one script: reading its lines, handing library-list blocks to the
// session and every other line to the dispatcher, and ending with OK or FAIL.
#pragma once

// Set by -w: wait for a key before the program ends.
extern bool wait_at_end;

// Prepares, runs and ends one script; gives the exit code (0 or 1).
int run_script(const char* path);
