/*
 * Fetches an entry's exported bytes through one helper, which asks ORCA for the source size and
 * then reads the text into that much room. Both readers build on it and let the session's width
 * decide whether the bytes are decoded as UTF-16LE or taken as they are.
 */
#include "entries/entry_source.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "entries/entry_types.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/utf.h"

namespace {

// The exported source's bytes, UTF-16LE from a wide library.
bool exported_bytes(const std::string& library, const std::string& name, std::int32_t type,
                    std::string& bytes) {
    EntryInfo info;
    if (orca_entry_information(library.c_str(), name.c_str(), type, &info) != ORCA_OK) return false;
    ExportedText exported;
    // A negative size would turn into a huge one in the cast, so it counts as 0.
    if (orca_entry_read_back(library.c_str(), name.c_str(), type,
                             static_cast<std::size_t>(std::max(info.source_size, 0)),
                             ExportRoom::CHARACTERS, exported) != ORCA_OK)
        return false;
    exported.bytes.resize(exported.length);
    bytes = std::move(exported.bytes);
    return true;
}

}  // namespace

bool declares_no_type(std::int32_t type) {
    // These repeat positions in ENTRY_TYPE_NAMES (8 is "pipe", 9 is "prj") and must change with
    // that table.
    constexpr std::int32_t DATAWINDOW = 1, QUERY = 4, PIPELINE = 8, PROJECT = 9;
    return type == DATAWINDOW || type == QUERY || type == PIPELINE || type == PROJECT ||
           type == ENTRY_TYPE_BIN;
}

bool library_entry_source(const std::string& library, const std::string& name, std::int32_t type,
                          std::string& text) {
    std::string bytes;
    if (!exported_bytes(library, name, type, bytes)) return false;
    if (!session_is_wide()) {
        text = std::move(bytes);
        return true;
    }
    // When the conversion fails, `text` may already hold what came before the bad unit, so only
    // the result tells whether it is complete.
    std::size_t bad_at = 0;
    return utf16le_to_utf8(bytes, text, bad_at);
}

Ancestry library_entry_ancestry(const std::string& library, const std::string& name,
                                std::int32_t type) {
    if (declares_no_type(type)) return {};
    std::string bytes;
    if (!exported_bytes(library, name, type, bytes)) return {};
    return session_is_wide() ? ancestry_of_utf16_bytes(bytes) : ancestry_of_source(bytes);
}
