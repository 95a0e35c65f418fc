// Call forms of the ORCA library: the seventeen exports tarvik calls by name,
// their callbacks and the records the library writes. Shared by the program
// and by the reference library, so both sides agree on every byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/compiler.h"

// Session handle: pointer-sized and opaque, 0 when there is none.
using OrcaHandle = std::intptr_t;

// Result codes the program acts on; every other non-zero value is an error
// whose text PBORCA_SessionGetError gives.
constexpr std::int32_t ORCA_OK = 0;
constexpr std::int32_t ORCA_NO_ENTRY = -3;
constexpr std::int32_t ORCA_COMPILE_ERROR = -11;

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

// ---- the wide generation ----------------------------------------------------
// From version 10 on the library takes and gives every text as NUL-terminated
// UTF-16, and its records embed the comment as 256 16-bit units, which moves
// every later field. A library that exports this symbol is of that generation;
// tarvik never calls it.
inline constexpr const char* ORCA_WIDE_MARKER_EXPORT = "PBORCA_ConfigureSession";

using OrcaChar16 = char16_t;

struct OrcaDirEntryW {
    OrcaChar16 comment[ORCA_TEXT_SIZE];
    std::int32_t create_time;
    std::int32_t entry_size;
    const OrcaChar16* entry_name;
    std::int32_t entry_type;
};

struct OrcaEntryInfoW {
    OrcaChar16 comment[ORCA_TEXT_SIZE];
    std::int32_t create_time;
    std::int32_t object_size;
    std::int32_t source_size;
};

struct OrcaCompileMessageW {
    std::int32_t level;
    const OrcaChar16* message_number;
    const OrcaChar16* message_text;
    std::uint32_t column;
    std::uint32_t line;
};

struct OrcaLinkMessageW {
    const OrcaChar16* message_text;
};

// Same nine fields, same order as ExeInfo.
struct ExeInfoW {
    const OrcaChar16* company_name;
    const OrcaChar16* product_name;
    const OrcaChar16* description;
    const OrcaChar16* copyright;
    const OrcaChar16* file_version;
    const OrcaChar16* file_version_num;
    const OrcaChar16* product_version;
    const OrcaChar16* product_version_num;
    const OrcaChar16* manifest_info;
};

static_assert(sizeof(OrcaChar16) == 2);
static_assert(offsetof(OrcaDirEntryW, create_time) == 512);
static_assert(offsetof(OrcaDirEntryW, entry_size) == 516);
static_assert(offsetof(OrcaDirEntryW, entry_name) == 520);
static_assert(offsetof(OrcaEntryInfoW, source_size) == 520);
static_assert(sizeof(OrcaEntryInfoW) == 524);
static_assert(offsetof(OrcaLinkMessageW, message_text) == 0);
static_assert(sizeof(ExeInfoW) == EXE_INFO_FIELDS * sizeof(const OrcaChar16*));
#if INTPTR_MAX == INT32_MAX
static_assert(offsetof(OrcaDirEntryW, entry_type) == 524);
static_assert(sizeof(OrcaDirEntryW) == 528);
static_assert(offsetof(OrcaCompileMessageW, message_text) == 8);
#else
static_assert(offsetof(OrcaDirEntryW, entry_type) == 528);
static_assert(sizeof(OrcaDirEntryW) == 536);
static_assert(offsetof(OrcaCompileMessageW, message_text) == 16);
#endif

using OrcaDirCallbackW = void(TARVIK_WINAPI*)(OrcaDirEntryW* entry, void* user_data);
using OrcaCompileCallbackW = void(TARVIK_WINAPI*)(OrcaCompileMessageW* message,
                                                  void* user_data);
using OrcaLinkCallbackW = void(TARVIK_WINAPI*)(OrcaLinkMessageW* message, void* user_data);

// The wide exports. Buffer sizes: the error text and the library comment are
// counted in 16-bit units, export and import buffers in bytes. The two create
// calls take one more pointer, always null.
extern "C" {
using PBORCA_SessionGetErrorW_t = void(TARVIK_WINAPI*)(OrcaHandle session, OrcaChar16* buffer,
                                                       std::int32_t buffer_units);
using PBORCA_SessionSetLibraryListW_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const OrcaChar16* const* libraries, std::int32_t count);
using PBORCA_SessionSetCurrentApplW_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const OrcaChar16* application_library,
    const OrcaChar16* application_name);
using PBORCA_LibraryCreateW_t = std::int32_t(TARVIK_WINAPI*)(OrcaHandle session,
                                                             const OrcaChar16* library,
                                                             const OrcaChar16* comment);
using PBORCA_LibraryDirectoryW_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const OrcaChar16* library, OrcaChar16* comment_buffer,
    std::int32_t comment_units, OrcaDirCallbackW callback, void* user_data);
using PBORCA_LibraryEntryCopyW_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const OrcaChar16* source_library,
    const OrcaChar16* destination_library, const OrcaChar16* entry_name,
    std::int32_t entry_type);
using PBORCA_LibraryEntryDeleteW_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type);
using PBORCA_LibraryEntryInformationW_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type, OrcaEntryInfoW* info);
using PBORCA_LibraryEntryExportW_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type, OrcaChar16* buffer, std::int32_t buffer_bytes);
using PBORCA_CompileEntryImportW_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type, const OrcaChar16* comment, const OrcaChar16* source,
    std::int32_t source_bytes, OrcaCompileCallbackW callback, void* user_data);
using PBORCA_CompileEntryRegenerateW_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type, OrcaCompileCallbackW callback, void* user_data);
using PBORCA_ApplicationRebuildW_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, std::int32_t rebuild_type, OrcaCompileCallbackW callback,
    void* user_data);
using PBORCA_DynamicLibraryCreateW_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* pbr_file,
    std::int32_t flags, void* reserved);
using PBORCA_ExecutableCreateW_t = std::int32_t(TARVIK_WINAPI*)(
    OrcaHandle session, const OrcaChar16* executable, const OrcaChar16* icon,
    const OrcaChar16* pbr_file, OrcaLinkCallbackW callback, void* user_data,
    const std::int32_t* library_flags, std::int32_t library_count, std::int32_t flags,
    void* reserved);
using PBORCA_SetExeInfoW_t = std::int32_t(TARVIK_WINAPI*)(OrcaHandle session,
                                                          const ExeInfoW* info);
}
