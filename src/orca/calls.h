// The calls into the ORCA library that the commands make, with the open
// session's handle filled in. Every text that crosses to the library passes
// through here, so a library that takes other text forms needs changes in
// this one place.
#pragma once

#include <cstdint>

#include "orca/orca_api.h"

std::int32_t orca_library_create(const char* library, const char* comment);
// A null library or name is passed on as null.
std::int32_t orca_set_current_application(const char* library, const char* name);
// Lists `library`, calling `callback` once per entry before it returns; the
// library's comment is read into a buffer of its own and dropped.
std::int32_t orca_library_directory(const char* library, OrcaDirCallback callback,
                                    void* user_data);
std::int32_t orca_entry_copy(const char* source_library, const char* destination_library,
                             const char* entry_name, std::int32_t entry_type);
std::int32_t orca_entry_delete(const char* library, const char* entry_name,
                               std::int32_t entry_type);
std::int32_t orca_entry_information(const char* library, const char* entry_name,
                                    std::int32_t entry_type, OrcaEntryInfo* info);
std::int32_t orca_entry_export(const char* library, const char* entry_name,
                               std::int32_t entry_type, char* buffer, std::int32_t buffer_size);
std::int32_t orca_compile_import(const char* library, const char* entry_name,
                                 std::int32_t entry_type, const char* comment,
                                 const char* source, std::int32_t source_length,
                                 OrcaCompileCallback callback, void* user_data);
std::int32_t orca_compile_regenerate(const char* library, const char* entry_name,
                                     std::int32_t entry_type, OrcaCompileCallback callback,
                                     void* user_data);
std::int32_t orca_application_rebuild(std::int32_t rebuild_type, OrcaCompileCallback callback,
                                      void* user_data);
std::int32_t orca_dynamic_library_create(const char* library, const char* pbr_file,
                                         std::int32_t flags);
std::int32_t orca_executable_create(const char* executable, const char* icon,
                                    const char* pbr_file, OrcaLinkCallback callback,
                                    void* user_data, const std::int32_t* library_flags,
                                    std::int32_t library_count, std::int32_t flags);
std::int32_t orca_set_exe_info(const ExeInfo* info);
