// What one object list names, as TARVIK_IMPORT=sync compares it with the
// entries of its library: by each listed file's name and by the header of
// each file an import reads.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "entries/entry_types.h"
#include "orca/calls.h"

struct ListedEntries {
    // An entry as the library matches it: the name with ASCII letters in
    // one case, and the type code.
    std::set<std::pair<std::string, std::int32_t>> entries;
    std::set<std::string> names;  // folded, whatever the type: their binary parts stay

    void add(std::string_view name, std::int32_t type) {
        entries.insert({ascii_lowered(name), type});
        names.insert(ascii_lowered(name));
    }
    bool lists(const DirEntry& entry) const {
        if (entry.entry_type == ENTRY_TYPE_BIN) return names.count(ascii_lowered(entry.name)) > 0;
        return entries.count({ascii_lowered(entry.name), entry.entry_type}) > 0;
    }
};
