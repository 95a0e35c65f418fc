// Changes to watched files, as the kernel reports them (inotify).
//
// A file is watched twice: its inode, for writes, truncations and changes of
// its attributes, and its folder, for a name created, renamed or removed
// there (another file renamed into place lands on a new inode, which the
// first watch does not see). The kernel queues an event before the call that
// made the change returns, so whatever another process on this machine did
// before our next look is in the queue by then. A full queue counts as a
// change of every file. A file system that other machines write to (NFS,
// SMB and the like) reports only this machine's changes: files there are not
// watched, and their callers look at them every time.
#include "platform/platform.h"

#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

constexpr std::uint32_t FILE_EVENTS =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr std::uint32_t FOLDER_EVENTS = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

struct Watched {
    std::string folder;
    std::string name;
    int file_watch = -1;
    int folder_watch = -1;
    std::uint64_t changes = 0;
};

struct Watcher {
    std::mutex lock;
    int queue = -1;
    bool unavailable = false;
    std::vector<Watched> files;
};

Watcher& watcher() {
    static Watcher instance;
    return instance;
}

// Magic numbers of statfs(2) for file systems that other machines change.
bool shared_with_other_machines(const char* path) {
    struct statfs info {};
    if (statfs(path, &info) != 0) return true;
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x65735546:  // FUSE
        case 0x00C36400:  // Ceph
        case 0x01021997:  // 9P
        case 0x5346414F:  // AFS
        case 0x73757245:  // Coda
        case 0x01161970:  // GFS2
        case 0x7461636F:  // OCFS2
        case 0x0BD00BD0:  // Lustre
            return true;
        default: return false;
    }
}

bool split_path(std::string_view path, std::string& folder, std::string& name) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    if (slash == std::string_view::npos) {
        folder.assign(".");
    } else {
        folder.assign(path.substr(0, slash == 0 ? 1 : slash));
    }
    name.assign(path.substr(name_start));
    return !name.empty();
}

bool open_queue(Watcher& state) {
    if (state.queue >= 0) return true;
    if (state.unavailable) return false;
    state.queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    state.unavailable = state.queue < 0;
    return !state.unavailable;
}

// The inode the name reaches now is watched from here on; false when no
// file has that name (or no watch is left).
bool arm(Watcher& state, Watched& file) {
    std::string path = file.folder;
    path += '/';
    path += file.name;
    if (file.folder_watch < 0) {
        file.folder_watch =
            inotify_add_watch(state.queue, file.folder.c_str(), FOLDER_EVENTS | IN_ONLYDIR);
    }
    file.file_watch = inotify_add_watch(state.queue, path.c_str(), FILE_EVENTS);
    return file.file_watch >= 0 && file.folder_watch >= 0;
}

// Counts the event for the files it concerns; true for a file whose name
// may now reach another inode (created, renamed, removed), which is then
// watched again.
void count_event(Watcher& state, const inotify_event& event, std::vector<Watched*>& to_arm) {
    for (Watched& file : state.files) {
        const bool about_file = event.wd == file.file_watch;
        const bool about_folder = event.wd == file.folder_watch;
        const bool about_name = about_folder && event.len > 0 && file.name == event.name;
        if (!(event.mask & IN_Q_OVERFLOW) && !about_file && !about_name) continue;
        ++file.changes;
        if (about_folder && event.mask & IN_IGNORED) file.folder_watch = -1;
        if (about_file && event.mask & IN_IGNORED) file.file_watch = -1;
        if (about_name || event.mask & (IN_Q_OVERFLOW | IN_MOVE_SELF | IN_DELETE_SELF)) {
            to_arm.push_back(&file);
        }
    }
}

// Reads what the kernel queued; false when nothing more is queued.
bool read_events(Watcher& state, std::vector<Watched*>& to_arm) {
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    const ssize_t length = read(state.queue, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) return true;
    if (length <= 0) {
        // EAGAIN: the queue is empty. Anything else: trust no watch.
        if (length < 0 && errno != EAGAIN) {
            for (Watched& file : state.files) {
                ++file.changes;
                to_arm.push_back(&file);
            }
        }
        return false;
    }
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        count_event(state, *event, to_arm);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return true;
}

}  // namespace

int watch_file(const char* path) {
    Watcher& state = watcher();
    const std::lock_guard<std::mutex> guard(state.lock);
    std::string folder;
    std::string name;
    if (!split_path(path, folder, name) || !open_queue(state)) return -1;
    for (std::size_t i = 0; i < state.files.size(); ++i) {
        if (state.files[i].folder == folder && state.files[i].name == name) {
            return static_cast<int>(i);
        }
    }
    if (shared_with_other_machines(folder.c_str())) return -1;
    Watched file;
    file.folder = std::move(folder);
    file.name = std::move(name);
    if (!arm(state, file)) return -1;
    state.files.push_back(std::move(file));
    return static_cast<int>(state.files.size() - 1);
}

void collect_file_changes() {
    Watcher& state = watcher();
    const std::lock_guard<std::mutex> guard(state.lock);
    if (state.queue < 0) return;
    std::vector<Watched*> to_arm;
    while (read_events(state, to_arm)) {
    }
    // Watched again after the queue was read: a change made after this is
    // queued against the inode the name reaches now.
    for (Watched* file : to_arm) arm(state, *file);
}

std::uint64_t file_changes(int watch) {
    Watcher& state = watcher();
    const std::lock_guard<std::mutex> guard(state.lock);
    if (watch < 0 || static_cast<std::size_t>(watch) >= state.files.size()) return 0;
    Watched& file = state.files[static_cast<std::size_t>(watch)];
    // No file of that name when last armed: changed at every look, until
    // the name reaches one again.
    if (file.file_watch < 0 || file.folder_watch < 0) {
        ++file.changes;
        arm(state, file);
    }
    return file.changes;
}

}  // namespace platform
