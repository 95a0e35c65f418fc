// What a run's imports leave for the commands after them. The run record
// (base/run.h) holds both records for the whole run; the rooms that fill
// and read them take them as parameters: entries/run_changes.h what the
// imports read and changed, for TARVIK_REGENERATE=affected, and
// source/unchanged_import.h each library's spelling of its entries' names,
// for TARVIK_IMPORT=changed. Libraries are known by
// platform::path_identity: a script may name one library ".\a.pbl" in its
// list and "A.PBL" on an import.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "base/ancestry_record.h"

// An entry of a library: its name with ASCII letters folded to lower case,
// and its type.
using EntryKey = std::pair<std::string, std::int32_t>;

// What an import of this run read of an entry.
struct ReadSource {
    bool readable = true;
    std::string words;  // the source's distinct names
    Ancestry ancestry;
};

struct LibraryChanges {
    std::string pending_path;  // beside the library as it is found
    std::set<EntryKey> changed;
    // The pending file ends in a line not whole (a run stopped while
    // writing it, or a write that failed): a line appended to it would be
    // joined to that part, so the next line is written with the file whole.
    bool torn = false;
    std::map<EntryKey, ReadSource> read;
};

// The pending file appended to last, kept open for the next line: an import
// changes its library's entries one after another. One at a time, so that
// a list of many libraries never holds more streams open than the C runtime
// allows (512 on Windows).
struct OpenPendingFile {
    std::string path;
    std::FILE* stream = nullptr;

    OpenPendingFile() = default;
    OpenPendingFile(const OpenPendingFile&) = delete;
    OpenPendingFile& operator=(const OpenPendingFile&) = delete;
    ~OpenPendingFile() {
        if (stream != nullptr) std::fclose(stream);
    }
};

// What the imports of the run changed and read, by library, with the
// pending files beside the libraries (entries/run_changes.h).
struct RunChanges {
    std::map<std::string, LibraryChanges> libraries;  // by identity
    // The identities of the full paths already looked up.
    std::map<std::string, std::string> identities;
    OpenPendingFile open_pending;
};

// The entries' names as a library spells them, by folded name and type.
using SpelledNames = std::map<EntryKey, std::string>;

// What one import command learnt of its libraries' spellings
// (source/unchanged_import.h); each import command starts without.
struct KeptSpellings {
    std::map<std::string, std::string> identities;  // by the full path the imports name
    std::map<std::string, SpelledNames> listings;   // by identity
};
