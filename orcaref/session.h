// Sessions: what one caller set up (library list, application, version
// information), its last error text and its images of the libraries it used.
// The list of open sessions is the library's only global state.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "orca/orca_api.h"
#include "results.h"
#include "store.h"

namespace orcaref {

// A library as the caller named it, and the file that name resolved to then.
struct NamedLibrary {
    std::string given;
    std::string path;
};

using ExeInfoTexts = std::array<std::optional<std::string>, EXE_INFO_FIELDS>;

struct Session {
    std::string error_text;
    std::vector<NamedLibrary> library_list;
    std::optional<NamedLibrary> application_library;
    std::optional<std::string> application_name;
    std::optional<ExeInfoTexts> exe_info;
    std::map<std::string, Library> libraries;  // by resolved path; entries never erased
    std::uint64_t call_number = 0;             // of the export call running, from 1
    // Where in the list the compile rule last found each class compiled, by
    // folded name: the first library to look at for it next time.
    std::unordered_map<std::string, std::size_t> class_homes;
};

OrcaHandle open_session();
void close_session(OrcaHandle handle);
// Null for 0 and for any handle that is not an open session.
Session* find_session(OrcaHandle handle);

// Resolves `given`, brings the session's image of it up to date and returns
// it; null with the outcome filled (-1, -2 or -8) when that fails. The image
// stays valid for the whole session. The file is looked at once per export
// call: the first time the call needs the library, and again only after a
// write of the call that could not confirm its own result.
Library* open_library(Session& session, const char* given, Outcome& outcome);
// The same for a call that changes the library or writes from it: a foreign
// dynamic library is refused (-8), as any file not of orcaref's making is.
Library* open_library_to_write(Session& session, const char* given, Outcome& outcome);
// The same for a library the session already named and resolved.
Library* open_named_library(Session& session, const NamedLibrary& library, Outcome& outcome);
// Resolves `given` in the file system's spelling; false with the outcome
// filled (-1) when the system cannot spell it.
bool name_library(const char* given, NamedLibrary& named, Outcome& outcome);
bool resolve_given_path(const char* given, std::string& path, Outcome& outcome);

// -2 for a library that is no file: not found, or a folder where the file
// should be.
Outcome library_not_found(const std::string& given, const std::string& path);
Outcome not_an_orcaref_library(const std::string& given);

// Is `path` one of the libraries of the session's list?
bool in_library_list(const Session& session, const std::string& path);

}  // namespace orcaref

namespace orcaref {

// An entry name is required and the type must be 0 to 11; false with the
// outcome filled otherwise.
bool check_entry_arguments(const char* entry_name, std::int32_t entry_type, Outcome& outcome);
// How error texts name an entry: `entry "w_main" (type 7)`.
std::string entry_words(std::string_view entry_name, std::int32_t entry_type);
Outcome entry_not_found(std::string_view entry_name, std::int32_t entry_type, const char* library);
Outcome library_not_written(const std::string& given);

}  // namespace orcaref
