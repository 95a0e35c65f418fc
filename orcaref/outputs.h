// What the build exports write: a dynamic library beside its library and an
// executable. Both are readable manifests of what went into them, so tests
// and people can check a build without the vendor's runtime.
#pragma once

#include <cstdint>

#include "generation.h"
#include "results.h"
#include "session.h"

namespace orcaref {

// Both flag bits of 257 set ask for a machine-code library (".dll").
constexpr std::int32_t MACHINE_CODE_FLAGS = 257;

Outcome create_dynamic_library(Session& session, const char* library, const char* pbr_file,
                               std::int32_t flags);
Outcome create_executable(Session& session, const char* executable, const char* icon,
                          const char* pbr_file, LinkCallback callback, void* user_data,
                          const std::int32_t* library_flags, std::int32_t library_count,
                          std::int32_t flags);

}  // namespace orcaref
