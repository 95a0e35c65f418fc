// The library file: a short header, then an append-only log of checksummed
// records. Each session keeps an image of every library it touched and
// brings it up to date from the file's size and time stamp before use, so a
// call reads only what other writers appended since the last one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/platform.h"

namespace orcaref {

constexpr int BINARY_PART_TYPE = 11;
constexpr int LAST_LISTED_TYPE = 10;
constexpr std::size_t MAX_COMMENT_BYTES = 255;

struct Entry {
    std::string name;  // spelled as last stored
    int type = 0;
    std::string comment;
    std::string source;  // the bytes as imported
    // The source's size as the caller receives it, in bytes: set by the
    // store whenever the source is, so that no call measures it again.
    std::size_t boundary_size = 0;
    bool compiled = false;
    std::int32_t create_time = 0;
};

// Folded name and type: an entry name exists once per type, whatever its case.
using EntryKey = std::pair<std::string, int>;
EntryKey entry_key(std::string_view name, int type);

// Which file, its size and its times: any change by another process moves
// one of them (but see docs/orcaref.md for the one it may miss).
using FileStamp = platform::FileStamp;

struct Library {
    std::string path;  // resolved, the library's identity
    bool loaded = false;
    // A dynamic library orcaref did not make (the vendor's PBD in a list):
    // it is read as holding nothing and is never written.
    bool foreign = false;
    std::uint64_t generation = 0;  // changes whenever the file is rewritten whole
    FileStamp stamp;               // of the file as last read
    std::uint64_t valid_end = 0;   // end of the last intact record
    std::uint64_t live_bytes = 0;  // what a compacted file would hold
    std::string comment;
    std::map<EntryKey, Entry> entries;  // in directory order
    // The session call that last compared the image with the file: within
    // one call a library is looked at once (see open_named_library).
    std::uint64_t checked_in_call = 0;
    // The system's report of changes to the file (platform::watch_file), and
    // its count when the image was last compared with the file; -1 where
    // there is none and the file is looked at in every call.
    int watch = -1;
    bool watch_asked = false;
    std::uint64_t changes_seen = 0;
};

// Result codes from results.h: RESULT_OK, RESULT_LIBRARY_EXISTS,
// RESULT_WRITE_FAILED with `error` set to the system's reason when it gave one.
std::int32_t create_library_file(const std::string& path, std::string_view comment,
                                 std::error_code& error);
// RESULT_OK, RESULT_NO_LIBRARY or RESULT_NOT_A_LIBRARY; RESULT_OK with
// `foreign` set for a file named as a dynamic library that is not orcaref's.
// Must run right before any change, so a torn tail is known and the image
// matches the file.
std::int32_t refresh_library(Library& library);

// RESULT_OK or RESULT_WRITE_FAILED.
std::int32_t store_entry(Library& library, const Entry& entry);
std::int32_t remove_entry(Library& library, const EntryKey& key);
std::int32_t store_compiled_flag(Library& library, const EntryKey& key, bool compiled);
// Rewrites the file with live records only; the old file stays when this fails.
bool compact_library(Library& library);

const Entry* find_entry(const Library& library, const EntryKey& key);
// Any entry of that name but a binary part, compiled.
bool has_compiled_entry(const Library& library, std::string_view name);
// The entry a class of that name stands for: a compiled one of any type but a
// binary part, else the first uncompiled one; null when there is none.
const Entry* find_class_entry(const Library& library, std::string_view name);
bool has_entry_named(const Library& library, std::string_view name);

}  // namespace orcaref
