// The calls into the ORCA library that the commands make, with the open
// session's handle filled in. Every text that crosses to the library passes
// through here: an 8-bit library gets the system's texts as they are, a wide
// one gets them as UTF-16 and gives its own back converted, so the commands
// never see which generation they drive.
//
// A text that cannot be converted exactly is reported, naming it, and the
// call gives ORCA_TEXT_REFUSED, which orca_succeeded counts as a failure
// without printing more. Export and import sources are bytes and pass
// unchanged: in the wide generation they hold UTF-16LE, and their sizes
// count bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orca/orca_api.h"

// Result codes of the program's own, which the library never gives.
// No session could be opened.
constexpr std::int32_t ORCA_NO_SESSION = -99;
// A text could not be converted for or from the library, so the call was
// not made or its answer not used; the reason is printed.
constexpr std::int32_t ORCA_TEXT_REFUSED = -98;
// An entry's export text filled the buffer it was read back into without
// its terminator, so it may have been cut; see orca_entry_read_back.
constexpr std::int32_t ORCA_TEXT_CUT = -97;

// Entry names, and the comments of export files, travel between export files
// and a wide library without meeting the system's code page: the wide
// edition keeps them as UTF-8, whatever the code page, and converts them to
// UTF-16 here; the 8-bit edition keeps the system's bytes. (On POSIX the
// system's form is UTF-8, so the two are one.) The other texts of the calls
// (libraries, files, the script's own texts) are in the system's form.

// A name the script spells (or a path to join with such names), in the form
// the calls take names; unchanged where it does not convert, so that the
// call it reaches names it.
std::string entry_name_from_script(const std::string& text);
// A name or path in that form as the log prints it: each character that the
// log's encoding lacks as <U+XXXX>.
std::string shown_name(const std::string& name);
// A UTF-8 text as the log prints it, whichever the edition; a text that is
// not UTF-8 as it is.
std::string readable_utf8(std::string_view text);

// One entry of a directory listing, its name in the form above.
// The comment is kept as the library gave it, in the field of its
// generation, and converted only where it is shown, so that a comment
// nobody looks at never fails a walk.
struct DirEntry {
    std::string name;
    std::string comment;         // an 8-bit library's
    std::u16string wide_comment; // a wide library's
    std::int32_t create_time = 0;
    std::int32_t entry_size = 0;
    std::int32_t entry_type = 0;
};
// Gives false to end the walk: later entries are then neither converted
// nor visited.
using DirVisitor = bool (*)(const DirEntry& entry, void* user_data);

// What the library tells of one entry; the comment as in DirEntry.
struct EntryInfo {
    std::string comment;
    std::u16string wide_comment;
    std::int32_t create_time = 0;
    std::int32_t object_size = 0;
    std::int32_t source_size = 0;
};

std::int32_t orca_library_create(const char* library, const char* comment);
// A null library or name is passed on as null.
std::int32_t orca_set_current_application(const char* library, const char* name);
// Hands the session its library list, in list order.
std::int32_t orca_set_library_list(const std::vector<std::string>& libraries);
// Lists `library`, calling `visitor` once per named entry before it returns;
// the library's comment is read into a buffer of its own and dropped. After
// an entry whose name cannot be converted, or a visit that gave false, no
// further entry is converted or visited.
std::int32_t orca_library_directory(const char* library, DirVisitor visitor, void* user_data);
std::int32_t orca_entry_copy(const char* source_library, const char* destination_library,
                             const char* entry_name, std::int32_t entry_type);
std::int32_t orca_entry_delete(const char* library, const char* entry_name,
                               std::int32_t entry_type);
std::int32_t orca_entry_information(const char* library, const char* entry_name,
                                    std::int32_t entry_type, EntryInfo* info);
std::int32_t orca_entry_export(const char* library, const char* entry_name,
                               std::int32_t entry_type, char* buffer, std::int32_t buffer_size);

// ---- an entry read back -------------------------------------------------------
// The export, the unchanged import and regenerateall read an entry's text
// back through the library's export, one way: the buffer is the size the
// caller expects and room beyond it (a library's export may be longer than
// the source size it reports), and the text ends at its terminator, a zero
// unit of the session's width.

// How the room beyond the expected size is counted: 500 bytes for the
// export command, as since its first release; 500 characters for the
// read-backs that compare or read the text (1,000 bytes from a wide
// library). The buffer's size shows in the library's trace, so each caller
// keeps its own.
enum class ExportRoom { BYTES, CHARACTERS };

// The buffer a text is read back into and the length of the text in it.
struct ExportedText {
    std::string bytes;       // as the library filled it; UTF-16LE from a wide one
    std::size_t length = 0;  // of the text up to its terminator, in bytes
    std::string_view text() const { return {bytes.data(), length}; }
};

// Reads the export text of an entry in behind the text `exported` holds
// (from its `length` on, so a fresh record, or one whose length is set to
// 0, reads it anew), as the export command puts a binary part's text right
// behind its entry's. The call is handed `expected_size` bytes and the
// room, at most INT32_MAX. Gives the call's result, printing nothing; on
// ORCA_OK the length takes in the text read; ORCA_TEXT_CUT when the buffer
// holds no terminator, and the length stays as it was.
std::int32_t orca_entry_read_back(const char* library, const char* entry_name,
                                  std::int32_t entry_type, std::size_t expected_size,
                                  ExportRoom room, ExportedText& exported);

// `callback` gets each compiler message with its texts in 8-bit form,
// whichever generation the library is. The comment is in the names' form.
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

// True for ORCA_OK; otherwise reports the failure as report_orca_failure
// does and gives false.
bool orca_succeeded(std::int32_t result);
// Prints the library's error text for a failed call (or the code when it
// gives none) behind the location prefix; nothing for ORCA_TEXT_REFUSED,
// whose reason is printed already; for ORCA_TEXT_CUT, that the text had no
// end.
void report_orca_failure(std::int32_t result);

// A text of the library's (an error or compiler message) as the log prints
// it: in the system's 8-bit form, with each character that form lacks, and
// each unpaired surrogate, written as <U+XXXX> so that none is lost.
std::string readable_library_text(std::u16string_view text);
