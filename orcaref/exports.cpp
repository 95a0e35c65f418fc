// The seventeen exports of the 8-bit generation: each finds its session,
// runs its operation, keeps the error text and traces the call. Each of the
// variant libraries is built from this file with one export left out, so the
// program's handling of an incomplete vendor library can be tested.
#include "exports.h"

#include <type_traits>

#include "compile_ops.h"
#include "entry_ops.h"
#include "export_calls.h"
#include "outputs.h"
#include "session_ops.h"
#include "text.h"
#include "trace.h"

using namespace orcaref;

extern "C" {

#ifndef ORCAREF_OMIT_SESSIONOPEN
// Calls enter here on 8-bit text and are handed on with the caller's own pointers, nothing
// converted or copied. An export that returns a code wraps its work in two lambdas for run_traced:
// the first runs the operation on the session found from the handle, the second spells out the
// arguments once the operation is over. Opening, closing and reading the error text go round that
// path, because they create, end or merely read a session. The error text is the state that links
// calls: a call that returns a code replaces it, and PBORCA_SessionGetError reads it. A session
// must be open before the other exports can do their work.
ORCAREF_EXPORT OrcaHandle TARVIK_WINAPI PBORCA_SessionOpen() { return open_session_traced(); }
// The comparison covers the return type, the parameters and, where it is part of the type, the
// calling convention. A definition that drifts from the form callers cast the symbol to stops the
// build instead of corrupting a call at run time. It sits inside the #ifndef because a variant
// without the function has nothing to take the address of.
static_assert(std::is_same_v<decltype(&PBORCA_SessionOpen), PBORCA_SessionOpen_t>);
#endif

// There is no result to return, so an unknown handle is not reported to the caller. The call is
// traced after the session is closed, with an empty argument list.
ORCAREF_EXPORT void TARVIK_WINAPI PBORCA_SessionClose(OrcaHandle session) {
    close_session_traced(session);
}
static_assert(std::is_same_v<decltype(&PBORCA_SessionClose), PBORCA_SessionClose_t>);

#ifndef ORCAREF_OMIT_SESSIONGETERROR
// This does not go through run_in_session, so it neither replaces the error text nor advances
// call_number: asking twice gives the same text. It also means that no injected failure takes its
// place.
ORCAREF_EXPORT void TARVIK_WINAPI PBORCA_SessionGetError(OrcaHandle session, char* buffer,
                                                         std::int32_t buffer_size) {
    // With a handle that finds no session the buffer is left as it was, so the caller must not
    // count on finding an empty text there.
    if (const Session* open = find_session(session)) {
        copy_to_buffer(open->error_text, buffer, buffer_size);
    }
    // The trace stands outside the if, so a call with an unknown handle is traced too.
    trace_void("PBORCA_SessionGetError", [&] {
        return Arguments{trace_pointer(buffer, "buf"), trace_number(buffer_size)};
    });
}
static_assert(std::is_same_v<decltype(&PBORCA_SessionGetError), PBORCA_SessionGetError_t>);
#endif

// The caller's array must hold at least count pointers, and the texts must stay valid until the
// call returns, since they are read again for the trace after the operation.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_SessionSetLibraryList(OrcaHandle session,
                                                                       const char* const* libraries,
                                                                       std::int32_t count) {
    // The lambdas capture by reference, which is sound because run_traced finishes with both
    // before this function returns. They must not be stored for later use.
    return run_traced(
        session, "PBORCA_SessionSetLibraryList",
        [&](Session& open) { return set_library_list(open, libraries, count); },
        [&] { return Arguments{trace_text_list(libraries, count)}; });
}
static_assert(
    std::is_same_v<decltype(&PBORCA_SessionSetLibraryList), PBORCA_SessionSetLibraryList_t>);

// The application is set on the session, not passed to later calls, so operations such as
// PBORCA_ApplicationRebuild, which take no library or application name, depend on what the session
// holds.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_SessionSetCurrentAppl(
    OrcaHandle session, const char* application_library, const char* application_name) {
    return run_traced(
        session, "PBORCA_SessionSetCurrentAppl",
        [&](Session& open) { return set_application(open, application_library, application_name); },
        [&] {
            return Arguments{trace_text(application_library), trace_text(application_name)};
        });
}
static_assert(
    std::is_same_v<decltype(&PBORCA_SessionSetCurrentAppl), PBORCA_SessionSetCurrentAppl_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryCreate(OrcaHandle session,
                                                               const char* library,
                                                               const char* comment) {
    // The operation ignores its session, yet the handle must still be valid: run_in_session
    // returns RESULT_INVALID_ARGUMENT before the operation is reached. The session is also where
    // the error text of a failed creation ends up.
    return run_traced(
        session, "PBORCA_LibraryCreate", [&](Session&) { return create_library(library, comment); },
        [&] {
            return Arguments{trace_text(library), trace_text(comment)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_LibraryCreate), PBORCA_LibraryCreate_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI
PBORCA_LibraryDirectory(OrcaHandle session, const char* library, char* comment_buffer,
                        std::int32_t comment_size, OrcaDirCallback callback, void* user_data) {
    // The callback may call back into the library, even to close this session. The trace line is
    // made after the operation returns, so calls made from inside the callback are traced before
    // the call that contains them.
    return run_traced(
        session, "PBORCA_LibraryDirectory",
        [&](Session& open) {
            return list_directory(open, library, comment_buffer, comment_size, callback, user_data);
        },
        [&] {
            // The comment buffer goes into the trace as a pointer labelled buf. Tracing it as text
            // would read a buffer that may never have been filled, for example when an injected
            // failure replaced the operation.
            return Arguments{trace_text(library), trace_pointer(comment_buffer, "buf"),
                             trace_number(comment_size), trace_callback(callback),
                             trace_user_data(user_data)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_LibraryDirectory), PBORCA_LibraryDirectory_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryCopy(OrcaHandle session,
                                                                  const char* source_library,
                                                                  const char* destination_library,
                                                                  const char* entry_name,
                                                                  std::int32_t entry_type) {
    // Source comes before destination in the operation and in the trace. Both are plain const char
    // pointers, so the compiler would not notice if they were swapped.
    return run_traced(
        session, "PBORCA_LibraryEntryCopy",
        [&](Session& open) {
            return copy_entry(open, source_library, destination_library, entry_name, entry_type);
        },
        [&] {
            return Arguments{trace_text(source_library), trace_text(destination_library),
                             trace_text(entry_name), trace_number(entry_type)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_LibraryEntryCopy), PBORCA_LibraryEntryCopy_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryDelete(OrcaHandle session,
                                                                    const char* library,
                                                                    const char* entry_name,
                                                                    std::int32_t entry_type) {
    // The entry type goes with the name to the operation unchecked; any judgement on its value is
    // left to delete_entry, whose outcome supplies both the result code and the error text.
    return run_traced(
        session, "PBORCA_LibraryEntryDelete",
        [&](Session& open) { return delete_entry(open, library, entry_name, entry_type); },
        [&] {
            return Arguments{trace_text(library), trace_text(entry_name), trace_number(entry_type)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_LibraryEntryDelete), PBORCA_LibraryEntryDelete_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryInformation(OrcaHandle session,
                                                                         const char* library,
                                                                         const char* entry_name,
                                                                         std::int32_t entry_type,
                                                                         OrcaEntryInfo* info) {
    // The result record belongs to the caller. When the handle is unknown or a failure is
    // injected, describe_entry does not run and the record keeps its former contents.
    return run_traced(
        session, "PBORCA_LibraryEntryInformation",
        [&](Session& open) { return describe_entry(open, library, entry_name, entry_type, info); },
        [&] {
            return Arguments{trace_text(library), trace_text(entry_name), trace_number(entry_type),
                             trace_pointer(info, "info")};
        });
}
static_assert(
    std::is_same_v<decltype(&PBORCA_LibraryEntryInformation), PBORCA_LibraryEntryInformation_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI
PBORCA_LibraryEntryExport(OrcaHandle session, const char* library, const char* entry_name,
                          std::int32_t entry_type, char* buffer, std::int32_t buffer_size) {
    // The buffer size is passed on in bytes, which for this generation is also the number of char
    // elements. The wide generation passes bytes as well but traces half the number, so the two
    // trace lines agree.
    return run_traced(
        session, "PBORCA_LibraryEntryExport",
        [&](Session& open) {
            return export_entry(open, library, entry_name, entry_type, buffer, buffer_size);
        },
        [&] {
            return Arguments{trace_text(library), trace_text(entry_name), trace_number(entry_type),
                             trace_pointer(buffer, "buf"), trace_number(buffer_size)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_LibraryEntryExport), PBORCA_LibraryEntryExport_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_CompileEntryImport(
    OrcaHandle session, const char* library, const char* entry_name, std::int32_t entry_type,
    const char* comment, const char* source, std::int32_t source_length,
    OrcaCompileCallback callback, void* user_data) {
    // The source travels with an explicit length, unlike the library, name and comment, which
    // carry none and have to be ended by their own terminator.
    return run_traced(
        session, "PBORCA_CompileEntryImport",
        [&](Session& open) {
            return import_entry(open, library, entry_name, entry_type, comment, source,
                                source_length, callback, user_data);
        },
        [&] {
            // The source is traced with trace_bytes and its length, not with trace_text, because
            // nothing here promises a terminating null. The length then follows as an argument of
            // its own, as the caller gave it.
            return Arguments{trace_text(library),
                             trace_text(entry_name),
                             trace_number(entry_type),
                             trace_text(comment),
                             trace_bytes(source, source_length),
                             trace_number(source_length),
                             trace_callback(callback),
                             trace_user_data(user_data)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_CompileEntryImport), PBORCA_CompileEntryImport_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_CompileEntryRegenerate(
    OrcaHandle session, const char* library, const char* entry_name, std::int32_t entry_type,
    OrcaCompileCallback callback, void* user_data) {
    // When the callback makes calls on the same session, they set the error text too. The text of
    // this outer call is stored last and replaces theirs.
    return run_traced(
        session, "PBORCA_CompileEntryRegenerate",
        [&](Session& open) {
            return regenerate_entry(open, library, entry_name, entry_type, callback, user_data);
        },
        [&] {
            return Arguments{trace_text(library), trace_text(entry_name), trace_number(entry_type),
                             trace_callback(callback), trace_user_data(user_data)};
        });
}
static_assert(
    std::is_same_v<decltype(&PBORCA_CompileEntryRegenerate), PBORCA_CompileEntryRegenerate_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_ApplicationRebuild(OrcaHandle session,
                                                                    std::int32_t rebuild_type,
                                                                    OrcaCompileCallback callback,
                                                                    void* user_data) {
    // No library is named in the call, so what is rebuilt follows from the session and
    // rebuild_type.
    return run_traced(
        session, "PBORCA_ApplicationRebuild",
        [&](Session& open) { return rebuild_application(open, rebuild_type, callback, user_data); },
        [&] {
            return Arguments{trace_number(rebuild_type), trace_callback(callback),
                             trace_user_data(user_data)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_ApplicationRebuild), PBORCA_ApplicationRebuild_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_DynamicLibraryCreate(OrcaHandle session,
                                                                      const char* library,
                                                                      const char* pbr_file,
                                                                      std::int32_t flags) {
    // The flags are handed over as one number without being interpreted here, and traced the same
    // way, so a new flag needs no change in this function.
    return run_traced(
        session, "PBORCA_DynamicLibraryCreate",
        [&](Session& open) { return create_dynamic_library(open, library, pbr_file, flags); },
        [&] {
            return Arguments{trace_text(library), trace_text(pbr_file), trace_number(flags)};
        });
}
static_assert(
    std::is_same_v<decltype(&PBORCA_DynamicLibraryCreate), PBORCA_DynamicLibraryCreate_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_ExecutableCreate(
    OrcaHandle session, const char* executable, const char* icon, const char* pbr_file,
    OrcaLinkCallback callback, void* user_data, const std::int32_t* library_flags,
    std::int32_t library_count, std::int32_t flags) {
    // The operation takes the callback and its user data before the library flags, in the order of
    // the export itself. The two trailing integers, library_count and flags, have the same type,
    // so an exchange would still compile.
    return run_traced(
        session, "PBORCA_ExecutableCreate",
        [&](Session& open) {
            return create_executable(open, executable, icon, pbr_file, callback, user_data,
                                     library_flags, library_count, flags);
        },
        [&] {
            // library_count has no place of its own in the trace: it shows only through the length
            // of the flag list. The last number is flags, which concerns the executable as a whole
            // and not one library.
            return Arguments{
                trace_text(executable),     trace_text(icon),
                trace_text(pbr_file),       trace_callback(callback),
                trace_user_data(user_data), trace_number_list(library_flags, library_count),
                trace_number(flags)};
        });
}
// Seven of the nine parameters are pointers or a handle and two are integers, so a missing or
// moved one is easily overlooked by eye; the type comparison finds it wherever the types differ.
static_assert(std::is_same_v<decltype(&PBORCA_ExecutableCreate), PBORCA_ExecutableCreate_t>);

#ifndef ORCAREF_OMIT_SETEXEINFO
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_SetExeInfo(OrcaHandle session,
                                                            const ExeInfo* info) {
    // The record is passed as the caller's own pointer, null included. It is read again for the
    // trace after the operation, so its texts must outlive the call.
    return run_traced(
        session, "PBORCA_SetExeInfo", [&](Session& open) { return set_exe_info(open, info); },
        [&] { return Arguments{trace_exe_info(info)}; });
}
static_assert(std::is_same_v<decltype(&PBORCA_SetExeInfo), PBORCA_SetExeInfo_t>);
#endif

}  // extern "C"
