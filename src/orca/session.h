// The ORCA session's state: the loaded library and the open session, and
// the questions the rest of the program asks of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/run.h"
#include "orca/orca_api.h"
#include "platform/platform.h"

// Property names of the version information, in the library's field order;
// also the keys read from INI files.
inline constexpr std::array<const char*, EXE_INFO_FIELDS> EXE_INFO_PROPERTY_NAMES = {
    "companyname",    "productname", "description",
    "copyright",      "fileversion", "fileversionnum",
    "productversion", "productversionnum", "manifestinfo"};
static_assert(EXE_INFO_PROPERTIES == EXE_INFO_FIELDS,
              "the run record keeps one text per field of the library's record");

// The record handed to the library, pointing into `texts` (the run record's).
ExeInfo exe_info_record(const ExeInfoTexts& texts);

// How texts cross to the loaded library: 8-bit as the system spells them, or
// UTF-16 for the wide generation. Decided by "session begin".
enum class OrcaTextForm { ansi, utf16 };

// The loaded library and its one ORCA session: one per process, as the
// library's entry points are (orca/binding.h). What the script gave the
// session, its library list and version information, is the run record's
// (base/run.h).
struct LoadedOrca {
    platform::Module module = nullptr;
    OrcaTextForm text_form = OrcaTextForm::ansi;
    OrcaHandle session_handle = 0;
};
extern LoadedOrca loaded_orca;

// 1 while an ORCA session is open; otherwise says so and gives 0.
int require_session();
// What require_session says without a session; gives 0.
int report_no_session();

// Whether the loaded library is of the wide generation, its texts crossing
// as UTF-16.
bool session_is_wide();
