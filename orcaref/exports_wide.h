// The exports of the wide generation: the same seventeen names with the wide
// call forms of orca_api.h, plus the marker export by which callers tell the
// generations apart. exports_wide.cpp checks each definition against its
// call form.
#pragma once

#include <cstdint>

#include "export.h"
#include "orca/orca_api.h"

extern "C" {
// Callers only look for it; its record is not described anywhere they could
// rely on, so it accepts any pointer and changes nothing.
using PBORCA_ConfigureSession_t = std::int32_t(TARVIK_WINAPI*)(OrcaHandle session, void* config);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_ConfigureSession(OrcaHandle session,
                                                                  void* config);
// Gives the handle that the other exports take as their first argument. A result of 0 means that
// no session was opened, so callers compare with 0 before they go on.
ORCAREF_EXPORT OrcaHandle TARVIK_WINAPI PBORCA_SessionOpen();
ORCAREF_EXPORT void TARVIK_WINAPI PBORCA_SessionClose(OrcaHandle session);
// The room is counted in 16-bit units, not bytes: an array of 512 units spans 1024 bytes and is
// passed as 512.
ORCAREF_EXPORT void TARVIK_WINAPI PBORCA_SessionGetError(OrcaHandle session, OrcaChar16* buffer,
                                                         std::int32_t buffer_units);
// The order given here matters later: PBORCA_ExecutableCreate matches its flags to the libraries
// by position in this list.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_SessionSetLibraryList(
    OrcaHandle session, const OrcaChar16* const* libraries, std::int32_t count);
// The application library has to be in the library list by the time PBORCA_ExecutableCreate runs,
// which otherwise fails with RESULT_NO_LIBRARY_LIST.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_SessionSetCurrentAppl(
    OrcaHandle session, const OrcaChar16* application_library, const OrcaChar16* application_name);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryCreate(OrcaHandle session,
                                                               const OrcaChar16* library,
                                                               const OrcaChar16* comment);
// comment_units counts 16-bit units, unlike the byte counts of the source calls below. user_data
// reaches the callback unchanged, so it can carry the container that collects the entries.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryDirectory(
    OrcaHandle session, const OrcaChar16* library, OrcaChar16* comment_buffer,
    std::int32_t comment_units, OrcaDirCallbackW callback, void* user_data);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryCopy(
    OrcaHandle session, const OrcaChar16* source_library, const OrcaChar16* destination_library,
    const OrcaChar16* entry_name, std::int32_t entry_type);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryDelete(OrcaHandle session,
                                                                    const OrcaChar16* library,
                                                                    const OrcaChar16* entry_name,
                                                                    std::int32_t entry_type);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryInformation(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type, OrcaEntryInfoW* info);
// buffer_bytes is a byte count although the buffer is typed in 16-bit units: a source of 100 units
// takes 200 bytes. The source_size that PBORCA_LibraryEntryInformation reports is in bytes too.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryExport(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type, OrcaChar16* buffer, std::int32_t buffer_bytes);
// source_bytes must be a multiple of SOURCE_UNIT_BYTES, which is 2 here: a source of 50 units is
// passed as 100, and 99 would split a unit.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_CompileEntryImport(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type, const OrcaChar16* comment, const OrcaChar16* source,
    std::int32_t source_bytes, OrcaCompileCallbackW callback, void* user_data);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_CompileEntryRegenerate(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type, OrcaCompileCallbackW callback, void* user_data);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_ApplicationRebuild(OrcaHandle session,
                                                                    std::int32_t rebuild_type,
                                                                    OrcaCompileCallbackW callback,
                                                                    void* user_data);
// The caller names no output file: its path is derived from that of the library, and flags decide
// between the extensions .dll and .pbd.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_DynamicLibraryCreate(OrcaHandle session,
                                                                      const OrcaChar16* library,
                                                                      const OrcaChar16* pbr_file,
                                                                      std::int32_t flags,
                                                                      void* reserved);
// library_flags holds one value per library of the session's list, and library_count must equal
// the length of that list. A flag of 0 links the library's entries into the executable; any other
// value leaves it a dynamic library of its own.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_ExecutableCreate(
    OrcaHandle session, const OrcaChar16* executable, const OrcaChar16* icon,
    const OrcaChar16* pbr_file, OrcaLinkCallbackW callback, void* user_data,
    const std::int32_t* library_flags, std::int32_t library_count, std::int32_t flags,
    void* reserved);
// The values end up in the version lines that PBORCA_ExecutableCreate writes, so they have to be
// set before that call.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_SetExeInfo(OrcaHandle session,
                                                            const ExeInfoW* info);
}
