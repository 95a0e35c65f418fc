// Where the object list of a target's library is kept. Beside the
// libraries' sources as a PBG file named like the library, or, as the
// IDE keeps a workspace under source control, in a folder of its own:
// the library's path with ".src" added, under the source directory
// (ws_objects\app.pbl.src\ for app.pbl), holding the export files and,
// in most versions, the PBG file app.pbg.
#pragma once

#include <string>
#include <vector>

enum class ListPlace {
    PBG_FILE,        // SOURCE\VALUE with its last letter made 'g'
    FOLDER_PBG,      // the folder's own PBG file
    FOLDER_FILES,    // the folder's export files are the list
    NOWHERE,         // neither the PBG file nor the folder
    NOT_A_FOLDER,    // what stands where the folder would be is a file
    PBG_NOT_A_FILE,  // what stands where the folder's PBG file would be is a folder
    EMPTY_FOLDER,    // a folder without PBG file or export files
    UNREADABLE,      // a folder on the way cannot be read: what it holds is unknown
};

struct ListLocation {
    ListPlace place = ListPlace::NOWHERE;
    std::string pbg_beside;                 // the PBG file beside the sources, looked for first
    std::string folder;                     // the folder looked for next, ".." parts folded
    std::string list;                       // what the log names: the PBG file read, or the folder
    std::vector<std::string> folder_files;  // FOLDER_FILES: the list, in name order
    std::string unreadable;                 // UNREADABLE: the folder that cannot be read
    std::string reason;                     // and the system's reason
};

// Where the list of the library `value` (as the target file names it) is
// found under `source_directory`, looked at in that order.
ListLocation locate_object_list(const std::string& source_directory, const std::string& value);

// Whether a list was found to read.
bool list_found(const ListLocation& location);

// What the log names for a library whose list is not found.
const std::string& looked_for(const ListLocation& location);

// Why no list is read for the location (one of the places that are not
// found), as one phrase naming what was looked at.
std::string why_no_list(const ListLocation& location);
