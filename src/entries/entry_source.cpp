#include "entries/entry_source.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "entries/entry_types.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/utf.h"

namespace {

// Room beyond the size the library reports, in characters, as in the
// import's own read-back.
constexpr std::size_t EXPORT_SLACK = 500;

// The exported text up to its terminator, a NUL unit of `unit` bytes.
std::string_view exported_text(const std::vector<char>& buffer, std::size_t unit) {
    for (std::size_t at = 0; at + unit <= buffer.size(); at += unit)
        if (buffer[at] == '\0' && buffer[at + unit - 1] == '\0')
            return std::string_view(buffer.data(), at);
    return std::string_view(buffer.data(), buffer.size() - buffer.size() % unit);
}

// The exported source's bytes, UTF-16LE from a wide library.
bool exported_bytes(const std::string& library, const std::string& name, std::int32_t type,
                    std::string& bytes) {
    EntryInfo info;
    if (orca_entry_information(library.c_str(), name.c_str(), type, &info) != ORCA_OK) return false;
    const std::size_t unit = session_is_wide() ? 2 : 1;
    const std::size_t size =
        static_cast<std::size_t>(std::max(info.source_size, 0)) + EXPORT_SLACK * unit;
    if (size > static_cast<std::size_t>(INT32_MAX)) return false;
    std::vector<char> buffer(size, '\0');
    if (orca_entry_export(library.c_str(), name.c_str(), type, buffer.data(),
                          static_cast<std::int32_t>(size)) != ORCA_OK)
        return false;
    bytes = exported_text(buffer, unit);
    return true;
}

}  // namespace

bool declares_no_type(std::int32_t type) {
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
    std::u16string units;
    std::size_t bad_at = 0;
    text.clear();
    return utf16le_to_units(bytes, units, bad_at) && utf16_to_utf8(units, text, bad_at);
}

Ancestry library_entry_ancestry(const std::string& library, const std::string& name,
                                std::int32_t type) {
    if (declares_no_type(type)) return {};
    std::string bytes;
    if (!exported_bytes(library, name, type, bytes)) return {};
    return session_is_wide() ? ancestry_of_utf16_bytes(bytes) : ancestry_of_source(bytes);
}
