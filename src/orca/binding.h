// Loading the ORCA library, resolving its exports and reporting its results.
#pragma once

#include <cstdint>

#include "orca/orca_api.h"

// One pointer per export, filled by bind_orca. An optional export the library
// lacks is bound to a stub that halts the program when a command reaches it.
struct OrcaEntryPoints {
    PBORCA_SessionGetError_t session_get_error = nullptr;
    PBORCA_LibraryDirectory_t library_directory = nullptr;
    PBORCA_SessionSetLibraryList_t session_set_library_list = nullptr;
    PBORCA_SessionOpen_t session_open = nullptr;
    PBORCA_SessionClose_t session_close = nullptr;
    PBORCA_LibraryCreate_t library_create = nullptr;
    PBORCA_LibraryEntryCopy_t library_entry_copy = nullptr;
    PBORCA_SessionSetCurrentAppl_t session_set_current_appl = nullptr;
    PBORCA_ApplicationRebuild_t application_rebuild = nullptr;
    PBORCA_DynamicLibraryCreate_t dynamic_library_create = nullptr;
    PBORCA_ExecutableCreate_t executable_create = nullptr;
    PBORCA_LibraryEntryDelete_t library_entry_delete = nullptr;
    PBORCA_CompileEntryRegenerate_t compile_entry_regenerate = nullptr;
    PBORCA_LibraryEntryInformation_t library_entry_information = nullptr;
    PBORCA_CompileEntryImport_t compile_entry_import = nullptr;
    PBORCA_LibraryEntryExport_t library_entry_export = nullptr;
    PBORCA_SetExeInfo_t set_exe_info = nullptr;
};
extern OrcaEntryPoints orca;

// Loads the library at `path` and resolves its exports; 1, or 0 after saying why.
int bind_orca(const char* path);
// Frees the loaded library, if any.
void unload_orca();

// 0 for a result of 0; otherwise prints the library's error text (or the
// code when it gives none) behind the location prefix and gives 1.
int check_orca(std::int32_t result);

// Compile callbacks: prints each message when `user_data` is non-null.
void TARVIK_WINAPI print_compile_message(OrcaCompileMessage* message, void* user_data);
void TARVIK_WINAPI ignore_compile_message(OrcaCompileMessage* message, void* user_data);
// Link callback: prints every message.
void TARVIK_WINAPI print_link_message(OrcaLinkMessage* message, void* user_data);

// Exit code of a run halted by a command the library does not support.
inline constexpr int EXIT_UNSUPPORTED = 2;
