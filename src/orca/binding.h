// Loading the ORCA library, resolving its exports, and the callbacks that
// print its compiler and linker messages.
#pragma once

#include <cstdint>
#include <optional>

#include "orca/orca_api.h"
#include "orca/session.h"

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

// The same exports in the wide generation's call forms, filled instead of
// `orca` (but for the session's opening and closing, which `orca` keeps for
// both) when the session's texts cross as UTF-16.
struct OrcaWideEntryPoints {
    PBORCA_SessionGetErrorW_t session_get_error = nullptr;
    PBORCA_LibraryDirectoryW_t library_directory = nullptr;
    PBORCA_SessionSetLibraryListW_t session_set_library_list = nullptr;
    PBORCA_SessionOpen_t session_open = nullptr;
    PBORCA_SessionClose_t session_close = nullptr;
    PBORCA_LibraryCreateW_t library_create = nullptr;
    PBORCA_LibraryEntryCopyW_t library_entry_copy = nullptr;
    PBORCA_SessionSetCurrentApplW_t session_set_current_appl = nullptr;
    PBORCA_ApplicationRebuildW_t application_rebuild = nullptr;
    PBORCA_DynamicLibraryCreateW_t dynamic_library_create = nullptr;
    PBORCA_ExecutableCreateW_t executable_create = nullptr;
    PBORCA_LibraryEntryDeleteW_t library_entry_delete = nullptr;
    PBORCA_CompileEntryRegenerateW_t compile_entry_regenerate = nullptr;
    PBORCA_LibraryEntryInformationW_t library_entry_information = nullptr;
    PBORCA_CompileEntryImportW_t compile_entry_import = nullptr;
    PBORCA_LibraryEntryExportW_t library_entry_export = nullptr;
    PBORCA_SetExeInfoW_t set_exe_info = nullptr;
};
extern OrcaWideEntryPoints orca_wide;

// The text form that TARVIK_ORCA_TEXT, the override of the guess, names in
// `settings`, left unset when it is unset or empty; false after saying why
// its value names no text form.
bool text_form_override(const Settings& settings, std::optional<OrcaTextForm>& form);

// Loads the library at `path`, decides the session's text form (the
// override variable in `settings`, else whether the library exports the wide
// generation's marker) and resolves its exports in that form; 1, or 0 after
// saying why.
int bind_orca(const char* path, const Settings& settings);
// Frees the loaded library, if any, and goes back to 8-bit texts.
void unload_orca();

// Compile callbacks: prints each message when `user_data` is non-null.
void TARVIK_WINAPI print_compile_message(OrcaCompileMessage* message, void* user_data);
void TARVIK_WINAPI ignore_compile_message(OrcaCompileMessage* message, void* user_data);
// Link callback: prints every message.
void TARVIK_WINAPI print_link_message(OrcaLinkMessage* message, void* user_data);

// Exit code of a run halted by a command the library does not support.
inline constexpr int EXIT_UNSUPPORTED = 2;
