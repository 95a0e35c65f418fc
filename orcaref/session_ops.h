// The operations that set a session up: library list, application and the
// version information of the next executable.
#pragma once

#include <cstdint>

#include "orca/orca_api.h"
#include "results.h"
#include "session.h"

namespace orcaref {

Outcome set_library_list(Session& session, const char* const* libraries, std::int32_t count);
Outcome set_application(Session& session, const char* library, const char* name);
Outcome set_exe_info(Session& session, const ExeInfo* info);

// The nine texts of an ExeInfo in their fixed order.
std::array<const char*, EXE_INFO_FIELDS> exe_info_fields(const ExeInfo& info);
// Their names as manifests show them.
extern const std::array<const char*, EXE_INFO_FIELDS> EXE_INFO_NAMES;

}  // namespace orcaref
