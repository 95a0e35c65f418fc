// What the first "global type NAME from ANCESTOR" line of a source says:
// the reader of ancestries (entries/ancestry.h) gives it, and the run
// record keeps it for each source an import read (base/import_record.h).
#pragma once

#include <string>

// Both empty when the source has no such line (a DataWindow, say); the
// ancestor empty when the line names none.
struct Ancestry {
    std::string name;
    std::string ancestor;
};
