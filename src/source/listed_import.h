// Imports driven by object lists: "import pbg2pbl" over PBG files, and the
// target import over the PBG files and folders of a target's libraries
// (source/list_location.h). Under TARVIK_IMPORT=sync each library then
// loses the entries its list no longer names.
#pragma once

#include <memory>
#include <string>

#include "base/choice.h"
#include "base/params.h"
#include "source/ancestry_order.h"
#include "source/list_location.h"
#include "source/object_list.h"

// The state of one import command driven by object lists, handed to each
// of its lists.
struct ListedImport {
    const Settings* settings = nullptr;  // the command's
    int options = 0;                     // of import_source_file
    OrderedImports order;     // the command's imports, in ancestry order when wanted
    int libraries = 0;        // lists looked for
    bool found_list = false;  // some list was read
    // Under IMPORT_MISSING_OK: the files the lists name, and those passed over.
    std::shared_ptr<ListedFiles> files = std::make_shared<ListedFiles>();
};

// A command's ListedImport: its settings, the options, the order
// TARVIK_ORDER asks for.
ListedImport listed_import(const Settings& settings, int options);

// Imports every object of the PBG file at `pbg_path` into the library named
// after it in `library_directory` (see read_object_list), after naming the
// file. Under IMPORT_MISSING_OK a PBG file that does not exist is named and
// passed over. Under TARVIK_IMPORT=sync, once every object is imported, each
// entry of the library that no listed file names, by its file name or by its
// header, is deleted and named; a deletion the library refuses fails the
// import. A list that names nothing deletes nothing, and says so.
int import_pbg_file(ListedImport& run, const char* pbg_path, const char* library_directory);

// The same for the list that `location` found for a library of
// `library_directory`; a location without a list is reported (see
// report_list_not_found), passed over under IMPORT_MISSING_OK.
int import_located_list(ListedImport& run, const ListLocation& location,
                        const std::string& library_directory);

// Ends a command once every list is read: the imports that waited for the
// command's order; then, under IMPORT_MISSING_OK, a failure when not one
// listed file was found, else a line that counts those passed over.
int finish_listed_import(ListedImport& run);

// import pbg2pbl PATTERN, LIBRARY-DIRECTORY: every object of every matching
// PBG file; a missing export file or library fails the command.
int import_pbg2pbl_command(ScriptRun& run, ParamList& params);
// import pbg2pbl any PATTERN, LIBRARY-DIRECTORY: the same, passing over
// missing export files and libraries.
int import_pbg2pbl_any_command(ScriptRun& run, ParamList& params);
