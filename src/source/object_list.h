// Object lists: the export files of one library. A PBG file names them, one
// per line between "@begin Objects" and "@end;"; a folder of the IDE's
// workspace (see source/list_location.h) holds them as its files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "source/import_encoding.h"

// One library's list, read whole before any of its objects is imported.
struct ObjectList {
    std::string library_path;          // the library the objects go into
    std::vector<std::string> objects;  // the export files, in list order
};

// Reads the PBG file (a marked file decoded as `wide_edition` says, an
// unmarked one as `encoding` says, see source/list_text.h) into `list`: every listed object, in file order,
// looked for beside the PBG file whatever directory the line names; the
// library is the PBG file's name with its last letter made 'l', in
// `library_directory` ("." when empty). 1, or 0 after saying why the file
// cannot be opened or decoded.
int read_object_list(const char* pbg_path, bool wide_edition, ImportEncoding encoding,
                     const char* library_directory, ObjectList& list);

// The export files of `folder` (files named *.sr? for the letter of an entry
// type, in any letter case), in name order (ASCII letters compared as
// capitals, as Windows sorts them), each as `folder`, a backslash and the
// name. False, with the system's reason in platform::last_error_text(),
// when the folder cannot be listed.
bool list_export_folder(const std::string& folder, std::vector<std::string>& objects);

// Whether `name` is named like an export file: "*.sr" and an entry type's letter.
bool named_like_export_file(std::string_view name);

// The library that the PBG file at `pbg_path` fills: its file name with the
// last letter made 'l' ("app.pbg" gives "app.pbl"), in `library_directory`
// ("." when empty), joined with a backslash.
std::string object_list_library(std::string_view pbg_path, std::string_view library_directory);
