// The ORCA session's state: the loaded library, the open session, the
// library list and the version information for the next executable, and
// the questions the rest of the program asks of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orca/orca_api.h"
#include "platform/platform.h"

// PBD flag of a library-list line that was neither "1" nor "0".
inline constexpr std::int32_t PBD_FLAG_INVALID = -99;

struct LibListEntry {
    std::string library_path;
    // 1: built as a dynamic library of its own; 0: goes into the executable.
    std::int32_t pbd_flag = 1;
    std::string pbr_path;  // the PBR file of its dynamic library; empty when none
};

// Property names of the version information, in the library's field order;
// also the keys read from INI files.
inline constexpr std::array<const char*, EXE_INFO_FIELDS> EXE_INFO_PROPERTY_NAMES = {
    "companyname",    "productname", "description",
    "copyright",      "fileversion", "fileversionnum",
    "productversion", "productversionnum", "manifestinfo"};

// The owned texts behind an ExeInfo record; an unset property has no value.
struct ExeInfoTexts {
    std::array<std::optional<std::string>, EXE_INFO_FIELDS> values;
};

// The record handed to the library, pointing into `texts`.
ExeInfo exe_info_record(const ExeInfoTexts& texts);

// How texts cross to the loaded library: 8-bit as the system spells them, or
// UTF-16 for the wide generation. Decided by "session begin".
enum class OrcaTextForm { ansi, utf16 };

struct SessionState {
    platform::Module orca_module = nullptr;
    OrcaTextForm text_form = OrcaTextForm::ansi;
    OrcaHandle session_handle = 0;
    std::vector<LibListEntry> library_list;  // in the order the lines were given
    bool list_applied = false;
    // Survives "session end"; dropped by the next "session begin".
    std::optional<ExeInfoTexts> exe_info;
};
extern SessionState session_state;

// 1 while an ORCA session is open; otherwise says so and gives 0.
int require_session();
// What require_session says without a session; gives 0.
int report_no_session();

// Whether the loaded library is of the wide generation, its texts crossing
// as UTF-16.
bool session_is_wide();

void free_exe_info();
