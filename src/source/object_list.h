// Object lists (PBG files): one library's export files, one per line,
// between "@begin Objects" and "@end;".
#pragma once

#include <string>
#include <string_view>

#include "engine/params.h"

// Called once per listed object with the export file's path and the path of
// the library it belongs in, both valid for the call only; 0 stops the list
// with failure.
using ObjectHandler = int (*)(const char* object_path, const char* library_path, int options);

// Reads the PBG file (a marked file decoded as `wide_edition` says, see
// source/list_text.h) and calls `handler` for every listed object in file
// order. The object's export file is looked for beside the PBG file; the
// library is the PBG file's name with its last letter made 'l', in
// `library_directory` ("." when empty). `options` go to the handler
// unchanged. 1 when the list was read to its end, 0 when the file cannot be
// opened or decoded or a handler failed, and before the next object once
// the run is interrupted.
int read_object_list(const char* pbg_path, bool wide_edition, const char* library_directory,
                     ObjectHandler handler, int options);

// read_object_list without naming the PBG file first.
int walk_object_list(const char* pbg_path, bool wide_edition, const char* library_directory,
                     ObjectHandler handler, int options);

// The library that the PBG file at `pbg_path` fills: its file name with the
// last letter made 'l' ("app.pbg" gives "app.pbl"), in `library_directory`
// ("." when empty), joined with a backslash.
std::string object_list_library(std::string_view pbg_path, std::string_view library_directory);

// The handler of every caller: import_source_file of the object into the library.
int import_object(const char* object_path, const char* library_path, int options);

// import pbg2pbl PATTERN, LIBRARY-DIRECTORY: every object of every matching
// PBG file; a missing export file or library fails the command.
int import_pbg2pbl_command(ParamList& params);
// import pbg2pbl any PATTERN, LIBRARY-DIRECTORY: the same, passing over
// missing export files and libraries.
int import_pbg2pbl_any_command(ParamList& params);
