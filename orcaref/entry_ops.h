// The library and entry operations behind the exports that neither compile
// nor build: each checks its arguments, works on the session's image of the
// library and returns the code and error text of the call.
#pragma once

#include <cstdint>

#include "generation.h"
#include "results.h"
#include "session.h"

namespace orcaref {

Outcome create_library(const char* library, const char* comment);
Outcome list_directory(Session& session, const char* library, BoundaryChar* comment_buffer,
                       std::int32_t comment_size, DirCallback callback, void* user_data);
Outcome copy_entry(Session& session, const char* source_library, const char* destination_library,
                   const char* entry_name, std::int32_t entry_type);
Outcome delete_entry(Session& session, const char* library, const char* entry_name,
                     std::int32_t entry_type);
Outcome describe_entry(Session& session, const char* library, const char* entry_name,
                       std::int32_t entry_type, EntryInfoRecord* info);
Outcome export_entry(Session& session, const char* library, const char* entry_name,
                     std::int32_t entry_type, char* buffer, std::int32_t buffer_size);

}  // namespace orcaref
