// The operations that apply the compile rule: import, regenerate and the
// rebuild of every library of the list.
#pragma once

#include <cstdint>

#include "generation.h"
#include "results.h"
#include "session.h"

namespace orcaref {

Outcome import_entry(Session& session, const char* library, const char* entry_name,
                     std::int32_t entry_type, const char* comment, const char* source,
                     std::int32_t source_length, CompileCallback callback, void* user_data);
Outcome regenerate_entry(Session& session, const char* library, const char* entry_name,
                         std::int32_t entry_type, CompileCallback callback, void* user_data);
Outcome rebuild_application(Session& session, std::int32_t rebuild_type,
                            CompileCallback callback, void* user_data);

}  // namespace orcaref
