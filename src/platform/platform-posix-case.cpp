// Paths spelled in other letter case, found as Windows finds them.
//
// A script written on Windows may spell any part of a path in any letter
// case. The exact spelling is tried first, so a path spelled as on disk
// costs one look-up; only where a part is missing is its folder read and the
// part matched without regard to case. Folders read so are kept for the
// run, so that a walk over thousands of files in a folder spelled otherwise
// reads that folder once; what this process creates, renames or deletes is
// written into the kept listing rather than read again. A name found in a
// kept listing is taken as there (the call on it fails if it has gone); a
// name missing from it, or matched several times, is looked up again in
// the folder as it is now, should it have changed since.
#include "platform/platform-posix-detail.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform::detail {
namespace {

// The comparison of the pattern matcher: ASCII letters folded, every other
// byte as it is (names need not be UTF-8).
std::string folded(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};

    bool operator==(const Stamp& other) const {
        return device == other.device && inode == other.inode &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

bool folder_stamp(const std::string& folder, Stamp& stamp) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    stamp = {info.st_dev, info.st_ino, info.st_mtim};
    return true;
}

// One folder's names, grouped by their folded spelling.
struct Listing {
    Stamp stamp;
    // Changed by this process since it was stamped: the next stamp read is
    // taken as its own, without reading the folder again.
    bool changed_here = false;
    std::unordered_map<std::string, std::vector<std::string>> names;

    void add(const std::string& name) {
        std::vector<std::string>& spellings = names[folded(name)];
        if (std::find(spellings.begin(), spellings.end(), name) == spellings.end())
            spellings.push_back(name);
    }
    void remove(const std::string& name) {
        auto group = names.find(folded(name));
        if (group == names.end()) return;
        std::erase(group->second, name);
        if (group->second.empty()) names.erase(group);
    }
};

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool read_listing(const std::string& folder, Listing& listing) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return false;
    listing.names.clear();
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") listing.add(name);
    }
    return true;
}

// The folders read in this run, by the spelling that reached them. A
// relative spelling stands for a folder under the current directory, so a
// change of directory forgets them all.
struct FolderCache {
    std::mutex lock;
    std::unordered_map<std::string, Listing> folders;
    // The folder part of a path as given, by the spelling found for it.
    std::unordered_map<std::string, std::string> found_folders;
};

FolderCache& cache() {
    static FolderCache instance;
    return instance;
}

// A folder changed within the last second may change again without its
// modification time moving (file systems keep coarse clocks): a listing
// read then is not taken as proof that a name is missing.
bool changed_lately(const Stamp& stamp) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return stamp.modified.tv_sec + 1 >= now.tv_sec;
}

// How far a kept listing is trusted: as it stands (a name found in it is
// taken as there, and the call on it tells otherwise), or checked against
// the folder's stamp (before a name is called missing or ambiguous).
enum class Trust { KEPT, CHECKED };

// The listing of `folder`, read when it is not kept or no longer trusted;
// null when it cannot be read. `was_read` tells whether this call read it.
const Listing* folder_listing(const std::string& folder, Trust trust, bool& was_read) {
    was_read = false;
    auto& folders = cache().folders;
    auto kept = folders.find(folder);
    if (kept != folders.end() && trust == Trust::KEPT) return &kept->second;
    Stamp stamp;
    if (!folder_stamp(folder, stamp)) return nullptr;
    if (kept != folders.end()) {
        Listing& listing = kept->second;
        if (listing.changed_here) {
            listing.stamp = stamp;
            listing.changed_here = false;
        }
        if (listing.stamp == stamp && !changed_lately(stamp)) return &listing;
    }
    Listing listing;
    listing.stamp = stamp;
    if (!read_listing(folder, listing)) return nullptr;
    was_read = true;
    return &(folders[folder] = std::move(listing));
}

struct Part {
    std::size_t begin;
    std::size_t end;
};

std::vector<Part> path_parts(const std::string& path) {
    std::vector<Part> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (end > at) parts.push_back({at, end});
        at = end + 1;
    }
    return parts;
}

bool exists_as_spelled(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string joined(const std::string& folder, std::string_view name, bool absolute) {
    if (folder.empty()) return (absolute ? "/" : "") + std::string(name);
    return folder + "/" + std::string(name);
}

// The folder holding `path` and its last name, as the cache keys them.
bool split_last(const std::string& path, std::string& folder, std::string& name) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    return !name.empty() && name != "." && name != "..";
}

enum class Choice { ONE, NONE, SEVERAL };

// The exact spelling wins; otherwise the one name equal without regard to case.
Choice choose(const Listing& listing, const std::string& part, std::string& chosen,
              std::vector<std::string>& candidates) {
    auto group = listing.names.find(folded(part));
    if (group == listing.names.end()) return Choice::NONE;
    const std::vector<std::string>& spellings = group->second;
    if (std::find(spellings.begin(), spellings.end(), part) != spellings.end()) {
        chosen = part;
        return Choice::ONE;
    }
    if (spellings.size() == 1) {
        chosen = spellings.front();
        return Choice::ONE;
    }
    candidates = spellings;
    std::sort(candidates.begin(), candidates.end());
    return Choice::SEVERAL;
}

// The deepest number of leading parts that exist as spelled; the whole
// path is already known to be missing.
std::size_t parts_found_as_spelled(const std::string& path, const std::vector<Part>& parts) {
    std::size_t count = parts.size() - 1;
    while (count > 0 && !exists_as_spelled(path.substr(0, parts[count - 1].end))) --count;
    return count;
}

}  // namespace

namespace {

// `name` looked up in `folder` (as found): FOUND with the name on disk in
// `chosen`, MISSING, or AMBIGUOUS; `readable` false when the folder cannot
// be read.
PathLookup find_in_folder(const std::string& folder, const std::string& name, bool creating,
                          std::string& chosen, CaseAmbiguity& ambiguity, bool& readable) {
    bool was_read = false;
    const Listing* listing = folder_listing(folder, Trust::KEPT, was_read);
    readable = listing != nullptr;
    if (!readable) return PathLookup::MISSING;
    Choice choice = choose(*listing, name, chosen, ambiguity.matches);
    // A kept listing may lack what changed since; a name missing from it is
    // no reason to look again when a file of that name is about to be made.
    if (!was_read && (choice == Choice::SEVERAL || (choice == Choice::NONE && !creating))) {
        listing = folder_listing(folder, Trust::CHECKED, was_read);
        readable = listing != nullptr;
        if (!readable) return PathLookup::MISSING;
        choice = choose(*listing, name, chosen, ambiguity.matches);
    }
    if (choice == Choice::SEVERAL) {
        ambiguity.part = name;
        return PathLookup::AMBIGUOUS;
    }
    return choice == Choice::ONE ? PathLookup::FOUND : PathLookup::MISSING;
}

bool is_dot_name(const std::string& name) { return name == "." || name == ".."; }

// Where the folder part of a path was found before: its last name alone is
// then looked up, so that a walk over the files of a folder spelled
// otherwise reads no folder above it again. False when that folder is not
// known (or no longer readable).
bool find_in_known_folder(const std::string& path, bool creating, PathLookup& lookup,
                          std::string& found, CaseAmbiguity& ambiguity) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) return false;
    auto known = cache().found_folders.find(path.substr(0, slash));
    if (known == cache().found_folders.end()) return false;
    const std::string name = path.substr(slash + 1);
    if (is_dot_name(name)) return false;
    std::string chosen;
    bool readable = false;
    lookup = find_in_folder(known->second, name, creating, chosen, ambiguity, readable);
    if (!readable) {
        cache().found_folders.erase(known);
        return false;
    }
    found = known->second + "/" + (lookup == PathLookup::FOUND ? chosen : name);
    return true;
}

}  // namespace

PathLookup find_spelling(const std::string& path, bool creating, bool tried_as_spelled,
                         std::string& found, CaseAmbiguity& ambiguity) {
    found = path;
    if (path.empty()) return PathLookup::FOUND;
    std::unique_lock<std::mutex> guard(cache().lock, std::defer_lock);
    PathLookup known = PathLookup::MISSING;
    // A file to be made in a folder known already: its kept listing tells
    // whether the name is there in any case, exactly spelled or not, and
    // the file is made or opened without a look-up of its own.
    if (creating) {
        guard.lock();
        if (find_in_known_folder(path, creating, known, found, ambiguity)) return known;
        guard.unlock();
    }
    if (!tried_as_spelled) {
        if (exists_as_spelled(path)) return PathLookup::FOUND;
        // A name too long, a folder closed: the call itself reports why.
        if (errno != ENOENT && errno != ENOTDIR) return PathLookup::MISSING;
    }
    guard.lock();
    if (!creating && find_in_known_folder(path, creating, known, found, ambiguity)) return known;
    found = path;
    const std::vector<Part> parts = path_parts(path);
    if (parts.empty()) return PathLookup::MISSING;
    const bool absolute = path.front() == '/';
    std::size_t index = parts_found_as_spelled(path, parts);
    std::string spelled = index == 0 ? std::string() : path.substr(0, parts[index - 1].end);

    for (; index < parts.size(); ++index) {
        const Part& part = parts[index];
        const std::string name = path.substr(part.begin, part.end - part.begin);
        if (is_dot_name(name)) {
            spelled = joined(spelled, name, absolute);
            continue;
        }
        const std::string folder = spelled.empty() ? (absolute ? "/" : ".") : spelled;
        std::string chosen;
        bool readable = false;
        const PathLookup lookup =
            find_in_folder(folder, name, creating, chosen, ambiguity, readable);
        if (!readable) return PathLookup::MISSING;
        if (lookup == PathLookup::AMBIGUOUS) return lookup;
        const bool last = index + 1 == parts.size();
        if (last && part.begin > 1 && path.back() != '/') {
            cache().found_folders[path.substr(0, part.begin - 1)] = folder;
        }
        if (lookup == PathLookup::MISSING) {
            found = joined(spelled, std::string_view(path).substr(part.begin), absolute);
            return lookup;
        }
        spelled = joined(spelled, chosen, absolute);
    }
    if (path.back() == '/') spelled += '/';
    found = spelled;
    return PathLookup::FOUND;
}

namespace {

// Runs `change` on the kept names of the folder of `path` and its last part,
// when that folder is kept, and marks the folder changed by tarvik.
template <typename Change>
void change_kept_folder(const std::string& path, Change change) {
    std::string folder;
    std::string name;
    if (!split_last(path, folder, name)) return;
    const std::lock_guard<std::mutex> guard(cache().lock);
    auto kept = cache().folders.find(folder);
    if (kept == cache().folders.end()) return;
    change(kept->second, name);
    kept->second.changed_here = true;
}

}  // namespace

void note_name_added(const std::string& path) {
    change_kept_folder(path, [](auto& names, const std::string& name) { names.add(name); });
}

void note_name_removed(const std::string& path) {
    change_kept_folder(path, [](auto& names, const std::string& name) { names.remove(name); });
}

NameMatch match_name(std::string_view found, std::string_view wanted) {
    if (found == wanted) return NameMatch::SAME;
    return folded(found) == folded(wanted) ? NameMatch::OTHER_CASE : NameMatch::DIFFERENT;
}

void forget_folders() {
    const std::lock_guard<std::mutex> guard(cache().lock);
    cache().folders.clear();
    cache().found_folders.clear();
}

}  // namespace platform::detail
