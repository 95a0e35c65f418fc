/*
 * Writes the two build products, dynamic libraries and executables, as text manifests that list
 * what went into them. Both operations check their input first, refuse uncompiled entries and only
 * then open the output file, so a refused build leaves an existing output untouched. For an
 * executable, the session's library list is paired with the caller's flags into LinkedLibrary
 * records, which the link check and the manifest both walk. Failures come back as an Outcome with
 * a code and a text.
 */
#include "outputs.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "paths.h"
#include "session_ops.h"
#include "text.h"

namespace orcaref {
namespace {

constexpr const char* NONE = "(none)";

// Null and empty look the same in a manifest: both give "(none)", so a line never ends without a
// value.
std::string manifest_value(const char* text) {
    return text != nullptr && *text != '\0' ? control_escaped(text) : NONE;
}

std::string manifest_value(const std::optional<std::string>& text) {
    return text ? manifest_value(text->c_str()) : NONE;
}

void add_line(std::string& manifest, std::string_view key, const std::string& value) {
    manifest.append(key);
    manifest += ": ";
    manifest += value;
    manifest += '\n';
}

// Binary mode keeps the line ends as "\n" on every system. fclose stands first in the condition so
// that the file is closed even after a short write; its result counts because buffered bytes may
// fail to reach the disk only then.
bool write_text_file(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// Gives the first entry that stops a dynamic library from being built, or null when there is none.
// Types above LAST_LISTED_TYPE are passed over here, in the link check and in both manifests, so
// they never block a build. The pointer belongs to the library.
const Entry* first_uncompiled(const Library& library) {
    for (const auto& [key, entry] : library.entries) {
        if (entry.type <= LAST_LISTED_TYPE && !entry.compiled) return &entry;
    }
    return nullptr;
}

std::string dynamic_library_manifest(const Library& library, const char* given,
                                     const char* pbr_file, std::int32_t flags) {
    std::string manifest = "orcaref dynamic library\n";
    add_line(manifest, "library", manifest_value(given));
    add_line(manifest, "pbr", manifest_value(pbr_file));
    add_line(manifest, "flags", std::to_string(flags));
    for (const auto& [key, entry] : library.entries) {
        if (entry.type > LAST_LISTED_TYPE) continue;
        add_line(manifest, "entry",
                 control_escaped(entry.name) + " " + std::to_string(entry.type) +
                     (entry.compiled ? " compiled" : " not compiled"));
    }
    return manifest;
}

// ---- executable ----------------------------------------------------------------

struct LinkedLibrary {
    const NamedLibrary* named = nullptr;
    const Library* image = nullptr;
    std::int32_t flag = 0;  // non-zero: a dynamic library of its own
};

// Runs before any library is opened. It ensures what open_linked relies on: library_flags is not
// null and the caller has declared as many flags as the list has libraries. With three libraries
// listed, only a count of 3 passes.
Outcome check_executable_arguments(const Session& session, const char* executable,
                                   const std::int32_t* library_flags, std::int32_t library_count) {
    if (session.library_list.empty()) return failure(RESULT_NO_LIBRARY_LIST, "no library list set");
    if (executable == nullptr) {
        return failure(RESULT_INVALID_ARGUMENT, "executable name is missing");
    }
    const auto listed = static_cast<std::int32_t>(session.library_list.size());
    if (library_count != listed || library_flags == nullptr) {
        return failure(RESULT_INVALID_ARGUMENT, "library count " + std::to_string(library_count) +
                                                    " does not match the library list of " +
                                                    std::to_string(listed));
    }
    const auto& application = session.application_library;
    // Checked only when an application library is set; an executable can be made without one, and
    // its manifest then shows "(none)" in that place.
    if (application && !in_library_list(session, application->path)) {
        return failure(RESULT_NO_LIBRARY_LIST, "application library " + quoted(application->given) +
                                                   " is not in the library list");
    }
    return success();
}

// Fills `linked` in list order, so position i of the list always goes with library_flags[i]. It
// stops at the first library that cannot be opened and leaves the reason in `outcome`.
bool open_linked(Session& session, const std::int32_t* library_flags,
                 std::vector<LinkedLibrary>& linked, Outcome& outcome) {
    for (std::size_t i = 0; i < session.library_list.size(); ++i) {
        const NamedLibrary& named = session.library_list[i];
        const Library* image = open_named_library(session, named, outcome);
        if (image == nullptr) return false;
        linked.push_back(LinkedLibrary{&named, image, library_flags[i]});
    }
    return true;
}

// Collects every uncompiled entry instead of stopping at the first, so that the callback can
// report them all in one run. Libraries with a non-zero flag are left out: they are not linked in,
// so their uncompiled entries do not stop the executable.
std::vector<std::string> link_errors(const std::vector<LinkedLibrary>& linked) {
    std::vector<std::string> errors;
    for (const LinkedLibrary& library : linked) {
        if (library.flag != 0) continue;
        for (const auto& [key, entry] : library.image->entries) {
            if (entry.type > LAST_LISTED_TYPE || entry.compiled) continue;
            errors.push_back("link error: entry " + entry.name + " of " + library.named->given +
                             " is not compiled");
        }
    }
    return errors;
}

void deliver_link_errors(const std::vector<std::string>& errors, LinkCallback callback,
                         void* user_data) {
    if (callback == nullptr) return;
    for (const std::string& error : errors) {
        // The record holds only a pointer into this text, which lives until the end of the loop
        // step. A callback that wants to keep the message has to copy it.
        const BoundaryText text = boundary_text(error);
        LinkMessageRecord message{text.c_str()};
        callback(&message, user_data);
    }
}

void add_application_lines(std::string& manifest, const Session& session) {
    const auto& library = session.application_library;
    add_line(manifest, "application",
             manifest_value(library ? library->given.c_str() : nullptr) + " " +
                 manifest_value(session.application_name));
}

// All library lines come first, then the entries of the linked-in libraries. With a.pbl flagged 0
// and b.pbl flagged 1, both get a library line, but entry lines follow for a.pbl alone.
void add_library_lines(std::string& manifest, const std::vector<LinkedLibrary>& linked) {
    for (const LinkedLibrary& library : linked) {
        add_line(manifest, "library",
                 manifest_value(library.named->given.c_str()) + " " + std::to_string(library.flag));
    }
    for (const LinkedLibrary& library : linked) {
        if (library.flag != 0) continue;
        for (const auto& [key, entry] : library.image->entries) {
            if (entry.type > LAST_LISTED_TYPE) continue;
            add_line(manifest, "entry",
                     manifest_value(library.named->given.c_str()) + " " +
                         control_escaped(entry.name) + " " + std::to_string(entry.type));
        }
    }
}

// The names and the session's values run in parallel by index. Every name gets its line even when
// no values were set, so the manifest has the same number of version lines each time.
void add_version_lines(std::string& manifest, const Session& session) {
    for (std::size_t i = 0; i < EXE_INFO_NAMES.size(); ++i) {
        add_line(manifest, EXE_INFO_NAMES[i],
                 session.exe_info ? manifest_value((*session.exe_info)[i]) : NONE);
    }
}

std::string executable_manifest(const Session& session, const char* icon, const char* pbr_file,
                                std::int32_t flags, const std::vector<LinkedLibrary>& linked) {
    std::string manifest = "orcaref executable\n";
    add_application_lines(manifest, session);
    add_line(manifest, "icon", manifest_value(icon));
    add_line(manifest, "pbr", manifest_value(pbr_file));
    add_line(manifest, "flags", std::to_string(flags));
    add_library_lines(manifest, linked);
    add_version_lines(manifest, session);
    return manifest;
}

}  // namespace

Outcome create_dynamic_library(Session& session, const char* library, const char* pbr_file,
                               std::int32_t flags) {
    Outcome outcome;
    const Library* image = open_library_to_write(session, library, outcome);
    if (image == nullptr) return outcome;
    // Only the first uncompiled entry is reported, as this operation has no callback to take a
    // list.
    if (const Entry* entry = first_uncompiled(*image)) {
        return failure(RESULT_COMPILE_ERROR, entry_words(entry->name, entry->type) +
                                                 " of library " + quoted(library) +
                                                 " is not compiled");
    }
    // Every bit of MACHINE_CODE_FLAGS must be set to get a .dll; a value with only some of them
    // gives a .pbd.
    const bool machine_code = (flags & MACHINE_CODE_FLAGS) == MACHINE_CODE_FLAGS;
    const std::string output = with_extension(image->path, machine_code ? ".dll" : ".pbd");
    if (!write_text_file(output, dynamic_library_manifest(*image, library, pbr_file, flags))) {
        // The output path is in the file system's spelling, so it is turned back into a kept text
        // before it joins the message.
        return failure(RESULT_WRITE_FAILED,
                       "cannot write dynamic library " + quoted(kept_spelling(output)));
    }
    return success();
}

// The steps run from cheap to final: arguments, opening the libraries, the link check, the path,
// the write. The callback is called only for link errors, never for the other failures.
Outcome create_executable(Session& session, const char* executable, const char* icon,
                          const char* pbr_file, LinkCallback callback, void* user_data,
                          const std::int32_t* library_flags, std::int32_t library_count,
                          std::int32_t flags) {
    Outcome outcome = check_executable_arguments(session, executable, library_flags, library_count);
    if (outcome.code != RESULT_OK) return outcome;
    std::vector<LinkedLibrary> linked;
    if (!open_linked(session, library_flags, linked, outcome)) return outcome;
    const std::vector<std::string> errors = link_errors(linked);
    // The callback gets the whole list, while the outcome carries only the first error; a caller
    // without a callback therefore learns of one entry at a time.
    if (!errors.empty()) {
        deliver_link_errors(errors, callback, user_data);
        return failure(RESULT_COMPILE_ERROR, errors.front());
    }
    std::string path;
    // The given name is resolved to a file system path only for opening the file; error texts keep
    // the name as the caller gave it.
    if (!resolve_given_path(executable, path, outcome)) return outcome;
    const std::string manifest = executable_manifest(session, icon, pbr_file, flags, linked);
    if (!write_text_file(path, manifest)) {
        return failure(RESULT_WRITE_FAILED, "cannot write executable " + quoted(executable));
    }
    return success();
}

}  // namespace orcaref
