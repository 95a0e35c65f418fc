/*
 * Maps type names to ORCA's codes and back by position in the header's tables, so reordering a
 * table changes the codes.
 */
#include "entries/entry_types.h"

#include <string>

#include "base/messages.h"

int entry_type_index(std::string_view name) {
    for (std::size_t code = 0; code < ENTRY_TYPE_NAMES.size(); ++code)
        if (name == ENTRY_TYPE_NAMES[code]) return static_cast<int>(code);

    fail("wrong type \"%s\".\n\tavailable types:", std::string(name).c_str());
    for (std::size_t code = 0; code < ENTRY_TYPE_NAMES.size(); ++code) {
        bool last = code + 1 == ENTRY_TYPE_NAMES.size();
        print_msg(" %s%c", ENTRY_TYPE_NAMES[code], last ? '.' : ',');
    }
    return -1;
}

const char* entry_type_name(std::int32_t code) {
    if (code < 0 || code >= static_cast<std::int32_t>(ENTRY_TYPE_NAMES.size())) return nullptr;
    return ENTRY_TYPE_NAMES[static_cast<std::size_t>(code)];
}

char entry_type_letter(std::int32_t code) {
    // There is one letter fewer than there are names: code 10 still gives 'x', while 11 ("bin")
    // equals the size and falls out here.
    if (code < 0 || code >= static_cast<std::int32_t>(ENTRY_TYPE_LETTERS.size())) return '?';
    return ENTRY_TYPE_LETTERS[static_cast<std::size_t>(code)];
}
