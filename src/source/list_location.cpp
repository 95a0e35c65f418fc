/*
 * Finds where a library's object list is kept by trying places in a fixed order: the PBG file
 * beside the sources, then the library's folder, the PBG file in it, and last its export files.
 * locate_object_list records the outcome and the paths in a ListLocation; the other public
 * functions only read that record and do not look at the disk again.
 */
#include "source/list_location.h"

#include <vector>

#include "base/text.h"
#include "platform/platform.h"
#include "source/object_list.h"

namespace {

enum class LookUp { FOUND, MISSING, UNREADABLE };

// The one name a look-up of `path` finds, with what it is; MISSING when
// nothing is there, UNREADABLE when the folder that would hold it cannot
// be read (the system's reason in platform::last_error_text()).
LookUp find_one(const std::string& path, platform::FoundFile& found) {
    std::vector<platform::FoundFile> files;
    // The kind of failure is asked for at once, before another platform call can replace the last
    // error.
    if (!platform::find_files(path.c_str(), files))
        return platform::last_error_is_missing() ? LookUp::MISSING : LookUp::UNREADABLE;
    if (files.empty()) return LookUp::MISSING;
    found = files.front();
    return LookUp::FOUND;
}

// The library's file name with its last letter made 'g'.
std::string pbg_name(const std::string& value) {
    // "lib\app.pbl" gives "app.pbg". The name is empty when the value ends in a separator, and
    // back() must not be called on it then.
    std::string name = value.substr(path_name_start(value));
    if (!name.empty()) name.back() = 'g';
    return name;
}

// The folder that holds `path`, without its separator.
std::string parent_folder(const std::string& path) {
    const std::size_t separator = last_path_separator(path);
    if (separator == std::string::npos) return ".";
    // A separator at the very start is kept, as it is the root folder itself; cutting it would
    // leave an empty path.
    return path.substr(0, separator == 0 ? 1 : separator);
}

// `folder` cannot be read: what the last failed call says is why.
ListPlace unreadable(ListLocation& location, const std::string& folder) {
    // Call it straight after the failed call, while the last error is still that one. It gives the
    // place, so callers can return its result directly.
    location.unreadable = folder;
    location.reason = platform::last_error_text();
    cut_trailing_blanks(location.reason);
    return ListPlace::UNREADABLE;
}

ListPlace folder_place(ListLocation& location, const std::string& folder_pbg) {
    platform::FoundFile found;
    switch (find_one(location.folder, found)) {
        case LookUp::MISSING: return ListPlace::NOWHERE;
        // The look-up of the folder itself failed, so its parent is the one that could not be
        // read. Further down, the folder is named instead.
        case LookUp::UNREADABLE: return unreadable(location, parent_folder(location.folder));
        case LookUp::FOUND: break;
    }
    // This has to be asked before the next look-up, which overwrites `found`.
    if (!found.is_directory) return ListPlace::NOT_A_FOLDER;
    switch (find_one(folder_pbg, found)) {
        case LookUp::FOUND:
            return found.is_directory ? ListPlace::PBG_NOT_A_FILE : ListPlace::FOLDER_PBG;
        case LookUp::UNREADABLE: return unreadable(location, location.folder);
        case LookUp::MISSING: break;
    }
    if (!list_export_folder(location.folder, location.folder_files)) {
        // A folder that holds nothing lists as a name that is not there.
        if (platform::last_error_is_missing()) return ListPlace::EMPTY_FOLDER;
        return unreadable(location, location.folder);
    }
    return location.folder_files.empty() ? ListPlace::EMPTY_FOLDER : ListPlace::FOLDER_FILES;
}

}  // namespace

ListLocation locate_object_list(const std::string& source_directory, const std::string& value) {
    ListLocation location;
    // For "app.pbl" under "src" this makes "src\app.pbg" and the folder "src\app.pbl.src". The
    // separator keeps the string from being empty when back() is called.
    location.pbg_beside = source_directory + "\\" + value;
    location.pbg_beside.back() = 'g';
    location.folder = fold_dot_parts(source_directory + "\\" + value + ".src");
    // A PBG file here settles the matter: the folder is not looked at, even if it holds a list
    // too.
    if (platform::path_exists(location.pbg_beside.c_str())) {
        location.place = ListPlace::PBG_FILE;
        location.list = location.pbg_beside;
        return location;
    }
    std::string folder_pbg = location.folder + "\\" + pbg_name(value);
    // Besides giving the place, this fills folder_files, or unreadable and reason, in `location`.
    location.place = folder_place(location, folder_pbg);
    if (location.place == ListPlace::FOLDER_PBG || location.place == ListPlace::PBG_NOT_A_FILE)
        location.list = folder_pbg;
    else
        location.list = location.folder;
    return location;
}

bool list_found(const ListLocation& location) {
    return location.place == ListPlace::PBG_FILE || location.place == ListPlace::FOLDER_PBG ||
           location.place == ListPlace::FOLDER_FILES;
}

// The result refers into `location`, so it must not outlive it. For NOWHERE, `list` holds the
// folder, yet the PBG file beside the sources is named.
const std::string& looked_for(const ListLocation& location) {
    return location.place == ListPlace::NOWHERE ? location.pbg_beside : location.list;
}

std::string why_no_list(const ListLocation& location) {
    switch (location.place) {
        case ListPlace::NOT_A_FOLDER: return "\"" + location.folder + "\" is not a folder";
        case ListPlace::PBG_NOT_A_FILE:
            return "\"" + location.list + "\" is a folder, not a PBG file";
        case ListPlace::EMPTY_FOLDER:
            return "no PBG file or export file in folder \"" + location.folder + "\"";
        case ListPlace::UNREADABLE:
            // This may be the parent of location.folder, so the recorded path is named.
            return "can't read folder \"" + location.unreadable + "\": " + location.reason;
        default:
            return "can't find PBG file \"" + location.pbg_beside + "\" or folder \"" +
                   location.folder + "\"";
    }
}
