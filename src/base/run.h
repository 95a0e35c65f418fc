// The record of one script's run. The script runner owns it and hands it to
// every command handler and every check, as Lua hands its one state to every
// function: what a command needs of the run, beyond its parameters, it finds
// here, and what it leaves for later commands it leaves here.
//
// What is truly one per process stays apart: the loaded ORCA library, its
// entry points and its one session (orca/binding.h, orca/session.h), the
// interrupt flag and the platform's last error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/check_record.h"
#include "base/choice.h"
#include "base/import_record.h"
#include "base/messages.h"
#include "base/report_record.h"

// PBD flag of a library-list line that was neither "1" nor "0".
inline constexpr std::int32_t PBD_FLAG_INVALID = -99;

struct LibListEntry {
    std::string library_path;
    // 1: built as a dynamic library of its own; 0: goes into the executable.
    std::int32_t pbd_flag = 1;
    std::string pbr_path;  // the PBR file of its dynamic library; empty when none
};

// The properties of an executable's version information, one per field of
// the library's record (orca/session.h names them).
inline constexpr std::size_t EXE_INFO_PROPERTIES = 9;

// The texts the script gave them; an unset property has no value.
struct ExeInfoTexts {
    std::array<std::optional<std::string>, EXE_INFO_PROPERTIES> values;
};

// What the script's lines gave the ORCA session.
struct SessionState {
    std::vector<LibListEntry> library_list;  // in the order the lines were given
    bool list_applied = false;
    // Survives "session end"; dropped by the next "session begin".
    std::optional<ExeInfoTexts> exe_info;
};

struct ScriptRun {
    ScriptPosition position;
    SessionState session;
    // The TARVIK_* variables as the running command found them when it began.
    Settings settings;
    // --check's: what the lines checked so far tell.
    CheckRecord check;
    // What --report collects; none when no report was asked for.
    std::optional<ReportRecord> report;
    // What the imports read and changed, kept for "regenerateall" and with
    // the pending files beside the libraries.
    RunChanges changes;
    // What the running import command learnt of its libraries' spellings.
    KeptSpellings spellings;
};
