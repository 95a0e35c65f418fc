// Compiling export files back into libraries.
#pragma once

#include "base/choice.h"
#include "base/params.h"

// Option bits of import_source_file.
// The compile messages and a compile failure's error text are printed; so
// are missing library and file messages, even under IMPORT_MISSING_OK.
inline constexpr int IMPORT_REPORT = 1;
// A failed import is taken out of the library again.
inline constexpr int IMPORT_REMOVE_FAILED = 2;
// A source that does not compile counts as imported.
inline constexpr int IMPORT_COMPILE_ERRORS_OK = 4;
// A missing library or source file is passed over as a success.
inline constexpr int IMPORT_MISSING_OK = 8;

// What IMPORT_MISSING_OK gives for a file or library passed over.
inline constexpr int IMPORT_PASSED_OVER = 8;

// Imports the export file `source_file` into the library file `library`
// as the entry its header names, and its binary section, if any, as that
// entry's binary part, under the import variables of `run.settings`,
// keeping in `run` what it reads and changes. 0 after a failure (its
// message printed, unless the file held a malformed hexadecimal run); 1
// after an import; 8 when a missing file or library was passed over.
int import_source_file(ScriptRun& run, const char* source_file, const char* library, int options);

struct ListedEntries;
// import_source_file for an import driven by an object list: the entry the
// file's header names is added to `listed` (when given) before anything is
// compiled, as sync keeps what its list names.
int import_listed_source(ScriptRun& run, const char* source_file, const char* library, int options,
                         ListedEntries* listed);

// import PATTERN, LIBRARY: every matching file, reporting compile errors
// without failing on them; the first failing file ends the command.
int import_command(ScriptRun& run, ParamList& params);
// import move PATTERN, LIBRARY: as "import", deleting each imported file.
int import_move_command(ScriptRun& run, ParamList& params);
// import moveok PATTERN, LIBRARY: tries every matching file; one that
// imports cleanly is named and deleted, one that does not is taken out of
// the library again and stays.
int import_moveok_command(ScriptRun& run, ParamList& params);
