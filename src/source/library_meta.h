// NAME.pblmeta, beside the sources in a library's folder of the IDE's
// solution format (second generation): the library's own data as JSON,
// UTF-8 behind a byte-order mark:
//
//   {"version": "250", "comment": "the library's comment"}
//
// Other members are passed over. Texts are UTF-8 on every system; see
// target/solution_file.h for how a caller spells them in either edition.
#pragma once

#include <string>
#include <string_view>

#include "source/whole_file.h"

struct LibraryMeta {
    std::string version;  // as written, a string's text or a number's digits; empty when absent
    bool has_comment = false;  // a "comment" member is there (null counts as none)
    std::string comment;
};

// Reads the bytes of a .pblmeta file; `shown` names it in `error`. Refused:
// what is not JSON, a value other than an object, a "version" that is
// neither a string nor a number, a "comment" that is neither a string nor
// null or that holds a NUL character, and either member twice.
bool read_library_meta(std::string_view bytes, std::string_view shown, LibraryMeta& meta,
                       std::string& error);

// The same for the file at `path`, spelled as `spelling` says.
bool read_library_meta_file(const char* path, PathSpelling spelling, LibraryMeta& meta,
                            std::string& error);
