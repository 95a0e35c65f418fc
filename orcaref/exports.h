// The seventeen exports of the reference library. exports.cpp checks each
// definition against its *_t call form from orca_api.h.
#pragma once

#include <cstdint>

#include "export.h"
#include "orca/orca_api.h"

extern "C" {
// These declarations give the 8-bit library its callable surface: a handle from PBORCA_SessionOpen
// goes first into the other calls, and PBORCA_SessionClose ends it. C linkage allows one function
// per name, so these cannot share a translation unit with the wide generation's forms of the same
// names. The declarations do not depend on the ORCAREF_OMIT macros, so a variant library lacks a
// symbol that is still declared here, and a direct reference to it fails at link time.
ORCAREF_EXPORT OrcaHandle TARVIK_WINAPI PBORCA_SessionOpen();
// May be called from a callback while another call on the session is running; that call looks the
// handle up again before it stores its error text.
ORCAREF_EXPORT void TARVIK_WINAPI PBORCA_SessionClose(OrcaHandle session);
// Read the text before the next call that returns a code on this session, since that call replaces
// it. The size counts char elements.
ORCAREF_EXPORT void TARVIK_WINAPI PBORCA_SessionGetError(OrcaHandle session, char* buffer,
                                                         std::int32_t buffer_size);
// A count that is larger than the array makes the library read past its end.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_SessionSetLibraryList(OrcaHandle session,
                                                                       const char* const* libraries,
                                                                       std::int32_t count);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_SessionSetCurrentAppl(
    OrcaHandle session, const char* application_library, const char* application_name);
// Needs an open session even though the new library does not depend on one.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryCreate(OrcaHandle session,
                                                               const char* library,
                                                               const char* comment);
// The size belongs to comment_buffer; entries are reported through the callback, which receives
// user_data as its link to the caller's state.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI
PBORCA_LibraryDirectory(OrcaHandle session, const char* library, char* comment_buffer,
                        std::int32_t comment_size, OrcaDirCallback callback, void* user_data);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryCopy(OrcaHandle session,
                                                                  const char* source_library,
                                                                  const char* destination_library,
                                                                  const char* entry_name,
                                                                  std::int32_t entry_type);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryDelete(OrcaHandle session,
                                                                    const char* library,
                                                                    const char* entry_name,
                                                                    std::int32_t entry_type);
// The caller provides the record and should read it only after a successful result.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryInformation(OrcaHandle session,
                                                                         const char* library,
                                                                         const char* entry_name,
                                                                         std::int32_t entry_type,
                                                                         OrcaEntryInfo* info);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI
PBORCA_LibraryEntryExport(OrcaHandle session, const char* library, const char* entry_name,
                          std::int32_t entry_type, char* buffer, std::int32_t buffer_size);
// source_length counts bytes of source, so the text need not end in a null.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_CompileEntryImport(
    OrcaHandle session, const char* library, const char* entry_name, std::int32_t entry_type,
    const char* comment, const char* source, std::int32_t source_length,
    OrcaCompileCallback callback, void* user_data);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_CompileEntryRegenerate(
    OrcaHandle session, const char* library, const char* entry_name, std::int32_t entry_type,
    OrcaCompileCallback callback, void* user_data);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_ApplicationRebuild(OrcaHandle session,
                                                                    std::int32_t rebuild_type,
                                                                    OrcaCompileCallback callback,
                                                                    void* user_data);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_DynamicLibraryCreate(OrcaHandle session,
                                                                      const char* library,
                                                                      const char* pbr_file,
                                                                      std::int32_t flags);
// library_flags holds library_count numbers, while the final flags is a single separate value.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_ExecutableCreate(
    OrcaHandle session, const char* executable, const char* icon, const char* pbr_file,
    OrcaLinkCallback callback, void* user_data, const std::int32_t* library_flags,
    std::int32_t library_count, std::int32_t flags);
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_SetExeInfo(OrcaHandle session,
                                                            const ExeInfo* info);
}
