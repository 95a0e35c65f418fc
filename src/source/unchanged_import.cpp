#include "source/unchanged_import.h"

#include <algorithm>
#include <map>
#include <utility>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "base/text.h"
#include "entries/entry_types.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "source/import_encoding.h"
#include "source/line_ends.h"

namespace {

// In the order of the words of TARVIK_IMPORT.
enum class ImportMode { WRONG = -1, ALL, CHANGED, SYNC };

ImportMode import_mode(const Settings& settings) {
    return static_cast<ImportMode>(setting_choice(settings, Setting::IMPORT_MODE));
}

// ---- the library's spelling of its entries' names -------------------------
// The library finds an entry whatever the letter case of its name, and a
// full import stores the file's spelling: a file whose header spells the
// name otherwise is a change. Only a listing tells the stored spelling, so
// each library's listing is kept for the import command and kept up to date
// with the imports it makes: an import in ancestry order goes from library
// to library and back. A library is known by its platform::path_identity,
// so that an import through another spelling of it updates the one listing.
// The listings are the run record's (`run.spellings`, base/import_record.h).

const std::string& identity_of(KeptSpellings& spellings, const std::string& library) {
    auto found = spellings.identities.find(library);
    if (found == spellings.identities.end())
        found =
            spellings.identities.emplace(library, platform::path_identity(library.c_str())).first;
    return found->second;
}

bool note_spelling(const DirEntry& entry, void* names) {
    (*static_cast<SpelledNames*>(names))[{ascii_lowered(entry.name), entry.entry_type}] =
        entry.name;
    return true;
}

// The listing of `library`, listed anew; null, keeping none, when it cannot.
SpelledNames* list_spellings(KeptSpellings& spellings, const std::string& library) {
    SpelledNames names;
    const std::string& identity = identity_of(spellings, library);
    if (orca_library_directory(library.c_str(), note_spelling, &names) != ORCA_OK) {
        spellings.listings.erase(identity);
        return nullptr;
    }
    SpelledNames& kept = spellings.listings[identity];
    kept = std::move(names);
    return &kept;
}

// The name as the library holds it; a name not in the listing kept asks the
// library again, as an entry may have come since.
bool stored_spelling(KeptSpellings& spellings, const std::string& library, const char* name,
                     std::int32_t type, std::string& spelled) {
    const EntryKey key{ascii_lowered(name), type};
    const auto listed = spellings.listings.find(identity_of(spellings, library));
    SpelledNames* names = listed == spellings.listings.end() ? nullptr : &listed->second;
    if (names == nullptr || names->count(key) == 0) names = list_spellings(spellings, library);
    if (names == nullptr) return false;
    const auto found = names->find(key);
    if (found == names->end()) return false;
    spelled = found->second;
    return true;
}

bool same_spelling(KeptSpellings& spellings, const std::string& library,
                   const ImportedEntry& entry) {
    std::string spelled;
    return stored_spelling(spellings, library, entry.name, entry.type, spelled) &&
           spelled == entry.name;
}

std::size_t character_size() { return session_is_wide() ? 2 : 1; }

// The library's export of one entry, read anew into `exported` without
// reporting a failure: a failing call only means the file is imported as
// it would be anyway.
bool fetch_export(const std::string& library, const char* name, std::int32_t type,
                  std::size_t reported_size, std::size_t expected_size, ExportedText& exported) {
    exported.length = 0;
    return orca_entry_read_back(library.c_str(), name, type, std::max(reported_size, expected_size),
                                ExportRoom::CHARACTERS, exported) == ORCA_OK;
}

std::size_t reported(std::int32_t size) { return static_cast<std::size_t>(std::max(size, 0)); }

// A library path or entry name that the wide library cannot be handed is
// left to the import, which reports it; asking first would report it twice.
bool crosses_to_library(const std::string& library, const char* name) {
    if (!session_is_wide()) return true;
    std::u16string units;
    std::size_t bad_at = 0;
    return platform::system_to_utf16(library, units, bad_at) && utf8_to_utf16(name, units, bad_at);
}

// The wide edition keeps a file's comment in UTF-8 and the library's as its
// UTF-16 units; the 8-bit edition both in the system's bytes.
bool same_comment(const EntryInfo& info, const char* comment) {
    if (!session_is_wide()) return info.comment == comment;
    std::string library_comment;
    std::size_t bad_at = 0;
    return utf16_to_utf8(info.wide_comment, library_comment, bad_at) && library_comment == comment;
}

// Whether an entry's source as the library exports it (`exported`, without
// its terminator) is the source an import hands over (`imported`). Without
// a binary part they are equal. With one, the library completes the source's
// line end on export and the file's reader drops the character before the
// binary section, so the export is one character (`unit` bytes) longer and
// otherwise the same: the file that export would write reads back as the
// file at hand.
bool same_source(std::string_view imported, std::string_view exported, bool with_binary,
                 std::size_t unit) {
    if (!with_binary) return exported == imported;
    return exported.size() == imported.size() + unit &&
           exported.substr(0, imported.size()) == imported;
}

// Cheapest first: an uncompiled entry or another comment decides before any
// text is read back, the source before the binary part. An entry the
// library holds uncompiled is imported again, as its ancestors may compile
// now.
bool library_holds(KeptSpellings& spellings, const std::string& library,
                   const ImportedEntry& entry) {
    if (!crosses_to_library(library, entry.name)) return false;
    EntryInfo info;
    if (orca_entry_information(library.c_str(), entry.name, entry.type, &info) != ORCA_OK)
        return false;
    if (info.object_size <= 0 || !same_comment(info, entry.comments)) return false;

    // The library's binary part must be there exactly when the file has one.
    EntryInfo binary_info;
    const std::int32_t binary_result =
        orca_entry_information(library.c_str(), entry.name, ENTRY_TYPE_BIN, &binary_info);
    if (binary_result != ORCA_OK && binary_result != ORCA_NO_ENTRY) return false;
    const bool has_binary = binary_result == ORCA_OK;
    if (has_binary == entry.binary.empty()) return false;

    const std::size_t unit = character_size();
    ExportedText exported;
    if (!fetch_export(library, entry.name, entry.type, reported(info.source_size),
                      entry.source.size() + unit, exported) ||
        !same_source(entry.source, exported.text(), has_binary, unit))
        return false;
    if (has_binary) {
        if (!fetch_export(library, entry.name, ENTRY_TYPE_BIN, reported(binary_info.source_size),
                          entry.binary.size(), exported) ||
            exported.text() != entry.binary)
            return false;
    }
    return same_spelling(spellings, library, entry);
}

}  // namespace

void forget_spellings(KeptSpellings& spellings) { spellings = KeptSpellings{}; }

bool import_mode_accepted(const Settings& settings) {
    if (!setting_accepted(settings, Setting::IMPORT_MODE)) return false;
    return line_ends_accepted(settings) && import_encoding_accepted(settings);
}

bool import_syncs(const Settings& settings) { return import_mode(settings) == ImportMode::SYNC; }

void note_import_spelling(KeptSpellings& spellings, const std::string& library,
                          const ImportedEntry& entry) {
    const auto listed = spellings.listings.find(identity_of(spellings, library));
    if (listed == spellings.listings.end()) return;
    listed->second[{ascii_lowered(entry.name), entry.type}] = entry.name;
}

bool skip_unchanged_import(const Settings& settings, KeptSpellings& spellings,
                           const char* source_file, const std::string& library,
                           const ImportedEntry& entry) {
    const ImportMode mode = import_mode(settings);
    if (mode != ImportMode::CHANGED && mode != ImportMode::SYNC) return false;
    if (!library_holds(spellings, library, entry)) return false;
    print_msg("\tunchanged: %s\n", source_file);
    return true;
}
