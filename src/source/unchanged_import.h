// TARVIK_IMPORT=changed: imports that leave out the files a library already
// holds. Before a file is compiled into a library, the entry it names is
// read back (its information and its export) and compared with what the
// import would hand over; when nothing differs the compile call is skipped,
// which is most of an import's time in the vendor's library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/choice.h"
#include "base/import_record.h"

// What an import hands the library for one file, the texts in the form
// they cross (UTF-16LE bytes for the wide library).
struct ImportedEntry {
    const char* name = nullptr;
    std::int32_t type = -1;
    const char* comments = nullptr;
    std::string_view source;
    std::string_view binary;  // empty when the file has no binary section
};

// True when TARVIK_IMPORT held, in `settings`, nothing, "all", "changed" or
// "sync", and TARVIK_IMPORT_LINE_ENDS (source/line_ends.h) and
// TARVIK_IMPORT_ENCODING (source/import_encoding.h) are accepted; otherwise
// says which is wrong, naming the variable, and gives false. Every import
// command asks before its first file.
bool import_mode_accepted(const Settings& settings);

// Every import command starts with this: the libraries may have changed
// since the last one, so no spelling learnt before is trusted.
void forget_spellings(KeptSpellings& spellings);

// TARVIK_IMPORT=sync: as "changed", and an import driven by PBG files also
// takes out of each library the entries its PBG file does not list.
bool import_syncs(const Settings& settings);

// Under TARVIK_IMPORT=changed or sync, whether `library` (a full path, as
// the import names it) already holds `entry` exactly: the same comment, the
// same source, the same binary part or none on both sides, the name in the
// same letter case (as the command's `spellings` keep it), the entry
// compiled. Then the file is named as skipped and true is given. Anything
// the library cannot answer counts as a change and prints nothing.
bool skip_unchanged_import(const Settings& settings, KeptSpellings& spellings,
                           const char* source_file, const std::string& library,
                           const ImportedEntry& entry);

// An import of `entry` into `library` is about to be made: its name is
// spelled as the file spells it from now on.
void note_import_spelling(KeptSpellings& spellings, const std::string& library,
                          const ImportedEntry& entry);
