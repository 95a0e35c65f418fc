// What --check has learnt from the lines checked so far: the run record
// (base/run.h) holds it, the script's check pass (engine/check.h) and the
// checks of the commands (base/command_check.h) keep it. A run leaves it
// as it starts.
#pragma once

#include <string>
#include <vector>

// Which generation of export and list reader the run would use: named by
// TARVIK_ORCA_TEXT, or unknown when the library is to decide.
enum class CheckedTextForm { ANSI, WIDE, UNKNOWN };

// A file or folder as the platform finds it: its full folder, spelled as
// found on disk as far as it exists, and its last name as spelled.
struct LocatedPath {
    std::string folder;
    std::string name;
};

struct CheckRecord {
    bool session_open = false;
    bool begun_in_session = false;  // the last "session begin" came within a session
    int block_line = 0;             // the line of an open "set liblist begin"; 0 when none is open
    CheckedTextForm text_form = CheckedTextForm::UNKNOWN;
    // After a "sys" line any file may be there or not.
    bool anything_unforeseen = false;
    std::vector<LocatedPath> made;        // files earlier lines make
    std::vector<std::string> unforeseen;  // full folders an export writes into
};
