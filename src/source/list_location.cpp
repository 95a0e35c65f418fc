#include "source/list_location.h"

#include <vector>

#include "base/messages.h"
#include "base/text.h"
#include "platform/platform.h"
#include "source/object_list.h"

namespace {

// The one name a look-up of `path` finds, with what it is; false when
// nothing is there.
bool find_one(const std::string& path, platform::FoundFile& found) {
    std::vector<platform::FoundFile> files;
    if (!platform::find_files(path.c_str(), files) || files.empty()) return false;
    found = files.front();
    return true;
}

// The library's file name with its last letter made 'g'.
std::string pbg_name(const std::string& value) {
    std::string name = value.substr(path_name_start(value));
    if (!name.empty()) name.back() = 'g';
    return name;
}

ListPlace folder_place(const std::string& folder, const std::string& folder_pbg,
                       std::vector<std::string>& folder_files) {
    platform::FoundFile found;
    if (!find_one(folder, found)) return ListPlace::NOWHERE;
    if (!found.is_directory) return ListPlace::NOT_A_FOLDER;
    if (find_one(folder_pbg, found)) {
        if (found.is_directory) return ListPlace::PBG_NOT_A_FILE;
        return ListPlace::FOLDER_PBG;
    }
    if (!list_export_folder(folder, folder_files) || folder_files.empty())
        return ListPlace::EMPTY_FOLDER;
    return ListPlace::FOLDER_FILES;
}

// Why no list is read, as one sentence naming what was looked at.
std::string not_found_text(const ListLocation& location) {
    switch (location.place) {
        case ListPlace::NOT_A_FOLDER: return "\"" + location.folder + "\" is not a folder";
        case ListPlace::PBG_NOT_A_FILE:
            return "\"" + location.list + "\" is a folder, not a PBG file";
        case ListPlace::EMPTY_FOLDER:
            return "no PBG file or export file in folder \"" + location.folder + "\"";
        default:
            return "can't find PBG file \"" + location.pbg_beside + "\" or folder \"" +
                   location.folder + "\"";
    }
}

}  // namespace

ListLocation locate_object_list(const std::string& source_directory, const std::string& value) {
    ListLocation location;
    location.pbg_beside = source_directory + "\\" + value;
    location.pbg_beside.back() = 'g';
    location.folder = fold_dot_parts(source_directory + "\\" + value + ".src");
    if (platform::path_exists(location.pbg_beside.c_str())) {
        location.place = ListPlace::PBG_FILE;
        location.list = location.pbg_beside;
        return location;
    }
    std::string folder_pbg = location.folder + "\\" + pbg_name(value);
    location.place = folder_place(location.folder, folder_pbg, location.folder_files);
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

bool report_list_not_found(const ListLocation& location, bool missing_ok) {
    if (location.place == ListPlace::NOWHERE && missing_ok) {
        print_msg("\tno PBG file \"%s\": library passed over\n", location.pbg_beside.c_str());
        return true;
    }
    const std::string why = not_found_text(location);
    if (!missing_ok) return fail("%s\n", why.c_str());
    print_msg("\t%s: library passed over\n", why.c_str());
    return true;
}
