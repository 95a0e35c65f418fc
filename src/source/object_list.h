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

// The export files that the lists of one command under "any" name. Such a
// command passes over a file it does not find; a command that finds none
// at all was most likely given the wrong folder (PBG files that name the
// paths of the IDE's workspace, say, while the sources are in ws_objects).
struct ListedFiles {
    std::size_t named = 0;        // by every list
    std::size_t missing = 0;      // of them not found
    bool unknown = false;         // some list's files cannot be known yet (--check)
    std::string first_list;       // the first list that names a file, as the log names it
    std::string first_directory;  // where that list's files are looked for
};

// Counts the files of `list`, named `shown` in the log, as named.
void note_listed_files(ListedFiles& files, const ObjectList& list, const std::string& shown);

// 1, unless the lists name files and not one of them was found: then the
// failure names the first list that names a file and where its files were
// looked for.
int fail_when_no_listed_file_found(const ListedFiles& files);

// Reads the PBG file (a marked file decoded as `wide_edition` says, an
// unmarked one as `encoding` says, see source/list_text.h) into `list`:
// every listed object, in file order, looked for beside the PBG file
// whatever directory the line names; the library is the PBG file's name
// with its last letter made 'l', in `library_directory` ("." when empty).
// Inside the quotes two backslashes are one and a code escape is its
// character (see source/list_text.h). 1, or 0 after saying why the file
// cannot be opened or decoded, or names a character the system's 8-bit
// form lacks.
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
