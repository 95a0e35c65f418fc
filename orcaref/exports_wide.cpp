// The exports of the wide generation: each turns the caller's UTF-16 texts
// into the kept form, runs the operation the 8-bit generation runs, and
// traces the call with its texts in UTF-8, so that one case reads alike
// against either generation. Sizes of sources and export buffers, counted in
// bytes at this boundary, are traced in 16-bit units for the same reason.
#include "exports_wide.h"

#include <array>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "compile_ops.h"
#include "entry_ops.h"
#include "export_calls.h"
#include "outputs.h"
#include "session_ops.h"
#include "trace.h"
#include "wide_text.h"

using namespace orcaref;

namespace {

// A caller's text in the kept form for the length of one call; null stays null.
struct Kept {
    // Empty optional and empty string differ: the first stands for a null pointer from the caller,
    // the second for a text of length zero. Merging them would hide from the operations whether an
    // argument was given at all.
    std::optional<std::string> text;
    // The pointer is good only while this object lives and stays where it is. A short string
    // usually keeps its characters inside the object itself, so moving a Kept can leave an earlier
    // pointer dangling.
    const char* get() const { return text ? text->c_str() : nullptr; }
};

// The caller's text comes without a length, so caller_units has to find its end from the text
// itself. The result owns its characters, and the caller's memory is not needed again for this
// argument.
Kept kept(const OrcaChar16* text) {
    if (text == nullptr) return Kept{};
    // Reached for an empty text as well, which gives a Kept with an empty string, whose get() is
    // not null.
    return Kept{utf16_to_internal(caller_units(text))};
}

// A library list in the kept form; the pointer array is null when the
// caller's is. A null pointer closes it, so even an empty list has an address.
struct KeptList {
    // Owns the characters that `pointers` refers to. Neither vector may be changed after kept_list
    // has built them, and the list must not be copied: the copy's pointers would still lead into
    // the first list's texts.
    std::vector<Kept> texts;
    std::vector<const char*> pointers;
    // Takes the caller's array just to ask whether it was null. That lets an operation tell a
    // missing list from an empty one, though both are stored as a single closing null pointer.
    const char* const* get(const OrcaChar16* const* original) const {
        return original != nullptr ? pointers.data() : nullptr;
    }
};

// With a count of 3 this yields three texts and four pointers, the last one null. Returning the
// list is sound because moving a vector hands over its storage and leaves the elements, and so the
// addresses of their characters, in place.
KeptList kept_list(const OrcaChar16* const* texts, std::int32_t count) {
    KeptList list;
    // A negative count ends here as well and would otherwise just skip the loop. The exports pass
    // the caller's original count on to the operation, so an odd value is still seen and judged
    // there.
    if (texts == nullptr || count <= 0) {
        list.pointers.push_back(nullptr);
        return list;
    }
    // All texts are stored before the first pointer is taken. push_back may move the earlier
    // elements to larger storage, and a pointer into a short string taken before that would then
    // dangle.
    for (std::int32_t i = 0; i < count; ++i) list.texts.push_back(kept(texts[i]));
    // A null element of the caller's array stays a null pointer at its position, so indexes keep
    // matching the caller's.
    for (const Kept& text : list.texts) list.pointers.push_back(text.get());
    list.pointers.push_back(nullptr);
    return list;
}

// Keeps the converted texts and the 8-bit record that points into them side by side, so that they
// live equally long. The texts must outlast any use of `info`.
struct KeptExeInfo {
    std::array<Kept, EXE_INFO_FIELDS> texts;
    ExeInfo info{};
};

// Filled in place: `info` points into `texts`, so the record must not move.
// Unused by the variant that lacks PBORCA_SetExeInfo.
[[maybe_unused]] void keep_exe_info(const ExeInfoW& wide, KeptExeInfo& out) {
    // The order is that of the positions in ExeInfo below, not a free choice: index 4, for
    // instance, is the file version and lands in the fifth member. A field moved here must move in
    // the record as well.
    const std::array<const OrcaChar16*, EXE_INFO_FIELDS> fields = {
        wide.company_name,    wide.product_name,        wide.description,
        wide.copyright,       wide.file_version,        wide.file_version_num,
        wide.product_version, wide.product_version_num, wide.manifest_info};
    // An array never reallocates, so unlike in kept_list the texts are already at their final
    // addresses. Still, they must all be assigned before the pointers are taken.
    for (std::size_t i = 0; i < fields.size(); ++i) out.texts[i] = kept(fields[i]);
    // The record is filled by position. A field the caller left null is null here too, because
    // get() returns null for it.
    out.info = ExeInfo{out.texts[0].get(), out.texts[1].get(), out.texts[2].get(),
                       out.texts[3].get(), out.texts[4].get(), out.texts[5].get(),
                       out.texts[6].get(), out.texts[7].get(), out.texts[8].get()};
}

// A size counted in bytes, traced as the 16-bit units it holds; a count that
// is no whole number of units is traced as it was given, with its unit.
std::string trace_units(std::int32_t bytes) {
    // 10 bytes are traced as 5, the number an 8-bit caller would give for the same ASCII text. 7
    // is no whole number of units and is traced as 7 bytes; -4 is even but negative and becomes -4
    // bytes.
    if (bytes >= 0 && bytes % 2 == 0) return trace_number(bytes / 2);
    return trace_number(bytes) + " bytes";
}

// Gives the source the trace form it has in the 8-bit generation, by converting it first and
// handing trace_bytes the result. Null is answered before anything is read.
std::string trace_wide_source(const OrcaChar16* source, std::int32_t bytes) {
    if (source == nullptr) return "NULL";
    // A negative count is taken as zero here. Cast directly to the unsigned size_t, -1 would
    // become the largest possible length and the conversion would read far beyond the source.
    const std::size_t length = bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
    // The source is read as bytes with a byte count, since that is how the caller measures it; no
    // terminating null is looked for.
    const std::string text = utf16le_to_internal(reinterpret_cast<const char*>(source), length);
    // The length passed is that of the converted text, not of the caller's source, because the two
    // forms take different numbers of bytes.
    return trace_bytes(text.data(), static_cast<std::int32_t>(text.size()));
}

}  // namespace

extern "C" {

// The configuration is not read, only traced as a pointer, and the operation simply succeeds. The
// call still goes through run_traced, so an unknown handle is refused, a failure can be injected,
// and an earlier error text is replaced. exports.h declares no counterpart for the 8-bit
// generation.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_ConfigureSession(OrcaHandle session,
                                                                  void* config) {
    return run_traced(
        session, "PBORCA_ConfigureSession", [](Session&) { return success(); },
        [&] { return Arguments{trace_pointer(config, "config")}; });
}
static_assert(std::is_same_v<decltype(&PBORCA_ConfigureSession), PBORCA_ConfigureSession_t>);

#ifndef ORCAREF_OMIT_SESSIONOPEN
ORCAREF_EXPORT OrcaHandle TARVIK_WINAPI PBORCA_SessionOpen() { return open_session_traced(); }
// This form has no W suffix because no text crosses the boundary: opening, closing and configuring
// a session use the plain types, and the exports with texts or wide callbacks are checked against
// their own W forms.
static_assert(std::is_same_v<decltype(&PBORCA_SessionOpen), PBORCA_SessionOpen_t>);
#endif

ORCAREF_EXPORT void TARVIK_WINAPI PBORCA_SessionClose(OrcaHandle session) {
    close_session_traced(session);
}
static_assert(std::is_same_v<decltype(&PBORCA_SessionClose), PBORCA_SessionClose_t>);

#ifndef ORCAREF_OMIT_SESSIONGETERROR
// buffer_units counts 16-bit units, not bytes, in contrast to the buffer of
// PBORCA_LibraryEntryExport. The error text is stored in the kept form, and the buffer's type
// selects the copy that fits the wide caller.
ORCAREF_EXPORT void TARVIK_WINAPI PBORCA_SessionGetError(OrcaHandle session, OrcaChar16* buffer,
                                                         std::int32_t buffer_units) {
    if (const Session* open = find_session(session)) {
        copy_to_buffer(open->error_text, buffer, buffer_units);
    }
    // The size is traced undivided, since it is already a count of units and so matches what the
    // 8-bit generation traces.
    trace_void("PBORCA_SessionGetError", [&] {
        return Arguments{trace_pointer(buffer, "buf"), trace_number(buffer_units)};
    });
}
static_assert(std::is_same_v<decltype(&PBORCA_SessionGetError), PBORCA_SessionGetErrorW_t>);
#endif

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_SessionSetLibraryList(
    OrcaHandle session, const OrcaChar16* const* libraries, std::int32_t count) {
    // Built before run_traced, so that operation and trace read the same conversion. This also
    // means that the texts are read even if the handle later turns out to be unknown. The pointers
    // end with this function, so nothing in the session may go on pointing to them.
    const KeptList list = kept_list(libraries, count);
    return run_traced(
        session, "PBORCA_SessionSetLibraryList",
        [&](Session& open) { return set_library_list(open, list.get(libraries), count); },
        [&] { return Arguments{trace_text_list(list.get(libraries), count)}; });
}
static_assert(
    std::is_same_v<decltype(&PBORCA_SessionSetLibraryList), PBORCA_SessionSetLibraryListW_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_SessionSetCurrentAppl(
    OrcaHandle session, const OrcaChar16* application_library,
    const OrcaChar16* application_name) {
    // The Kept objects need names: a temporary inside the lambda's call would do for the
    // operation, but the trace runs later and needs the same characters.
    const Kept library = kept(application_library);
    const Kept name = kept(application_name);
    return run_traced(
        session, "PBORCA_SessionSetCurrentAppl",
        [&](Session& open) { return set_application(open, library.get(), name.get()); },
        [&] { return Arguments{trace_text(library.get()), trace_text(name.get())}; });
}
static_assert(
    std::is_same_v<decltype(&PBORCA_SessionSetCurrentAppl), PBORCA_SessionSetCurrentApplW_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryCreate(OrcaHandle session,
                                                               const OrcaChar16* library,
                                                               const OrcaChar16* comment) {
    const Kept path = kept(library);
    const Kept text = kept(comment);
    // Only the pointers differ from the 8-bit call; create_library is given char texts and cannot
    // tell which generation it serves.
    return run_traced(
        session, "PBORCA_LibraryCreate",
        [&](Session&) { return create_library(path.get(), text.get()); },
        [&] { return Arguments{trace_text(path.get()), trace_text(text.get())}; });
}
static_assert(std::is_same_v<decltype(&PBORCA_LibraryCreate), PBORCA_LibraryCreateW_t>);

// comment_units counts 16-bit units. The comment buffer and the callback go to list_directory in
// their wide types, since results travel outward and cannot be converted on entry as the library
// path is.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryDirectory(
    OrcaHandle session, const OrcaChar16* library, OrcaChar16* comment_buffer,
    std::int32_t comment_units, OrcaDirCallbackW callback, void* user_data) {
    const Kept path = kept(library);
    return run_traced(
        session, "PBORCA_LibraryDirectory",
        [&](Session& open) {
            return list_directory(open, path.get(), comment_buffer, comment_units, callback,
                                  user_data);
        },
        [&] {
            return Arguments{trace_text(path.get()), trace_pointer(comment_buffer, "buf"),
                             trace_number(comment_units), trace_callback(callback),
                             trace_user_data(user_data)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_LibraryDirectory), PBORCA_LibraryDirectoryW_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryCopy(
    OrcaHandle session, const OrcaChar16* source_library, const OrcaChar16* destination_library,
    const OrcaChar16* entry_name, std::int32_t entry_type) {
    const Kept source = kept(source_library);
    const Kept destination = kept(destination_library);
    const Kept name = kept(entry_name);
    // The three texts are all const char pointers by now, so their order in the operation has to
    // be kept by hand: source, destination, name.
    return run_traced(
        session, "PBORCA_LibraryEntryCopy",
        [&](Session& open) {
            return copy_entry(open, source.get(), destination.get(), name.get(), entry_type);
        },
        [&] {
            return Arguments{trace_text(source.get()), trace_text(destination.get()),
                             trace_text(name.get()), trace_number(entry_type)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_LibraryEntryCopy), PBORCA_LibraryEntryCopyW_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryDelete(OrcaHandle session,
                                                                    const OrcaChar16* library,
                                                                    const OrcaChar16* entry_name,
                                                                    std::int32_t entry_type) {
    // Conversion comes before the session lookup, so the pointer must be valid text or null even
    // when the handle is not.
    const Kept path = kept(library);
    const Kept name = kept(entry_name);
    return run_traced(
        session, "PBORCA_LibraryEntryDelete",
        [&](Session& open) { return delete_entry(open, path.get(), name.get(), entry_type); },
        [&] {
            return Arguments{trace_text(path.get()), trace_text(name.get()),
                             trace_number(entry_type)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_LibraryEntryDelete), PBORCA_LibraryEntryDeleteW_t>);

// The name is converted on the way in, but the record is passed on in its wide type, so filling it
// with wide texts is the work of describe_entry.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryInformation(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type, OrcaEntryInfoW* info) {
    const Kept path = kept(library);
    const Kept name = kept(entry_name);
    return run_traced(
        session, "PBORCA_LibraryEntryInformation",
        [&](Session& open) {
            return describe_entry(open, path.get(), name.get(), entry_type, info);
        },
        [&] {
            return Arguments{trace_text(path.get()), trace_text(name.get()),
                             trace_number(entry_type), trace_pointer(info, "info")};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_LibraryEntryInformation),
                             PBORCA_LibraryEntryInformationW_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_LibraryEntryExport(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type, OrcaChar16* buffer, std::int32_t buffer_bytes) {
    const Kept path = kept(library);
    const Kept name = kept(entry_name);
    return run_traced(
        session, "PBORCA_LibraryEntryExport",
        [&](Session& open) {
            // export_entry takes a char buffer and a byte count in both generations, so the cast
            // changes the pointer's type and not the size: a buffer of 100 units must arrive here
            // as 200 bytes.
            return export_entry(open, path.get(), name.get(), entry_type,
                                reinterpret_cast<char*>(buffer), buffer_bytes);
        },
        [&] {
            // Those 200 bytes are traced as 100, which keeps the line equal to that of an 8-bit
            // caller with room for 100 characters.
            return Arguments{trace_text(path.get()), trace_text(name.get()),
                             trace_number(entry_type), trace_pointer(buffer, "buf"),
                             trace_units(buffer_bytes)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_LibraryEntryExport), PBORCA_LibraryEntryExportW_t>);

// The source is the one text that is not kept: it has a length in bytes and is passed on untouched
// as bytes. The comment, name and library carry no length and are converted like other arguments.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_CompileEntryImport(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type, const OrcaChar16* comment, const OrcaChar16* source,
    std::int32_t source_bytes, OrcaCompileCallbackW callback, void* user_data) {
    const Kept path = kept(library);
    const Kept name = kept(entry_name);
    const Kept text = kept(comment);
    return run_traced(
        session, "PBORCA_CompileEntryImport",
        [&](Session& open) {
            // source_bytes goes along undivided, since the operation counts bytes. Halving it here
            // as the trace does would cut off the second half of the source.
            return import_entry(open, path.get(), name.get(), entry_type, text.get(),
                                reinterpret_cast<const char*>(source), source_bytes, callback,
                                user_data);
        },
        [&] {
            // The source is converted here for the trace alone, after the operation has run, so
            // the caller's buffer must still be unchanged and valid at that point.
            return Arguments{trace_text(path.get()),
                             trace_text(name.get()),
                             trace_number(entry_type),
                             trace_text(text.get()),
                             trace_wide_source(source, source_bytes),
                             trace_units(source_bytes),
                             trace_callback(callback),
                             trace_user_data(user_data)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_CompileEntryImport), PBORCA_CompileEntryImportW_t>);

ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_CompileEntryRegenerate(
    OrcaHandle session, const OrcaChar16* library, const OrcaChar16* entry_name,
    std::int32_t entry_type, OrcaCompileCallbackW callback, void* user_data) {
    const Kept path = kept(library);
    const Kept name = kept(entry_name);
    return run_traced(
        session, "PBORCA_CompileEntryRegenerate",
        [&](Session& open) {
            // The callback keeps its wide type, so what it receives is made for the wide caller by
            // the operation; user_data is handed through without being looked at.
            return regenerate_entry(open, path.get(), name.get(), entry_type, callback,
                                    user_data);
        },
        [&] {
            return Arguments{trace_text(path.get()), trace_text(name.get()),
                             trace_number(entry_type), trace_callback(callback),
                             trace_user_data(user_data)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_CompileEntryRegenerate),
                             PBORCA_CompileEntryRegenerateW_t>);

// Nothing has to be converted, as the call carries no text. It differs from the 8-bit form in the
// type of the callback alone.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_ApplicationRebuild(OrcaHandle session,
                                                                    std::int32_t rebuild_type,
                                                                    OrcaCompileCallbackW callback,
                                                                    void* user_data) {
    return run_traced(
        session, "PBORCA_ApplicationRebuild",
        [&](Session& open) { return rebuild_application(open, rebuild_type, callback, user_data); },
        [&] {
            return Arguments{trace_number(rebuild_type), trace_callback(callback),
                             trace_user_data(user_data)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_ApplicationRebuild), PBORCA_ApplicationRebuildW_t>);

// `reserved` is accepted and ignored, null or not, and not traced: the trace
// line stays the one of the 8-bit generation.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_DynamicLibraryCreate(OrcaHandle session,
                                                                      const OrcaChar16* library,
                                                                      const OrcaChar16* pbr_file,
                                                                      std::int32_t flags,
                                                                      void* /*reserved*/) {
    // A null pbr_file stays null in `pbr`, so leaving the file out and giving an empty name remain
    // two different requests for the operation.
    const Kept path = kept(library);
    const Kept pbr = kept(pbr_file);
    return run_traced(
        session, "PBORCA_DynamicLibraryCreate",
        [&](Session& open) { return create_dynamic_library(open, path.get(), pbr.get(), flags); },
        [&] {
            return Arguments{trace_text(path.get()), trace_text(pbr.get()), trace_number(flags)};
        });
}
static_assert(
    std::is_same_v<decltype(&PBORCA_DynamicLibraryCreate), PBORCA_DynamicLibraryCreateW_t>);

// The last parameter is accepted without a name and ignored, and it is not traced. The library
// flags are 32-bit numbers in both generations and are passed on as the caller's own array, which
// must hold library_count of them.
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_ExecutableCreate(
    OrcaHandle session, const OrcaChar16* executable, const OrcaChar16* icon,
    const OrcaChar16* pbr_file, OrcaLinkCallbackW callback, void* user_data,
    const std::int32_t* library_flags, std::int32_t library_count, std::int32_t flags,
    void* /*reserved*/) {
    const Kept path = kept(executable);
    const Kept icon_path = kept(icon);
    const Kept pbr = kept(pbr_file);
    return run_traced(
        session, "PBORCA_ExecutableCreate",
        [&](Session& open) {
            return create_executable(open, path.get(), icon_path.get(), pbr.get(), callback,
                                     user_data, library_flags, library_count, flags);
        },
        [&] {
            // The layout follows the 8-bit trace argument by argument; a change in one file has to
            // be made in the other too, or the same case no longer reads alike.
            return Arguments{
                trace_text(path.get()),     trace_text(icon_path.get()),
                trace_text(pbr.get()),      trace_callback(callback),
                trace_user_data(user_data), trace_number_list(library_flags, library_count),
                trace_number(flags)};
        });
}
static_assert(std::is_same_v<decltype(&PBORCA_ExecutableCreate), PBORCA_ExecutableCreateW_t>);

#ifndef ORCAREF_OMIT_SETEXEINFO
ORCAREF_EXPORT std::int32_t TARVIK_WINAPI PBORCA_SetExeInfo(OrcaHandle session,
                                                            const ExeInfoW* info) {
    // Declared here and filled through a reference, so the record keeps one address from the
    // conversion to the end of the call. Returning it by value from a helper could move the texts
    // away from under the pointers in `info`.
    KeptExeInfo kept_info;
    if (info != nullptr) keep_exe_info(*info, kept_info);
    // Without this choice a null record would reach set_exe_info as a record of null fields, and
    // neither the operation nor the trace could tell the two apart.
    const ExeInfo* given = info != nullptr ? &kept_info.info : nullptr;
    return run_traced(
        session, "PBORCA_SetExeInfo", [&](Session& open) { return set_exe_info(open, given); },
        [&] { return Arguments{trace_exe_info(given)}; });
}
static_assert(std::is_same_v<decltype(&PBORCA_SetExeInfo), PBORCA_SetExeInfoW_t>);
#endif

}  // extern "C"
