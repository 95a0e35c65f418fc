// --check of the import and export commands (see base/command_check.h).
#pragma once

#include <string>

#include "base/choice.h"
#include "base/params.h"
#include "source/list_location.h"
#include "source/object_list.h"

// import and import move PATTERN, LIBRARY
int import_check(ScriptRun& run, ParamList& params);
// import moveok PATTERN, LIBRARY: a file the library refuses only stays
// where it is, so neither the files' contents nor the library are held
// against it.
int import_moveok_check(ScriptRun& run, ParamList& params);
int import_pbg2pbl_check(ScriptRun& run, ParamList& params);
int import_pbg2pbl_any_check(ScriptRun& run, ParamList& params);
int export_check(ScriptRun& run, ParamList& params);

// The export file at `path` as an import reads it: present (else the
// import's message) and accepted by the reader of the generation, or by
// either reader when the generation is not known (then the 8-bit reader's
// message names the fault).
int check_export_file(const ScriptRun& run, const std::string& path);

// The PBG file at `pbg_path` as "import pbg2pbl" reads it, with every object
// it lists and the library they go into (in `library_directory`);
// `missing_ok` passes over missing objects and libraries as "any" does, and
// `files`, when given, counts them as the run does (see ListedFiles). 1
// when nothing was found wrong.
int check_object_list(const ScriptRun& run, const std::string& pbg_path,
                      const std::string& library_directory, bool missing_ok,
                      ListedFiles* files = nullptr);

// The list that `location` found for a library of `library_directory`, as
// the target import reads it; a location without a list fails as the run
// fails (not under `missing_ok`). `files` as for check_object_list.
int check_located_list(const ScriptRun& run, const ListLocation& location,
                       const std::string& library_directory, bool missing_ok,
                       ListedFiles* files = nullptr);
