// Imports driven by object lists: "import pbg2pbl" over PBG files, and the
// target import over the PBG files and folders of a target's libraries
// (source/list_location.h). Each command makes one plan of its lists
// (source/list_plan.h) and runs it here; under TARVIK_IMPORT=sync each
// library then loses the entries its list no longer names.
#pragma once

#include <string>

#include "base/choice.h"
#include "base/params.h"
#include "source/import.h"
#include "source/list_plan.h"

// The import options (of import_source_file) of "import pbg2pbl" and of
// "import pbg2pbl any".
inline constexpr int PBG2PBL_OPTIONS = IMPORT_COMPILE_ERRORS_OK;
inline constexpr int PBG2PBL_ANY_OPTIONS = IMPORT_COMPILE_ERRORS_OK | IMPORT_MISSING_OK;

// How a command with the import options `options` (of import_source_file)
// and the run's settings reads its lists.
ListReading listed_reading(const Settings& settings, int options);

// Runs the steps of `plan` in its order: each list named or passed over,
// each object imported, and under sync each library's entries that no
// listed file names, by its file name or by its header, deleted and named
// (a list that names nothing deletes nothing, and says so). The first
// failing step (a list that cannot be read, an import, a deletion the
// library refuses) ends the command.
int import_planned_lists(ScriptRun& run, int options, ListPlan& plan);

// Ends a command once its plan ran: under IMPORT_MISSING_OK, a failure when
// not one listed file was found, else a line that counts those passed over.
int finish_listed_import(const ListPlan& plan, int options);

// import pbg2pbl PATTERN, LIBRARY-DIRECTORY: every object of every matching
// PBG file; a missing export file or library fails the command.
int import_pbg2pbl_command(ScriptRun& run, ParamList& params);
// import pbg2pbl any PATTERN, LIBRARY-DIRECTORY: the same, passing over
// missing export files and libraries, and a PBG file named without
// wildcards that does not exist.
int import_pbg2pbl_any_command(ScriptRun& run, ParamList& params);

// Whether `pattern` names one PBG file, without wildcards, that does not
// exist: "import pbg2pbl any" passes it over rather than failing to match.
bool names_missing_object_list(const std::string& pattern);
