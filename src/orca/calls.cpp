#include "orca/calls.h"

#include "orca/binding.h"
#include "orca/session.h"

namespace {

OrcaHandle session() { return session_state.session_handle; }

}  // namespace

std::int32_t orca_library_create(const char* library, const char* comment) {
    return orca.library_create(session(), library, comment);
}

std::int32_t orca_set_current_application(const char* library, const char* name) {
    return orca.session_set_current_appl(session(), library, name);
}

std::int32_t orca_library_directory(const char* library, OrcaDirCallback callback,
                                    void* user_data) {
    char comment[ORCA_TEXT_SIZE] = {};
    return orca.library_directory(session(), library, comment, ORCA_TEXT_SIZE, callback,
                                  user_data);
}

std::int32_t orca_entry_copy(const char* source_library, const char* destination_library,
                             const char* entry_name, std::int32_t entry_type) {
    return orca.library_entry_copy(session(), source_library, destination_library, entry_name,
                                   entry_type);
}

std::int32_t orca_entry_delete(const char* library, const char* entry_name,
                               std::int32_t entry_type) {
    return orca.library_entry_delete(session(), library, entry_name, entry_type);
}

std::int32_t orca_entry_information(const char* library, const char* entry_name,
                                    std::int32_t entry_type, OrcaEntryInfo* info) {
    return orca.library_entry_information(session(), library, entry_name, entry_type, info);
}

std::int32_t orca_entry_export(const char* library, const char* entry_name,
                               std::int32_t entry_type, char* buffer, std::int32_t buffer_size) {
    return orca.library_entry_export(session(), library, entry_name, entry_type, buffer,
                                     buffer_size);
}

std::int32_t orca_compile_import(const char* library, const char* entry_name,
                                 std::int32_t entry_type, const char* comment,
                                 const char* source, std::int32_t source_length,
                                 OrcaCompileCallback callback, void* user_data) {
    return orca.compile_entry_import(session(), library, entry_name, entry_type, comment, source,
                                     source_length, callback, user_data);
}

std::int32_t orca_compile_regenerate(const char* library, const char* entry_name,
                                     std::int32_t entry_type, OrcaCompileCallback callback,
                                     void* user_data) {
    return orca.compile_entry_regenerate(session(), library, entry_name, entry_type, callback,
                                         user_data);
}

std::int32_t orca_application_rebuild(std::int32_t rebuild_type, OrcaCompileCallback callback,
                                      void* user_data) {
    return orca.application_rebuild(session(), rebuild_type, callback, user_data);
}

std::int32_t orca_dynamic_library_create(const char* library, const char* pbr_file,
                                         std::int32_t flags) {
    return orca.dynamic_library_create(session(), library, pbr_file, flags);
}

std::int32_t orca_executable_create(const char* executable, const char* icon,
                                    const char* pbr_file, OrcaLinkCallback callback,
                                    void* user_data, const std::int32_t* library_flags,
                                    std::int32_t library_count, std::int32_t flags) {
    return orca.executable_create(session(), executable, icon, pbr_file, callback, user_data,
                                  library_flags, library_count, flags);
}

std::int32_t orca_set_exe_info(const ExeInfo* info) {
    return orca.set_exe_info(session(), info);
}
