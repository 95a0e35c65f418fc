// TARVIK_REGENERATE=affected: what the imports of this run changed and read,
// for "regenerateall" to regenerate only what those changes can reach.
//
// The imports (src/source/) tell this room of each entry they read and of
// each entry they are about to change; "regenerateall" asks it. An entry is
// known by its library (its full path, platform::full_path, taken under any
// spelling), its name with ASCII letters folded to lower case, and its type.
//
// A run can stop between an import and its "regenerateall". So that the
// next run is not blind to what the stopped one changed, the entries
// changed but not yet regenerated are kept in a small file beside their
// library, LIBRARY.tarvik-pending (for "app.pbl", "app.pbl.tarvik-pending"
// in the same folder), one "TYPE NAME" line each, appended and handed to
// the system before the import changes the entry; a "regenerateall" that
// ends well, with no entry left that never compiled, removes it. A last
// line without its line end is a line a stopped run did not finish: it
// named a change not yet made, and is not read. The first line written
// after one writes the file whole (aside, then renamed over it), so that
// no line is joined to it; every other change costs one line, not the
// file again.
// Two spellings of one library (".\a.pbl" in the list, "A.PBL" on an
// import) are one library here (platform::path_identity).
//
// What the room knows lives in the run record (`run.changes`, a RunChanges
// of base/import_record.h), which each function is handed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/choice.h"
#include "base/import_record.h"

// True when TARVIK_REGENERATE held, in `settings`, nothing, "all" or
// "affected", giving in `affected` which; otherwise says so and gives false.
bool regenerate_scope_accepted(const Settings& settings, bool& affected);

// TARVIK_REGENERATE=affected: imports record what they read and change.
bool affected_regeneration_wanted(const Settings& settings);

// The file that keeps the changed entries of `full_library`.
std::string pending_file_of(const std::string& full_library);

// An import read the entry's source (in the library's 8-bit text, or as
// UTF-16LE bytes when `utf16`): the closure takes its names from it, and
// the order of the regeneration its ancestor, without exporting it again.
void note_entry_read(RunChanges& run_changes, const std::string& full_library, const char* name,
                     std::int32_t type, std::string_view source, bool utf16);

// An import is about to compile, store or delete the entry: it is noted,
// and written to the library's pending file first. False, having said so,
// when that file cannot be written.
bool note_entry_changing(RunChanges& run_changes, const std::string& full_library, const char* name,
                         std::int32_t type);

// The read source of the entry (base/import_record.h), or null when no
// import of this run read it.
const ReadSource* source_read_in_run(RunChanges& run_changes, const std::string& full_library,
                                     const std::string& name, std::int32_t type);

// An entry changed and not yet regenerated, its name folded.
struct ChangedEntry {
    std::string name;
    std::int32_t type;
};

// The entries of `full_library` changed in this run or in one that stopped
// before regenerating them.
std::vector<ChangedEntry> changed_entries(RunChanges& run_changes, const std::string& full_library);

// The entries changed in this run in libraries other than `full_libraries`
// (a library the list no longer holds): what still names them may no
// longer compile.
std::vector<ChangedEntry> changed_elsewhere(RunChanges& run_changes,
                                            const std::vector<std::string>& full_libraries);

// Once they are regenerated: the library's changed entries are forgotten and
// its pending file removed.
void forget_changes(RunChanges& run_changes, const std::string& full_library);
