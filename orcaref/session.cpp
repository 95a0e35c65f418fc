/*
 * Keeps the open sessions in one list under a mutex and turns a library name from a caller into an
 * up-to-date image inside its session. A name passes through system_spelling and resolve_path, and
 * the resulting path is the key of session.libraries. open_named_library then either hands out the
 * image as it stands or has refresh_library look at the file. Failures come back as an Outcome
 * carrying the code and a text that quotes the name as given.
 */
#include "session.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "generation.h"
#include "paths.h"
#include "platform/platform.h"

namespace orcaref {
namespace {

struct SessionRegistry {
    std::mutex lock;
    std::vector<std::unique_ptr<Session>> sessions;
};

SessionRegistry& registry() {
    // Built on first use; the language makes that happen once even when several threads arrive
    // together.
    static SessionRegistry instance;
    return instance;
}

// A handle is the session's address as a number. Handles from callers are compared with it and not
// dereferenced.
OrcaHandle handle_of(const Session* session) { return reinterpret_cast<OrcaHandle>(session); }

Outcome library_failure(std::int32_t code, const NamedLibrary& library) {
    // Any other failure is a missing file; the resolved path goes along so that a folder gets its
    // own wording.
    if (code == RESULT_NOT_A_LIBRARY) return not_an_orcaref_library(library.given);
    return library_not_found(library.given, library.path);
}

}  // namespace

Outcome not_an_orcaref_library(const std::string& given) {
    return failure(RESULT_NOT_A_LIBRARY, quoted(given) + " is not an orcaref library");
}

Outcome library_not_found(const std::string& given, const std::string& path) {
    if (is_directory(path)) {
        return failure(RESULT_NO_LIBRARY, quoted(given) + " is a folder, not an orcaref library");
    }
    return failure(RESULT_NO_LIBRARY, "library " + quoted(given) + " not found");
}

OrcaHandle open_session() {
    SessionRegistry& sessions = registry();
    const std::lock_guard<std::mutex> guard(sessions.lock);
    // The vector may move its pointers when it grows, but each Session stays where it was
    // allocated, which keeps earlier handles valid.
    sessions.sessions.push_back(std::make_unique<Session>());
    return handle_of(sessions.sessions.back().get());
}

void close_session(OrcaHandle handle) {
    SessionRegistry& sessions = registry();
    const std::lock_guard<std::mutex> guard(sessions.lock);
    // A handle that matches nothing, 0 included, changes nothing. A match destroys the session
    // with its images, so pointers from open_library end here too.
    std::erase_if(sessions.sessions, [handle](const std::unique_ptr<Session>& session) {
        return handle_of(session.get()) == handle;
    });
}

Session* find_session(OrcaHandle handle) {
    if (handle == 0) return nullptr;
    SessionRegistry& sessions = registry();
    const std::lock_guard<std::mutex> guard(sessions.lock);
    for (const std::unique_ptr<Session>& session : sessions.sessions) {
        // The pointer is used after the lock is released, so it holds only until the handle is
        // closed.
        if (handle_of(session.get()) == handle) return session.get();
    }
    return nullptr;
}

bool resolve_given_path(const char* given, std::string& path, Outcome& outcome) {
    std::string spelled;
    // On failure `path` is left as it was and only the outcome is filled.
    if (!system_spelling(given, spelled)) {
        outcome = failure(RESULT_INVALID_ARGUMENT, "path " + quoted(given) +
                                                       " cannot be spelled in the system's "
                                                       "character set");
        return false;
    }
    path = resolve_path(spelled);
    return true;
}

bool name_library(const char* given, NamedLibrary& named, Outcome& outcome) {
    // The path is fixed now, so a later change of the current directory does not redirect a name
    // the session keeps.
    named.given = given;
    return resolve_given_path(given, named.path, outcome);
}

namespace {

// Nothing reported since the image was last compared with the file: the
// file is as the image was read from.
bool unchanged_since_look(const Library& image) {
    // A negative watch means that no changes are reported for this path, so the file itself has to
    // be looked at.
    return image.watch >= 0 && platform::file_changes(image.watch) == image.changes_seen;
}

// The count is taken before the look, so a change made during it shows at
// the next call.
std::int32_t look_at_file(Library& image) {
    // Asked once per image; a path that could not be watched is not tried again at every look.
    if (!image.watch_asked) {
        image.watch = platform::watch_file(image.path.c_str());
        image.watch_asked = true;
    }
    if (image.watch >= 0) image.changes_seen = platform::file_changes(image.watch);
    return refresh_library(image);
}

}  // namespace

Library* open_named_library(Session& session, const NamedLibrary& library, Outcome& outcome) {
    // Creates an empty image for a new path. Map nodes do not move, so the returned pointer
    // survives later insertions.
    Library& image = session.libraries[library.path];
    image.path = library.path;
    // A write that could not confirm its result clears `loaded`, which forces a new look even
    // within the same call.
    if (image.loaded &&
        (image.checked_in_call == session.call_number || unchanged_since_look(image))) {
        // Marks the image as checked, so the rest of this call keeps one view of the library.
        image.checked_in_call = session.call_number;
        return &image;
    }
    const std::int32_t code = look_at_file(image);
    if (code != RESULT_OK) {
        outcome = library_failure(code, library);
        return nullptr;
    }
    image.checked_in_call = session.call_number;
    return &image;
}

Library* open_library(Session& session, const char* given, Outcome& outcome) {
    if (given == nullptr) {
        outcome = failure(RESULT_INVALID_ARGUMENT, "library name is missing");
        return nullptr;
    }
    NamedLibrary named;
    if (!name_library(given, named, outcome)) return nullptr;
    return open_named_library(session, named, outcome);
}

Library* open_library_to_write(Session& session, const char* given, Outcome& outcome) {
    Library* image = open_library(session, given, outcome);
    // A null image passes through with the outcome open_library has already filled.
    if (image == nullptr || !image->foreign) return image;
    outcome = not_an_orcaref_library(given);
    return nullptr;
}

bool in_library_list(const Session& session, const std::string& path) {
    // Compares text exactly, so `path` must come from resolve_path like the paths in the list.
    return std::any_of(session.library_list.begin(), session.library_list.end(),
                       [&](const NamedLibrary& library) { return library.path == path; });
}

}  // namespace orcaref

namespace orcaref {

bool check_entry_arguments(const char* entry_name, std::int32_t entry_type, Outcome& outcome) {
    if (entry_name == nullptr || *entry_name == '\0') {
        outcome = failure(RESULT_INVALID_ARGUMENT, "entry name is missing");
        return false;
    }
    // Checked after the name, because the text quotes it: type 12 gives `invalid entry type 12 for
    // entry "w_main"`.
    if (entry_type < 0 || entry_type > BINARY_PART_TYPE) {
        outcome =
            failure(RESULT_INVALID_ARGUMENT, "invalid entry type " + std::to_string(entry_type) +
                                                 " for entry " + quoted(entry_name));
        return false;
    }
    return true;
}

std::string entry_words(std::string_view entry_name, std::int32_t entry_type) {
    return "entry " + quoted(entry_name) + " (type " + std::to_string(entry_type) + ")";
}

Outcome entry_not_found(std::string_view entry_name, std::int32_t entry_type, const char* library) {
    return failure(RESULT_NO_ENTRY, entry_words(entry_name, entry_type) + " not found in library " +
                                        quoted(library));
}

Outcome library_not_written(const std::string& given) {
    return failure(RESULT_WRITE_FAILED, "cannot write library " + quoted(given));
}

}  // namespace orcaref
