// An entry's source as its library exports it, read back through the ORCA
// library: what "regenerateall" reads for the ancestry order and for the
// entries a run affects.
#pragma once

#include <cstdint>
#include <string>

#include "entries/ancestry.h"

// Types whose source never declares a global type.
bool declares_no_type(std::int32_t type);

// The source of the entry of `library`, as UTF-8 from a wide library, else
// as the library's 8-bit text; false when the library cannot give it.
bool library_entry_source(const std::string& library, const std::string& name, std::int32_t type,
                          std::string& text);

// The ancestry of an entry as `library` exports its source; none when the
// entry's type has no global type line or the library cannot give it.
Ancestry library_entry_ancestry(const std::string& library, const std::string& name,
                                std::int32_t type);
