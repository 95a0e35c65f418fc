// Call forms of the ORCA library: the seventeen exports tarvik calls by name,
// their callbacks and the records the library writes. Shared by the program
// and by the reference library, so both sides agree on every byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Session handle: pointer-sized and opaque, 0 when there is none.
using OrcaHandle = std::intptr_t;

// Result codes the program acts on; every other non-zero value is an error
// whose text PBORCA_SessionGetError gives.
constexpr std::int32_t ORCA_OK = 0;
constexpr std::int32_t ORCA_NO_ENTRY = -3;
constexpr std::int32_t ORCA_COMPILE_ERROR = -11;
constexpr std::int32_t ORCA_NO_SESSION = -99;  // the program's own code

constexpr int ORCA_TEXT_SIZE = 256;

// Handed to a directory callback, once per entry.
struct OrcaDirEntry {
    char comment[ORCA_TEXT_SIZE];
    std::int32_t create_time;
    std::int32_t entry_size;
    const char* entry_name;
    std::int32_t entry_type;
};

// Filled by PBORCA_LibraryEntryInformation; the caller zeroes it.
struct OrcaEntryInfo {
    char comment[ORCA_TEXT_SIZE];
    std::int32_t create_time;
    std::int32_t object_size;
    std::int32_t source_size;
};

// Handed to a compile callback, once per compiler message.
struct OrcaCompileMessage {
    std::int32_t level;
    const char* message_number;
    const char* message_text;
    std::uint32_t column;
    std::uint32_t line;
};

// Handed to a link callback, once per linker message.
struct OrcaLinkMessage {
    const char* message_text;
};

// Version information for the next executable: nine texts, null when unset.
// The order is fixed by the library and is also the order of the property
// names that scripts use.
struct ExeInfo {
    const char* company_name;
    const char* product_name;
    const char* description;
    const char* copyright;
    const char* file_version;
    const char* file_version_num;
    const char* product_version;
    const char* product_version_num;
    const char* manifest_info;
};
constexpr int EXE_INFO_FIELDS = 9;

static_assert(offsetof(OrcaDirEntry, create_time) == 256);
static_assert(offsetof(OrcaEntryInfo, source_size) == 264);
static_assert(sizeof(OrcaEntryInfo) == 268);
static_assert(offsetof(OrcaLinkMessage, message_text) == 0);
static_assert(sizeof(ExeInfo) == EXE_INFO_FIELDS * sizeof(const char*));
#if INTPTR_MAX == INT32_MAX
// On a 32-bit build the records match the library's documented offsets.
static_assert(offsetof(OrcaDirEntry, entry_name) == 264);
static_assert(offsetof(OrcaDirEntry, entry_type) == 268);
static_assert(offsetof(OrcaCompileMessage, message_text) == 8);
#endif

using OrcaDirCallback = void(TARVIK_WINAPI*)(OrcaDirEntry* entry, void* user_data);
using OrcaCompileCallback = void(TARVIK_WINAPI*)(OrcaCompileMessage* message,
                                                 void* user_data);
using OrcaLinkCallback = void(TARVIK_WINAPI*)(OrcaLinkMessage* message, void* user_data);

// The exports, as the library declares them.
extern "C" {
using PBORCA_SessionOpen_t = OrcaHandle(TARVIK_WINAPI*)();
using PBORCA_SessionClose_t = void(TARVIK_WINAPI*)(OrcaHandle session);
using PBORCA_SessionGetError_t = void(TARVIK_WINAPI*)(OrcaHandle session, char* buffer,
                                                      std::int32_t buffer_size);
using PBORCA_SessionSetLibraryList_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const char* const* libraries, std::int32_t count);
using PBORCA_SessionSetCurrentAppl_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const char* application_library, const char* application_name);
using PBORCA_LibraryCreate_t = std::int32_t(TARVIK_WINAPI*)(OrcaHandle session,
                                                            const char* library,
                                                            const char* comment);
using PBORCA_LibraryDirectory_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const char* library, char* comment_buffer,
    std::int32_t comment_size, OrcaDirCallback callback, void* user_data);
using PBORCA_LibraryEntryCopy_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const char* source_library, const char* destination_library,
    const char* entry_name, std::int32_t entry_type);
using PBORCA_LibraryEntryDelete_t = std::int32_t(TARVIK_WINAPI*)(OrcaHandle session,
                                                                 const char* library,
                                                                 const char* entry_name,
                                                                 std::int32_t entry_type);
using PBORCA_LibraryEntryInformation_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const char* library, const char* entry_name,
    std::int32_t entry_type, OrcaEntryInfo* info);
using PBORCA_LibraryEntryExport_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const char* library, const char* entry_name,
    std::int32_t entry_type, char* buffer, std::int32_t buffer_size);
using PBORCA_CompileEntryImport_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const char* library, const char* entry_name,
    std::int32_t entry_type, const char* comment, const char* source,
    std::int32_t source_length, OrcaCompileCallback callback, void* user_data);
using PBORCA_CompileEntryRegenerate_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const char* library, const char* entry_name,
    std::int32_t entry_type, OrcaCompileCallback callback, void* user_data);
using PBORCA_ApplicationRebuild_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, std::int32_t rebuild_type, OrcaCompileCallback callback,
    void* user_data);
using PBORCA_DynamicLibraryCreate_t = std::int32_t(TARVIK_WINAPI*)(OrcaHandle session,
                                                                   const char* library,
                                                                   const char* pbr_file,
                                                                   std::int32_t flags);
using PBORCA_ExecutableCreate_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const char* executable, const char* icon, const char* pbr_file,
    OrcaLinkCallback callback, void* user_data, const std::int32_t* library_flags,
    std::int32_t library_count, std::int32_t flags);
using PBORCA_SetExeInfo_t = std::int32_t(TARVIK_WINAPI*)(OrcaHandle session,
                                                         const ExeInfo* info);
}
