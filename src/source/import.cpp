/*
 * Compiles export files into a library and, for the move commands, deletes the source files
 * afterwards. The commands and the two public functions meet in import_from, which checks that
 * both paths exist. The file is then read in the session's width and reduced to one set of byte
 * texts, so the steps after that serve both widths. An entry is recorded and compared with the
 * library before the source is compiled, followed by its binary part. The option bits decide what
 * is printed, what counts as success and what is removed again.
 */
#include "source/import.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/run.h"
#include "entries/entry_types.h"
#include "entries/run_changes.h"
#include "entries/selection.h"
#include "orca/binding.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "source/ancestry_order.h"
#include "source/export_file.h"
#include "source/import_encoding.h"
#include "source/line_ends.h"
#include "source/listed_entries.h"
#include "source/unchanged_import.h"
#include "source/wide_export_file.h"

namespace {

// With these options a source that does not compile still counts as imported, so "import move"
// deletes its file too. Neither set has IMPORT_MISSING_OK, so a missing path gives 0 and never the
// nonzero IMPORT_PASSED_OVER, which the move commands would take for an import.
constexpr int IMPORT_OPTIONS = IMPORT_REPORT | IMPORT_COMPILE_ERRORS_OK;
constexpr int IMPORT_MOVEOK_OPTIONS = IMPORT_REMOVE_FAILED;

bool has_option(int options, int option) { return (options & option) != 0; }

// `what` is "library" or "file".
int pass_over_missing(const char* what, const char* path, int options) {
    // The message is left out only when IMPORT_MISSING_OK is set without IMPORT_REPORT.
    if (!has_option(options, IMPORT_MISSING_OK) || has_option(options, IMPORT_REPORT))
        fail("can't find %s \"%s\".\n", what, path);
    return has_option(options, IMPORT_MISSING_OK) ? IMPORT_PASSED_OVER : 0;
}

// The compile callback prints the library's messages when its user data is set.
void* compile_report(int options) {
    return has_option(options, IMPORT_REPORT) ? reinterpret_cast<void*>(std::intptr_t{1})
                                              : nullptr;
}

// What an import hands the library, from either edition's document: the
// texts as bytes with their lengths (UTF-16LE bytes for the wide library).
struct ImportTexts {
    // The pointers are borrowed from the document they were made from, which must outlive this
    // record.
    const char* name = nullptr;
    std::int32_t type = -1;
    const char* comments = nullptr;
    const char* source = nullptr;
    // Lengths count bytes without the terminator, in both editions.
    std::int32_t source_length = 0;
    const char* binary = nullptr;  // null or empty when there is no binary section
    std::int32_t binary_length = 0;
};

ImportTexts narrow_texts(const ExportDocument& document) {
    ImportTexts texts;
    texts.name = document.entry_name.c_str();
    texts.type = document.entry_type;
    texts.comments = document.comments.c_str();
    texts.source = document.entry_text;
    texts.source_length = static_cast<std::int32_t>(std::strlen(document.entry_text));
    if (document.binary_section != nullptr) {
        texts.binary = document.binary_section;
        texts.binary_length = static_cast<std::int32_t>(std::strlen(document.binary_section));
    }
    return texts;
}

// Two bytes for each unit before the terminator: a text of 3 units gives 6.
std::int32_t byte_length(const char16_t* units) {
    return static_cast<std::int32_t>(std::char_traits<char16_t>::length(units) * 2);
}

ImportTexts wide_texts(const WideExportDocument& document) {
    ImportTexts texts;
    // Name and comments are byte strings in the wide document as well; only the source and the
    // binary section are units that have to be viewed as bytes.
    texts.name = document.entry_name.c_str();
    texts.type = document.entry_type;
    texts.comments = document.comments.c_str();
    texts.source = reinterpret_cast<const char*>(document.entry_text);
    texts.source_length = byte_length(document.entry_text);
    if (document.binary_section != nullptr) {
        texts.binary = reinterpret_cast<const char*>(document.binary_section);
        texts.binary_length = byte_length(document.binary_section);
    }
    return texts;
}

// `type` is passed beside `texts` because the binary part goes in under the same name with
// ENTRY_TYPE_BIN.
std::int32_t import_text(const std::string& full_library, const ImportTexts& texts,
                         std::int32_t type, const char* comment, const char* text,
                         std::int32_t length, int options) {
    return orca_compile_import(full_library.c_str(), texts.name, type, comment, text, length,
                               print_compile_message, compile_report(options));
}

// Whether an import's result counts as success under `options`; errors
// are reported on the way.
bool import_succeeded(std::int32_t result, int options) {
    if (result == ORCA_OK) return true;
    // A compile error is printed only under IMPORT_REPORT and may be accepted; any other failure
    // is printed whatever the options and is never accepted.
    if (result == ORCA_COMPILE_ERROR) {
        if (has_option(options, IMPORT_REPORT)) report_orca_failure(result);
        return has_option(options, IMPORT_COMPILE_ERRORS_OK);
    }
    report_orca_failure(result);
    return false;
}

// The source, then its binary part; the outcome is that of the last import
// made. Deletions go to the library as the caller named it.
bool import_document(const ImportTexts& texts, const char* library,
                     const std::string& full_library, int options) {
    const bool remove_failed = has_option(options, IMPORT_REMOVE_FAILED);
    std::int32_t result = import_text(full_library, texts, texts.type, texts.comments,
                                      texts.source, texts.source_length, options);
    bool succeeded = import_succeeded(result, options);
    // The library's result decides here, not `succeeded`: with both bits set, a compile error that
    // IMPORT_COMPILE_ERRORS_OK accepts still has its entry removed. Returning at this point keeps
    // a binary part from being imported for an entry just deleted.
    if (remove_failed && result != ORCA_OK) {
        orca_entry_delete(library, texts.name, texts.type);
        return succeeded;
    }
    // A length of 0 stands for a missing section as well as an empty one.
    if (texts.binary_length == 0) return succeeded;

    result = import_text(full_library, texts, ENTRY_TYPE_BIN, nullptr, texts.binary,
                         texts.binary_length, options);
    succeeded = import_succeeded(result, options);
    if (remove_failed && result != ORCA_OK) {
        // The source compiled but its binary part failed, so both are deleted and no half of the
        // entry stays behind.
        orca_entry_delete(library, texts.name, ENTRY_TYPE_BIN);
        orca_entry_delete(library, texts.name, texts.type);
    }
    return succeeded;
}

// Under TARVIK_IMPORT=changed a file the library already holds is not
// compiled again, and counts as imported.
bool import_if_changed(ScriptRun& run, const char* source_file, bool utf8_path,
                       const ImportTexts& texts, const char* library,
                       const std::string& full_library, int options, ListedEntries* listed) {
    // The entry only views the texts; without a binary section its last view is null with length
    // 0, which is a valid empty view.
    const ImportedEntry entry{texts.name, texts.type, texts.comments,
                              {texts.source, static_cast<std::size_t>(texts.source_length)},
                              {texts.binary, static_cast<std::size_t>(texts.binary_length)}};
    const std::string shown_file = utf8_path ? shown_name(source_file) : source_file;
    // This comes before the unchanged check, so an entry that is skipped below is still listed.
    if (listed != nullptr) listed->add(texts.name, texts.type);
    const bool recording = affected_regeneration_wanted(run.settings);
    if (recording)
        note_entry_read(run.changes, full_library, texts.name, texts.type, entry.source,
                        session_is_wide());
    // The read has been noted by now, but a skipped entry is not noted as changing, since nothing
    // is compiled for it.
    if (skip_unchanged_import(run.settings, run.spellings, shown_file.c_str(), full_library, entry))
        return true;
    // The change has to be noted before the import replaces the entry; when that fails, the
    // library is left untouched.
    if (recording && !note_entry_changing(run.changes, full_library, texts.name, texts.type))
        return false;
    note_import_spelling(run.spellings, full_library, entry);
    return import_document(texts, library, full_library, options);
}

// The wide library takes the source as UTF-16, so the file is read into units.
bool read_and_import(ScriptRun& run, const char* source_file, bool utf8_path, const char* library,
                     const std::string& full_library, int options, ListedEntries* listed) {
    const LineEnds line_ends = import_line_ends(run.settings);
    const ImportEncoding encoding = import_encoding(run.settings);
    if (session_is_wide()) {
        // The document stays in this scope until the import returns, because the texts made from
        // it point into its buffers.
        WideExportDocument document;
        if (!(utf8_path ? read_wide_export_file_utf8_with_line_ends(source_file, document,
                                                                    line_ends, encoding)
                        : read_wide_export_file_with_line_ends(source_file, document, line_ends,
                                                               encoding)))
            return false;
        return import_if_changed(run, source_file, utf8_path, wide_texts(document), library,
                                 full_library, options, listed);
    }
    // No UTF-8 variant is needed here: `utf8_path` is true only when import_found_file took it
    // from session_is_wide.
    ExportDocument document;
    if (!read_export_file_with_line_ends(source_file, document, line_ends, encoding)) return false;
    return import_if_changed(run, source_file, utf8_path, narrow_texts(document), library,
                             full_library, options, listed);
}

// A source file an import command found is named in UTF-8 in the wide
// edition, as the files named after entries are (see for_each_file).
int import_from(ScriptRun& run, const char* source_file, bool utf8_path, const char* library,
                int options, ListedEntries* listed = nullptr) {
    // The library is checked first, so when both paths are missing the message names the library.
    if (!platform::path_exists(library)) return pass_over_missing("library", library, options);
    // The temporary string from shown_name lives until the whole call has returned, so its c_str
    // stays valid for the message.
    if (!(utf8_path ? platform::path_exists_utf8(source_file) : platform::path_exists(source_file)))
        return pass_over_missing("file", utf8_path ? shown_name(source_file).c_str() : source_file,
                                 options);
    // The full path goes to the compile calls and the records, while `library` is kept as given
    // for the deletions.
    const std::string full_library = platform::full_path(library);
    if (full_library.empty()) {
        print_msg("GetFullPathName failed for \"%s\"\n", library);
        return 0;
    }
    const bool imported =
        read_and_import(run, source_file, utf8_path, library, full_library, options, listed);
    return imported ? 1 : 0;
}

int import_found_file(ScriptRun& run, const std::string& source_file, const std::string& library,
                      int options) {
    return import_from(run, source_file.c_str(), session_is_wide(), library.c_str(), options);
}

// The choice of call must match the one import_found_file makes, so that the path is read in the
// same encoding when it is deleted.
void delete_found_file(const std::string& path) {
    if (session_is_wide())
        platform::delete_file_utf8(path.c_str());
    else
        platform::delete_file(path.c_str());
}

int import_file(ScriptRun& run, ParamList& params) {
    return import_found_file(run, params[0], params[1], IMPORT_OPTIONS);
}

// The file is deleted only after a successful import, which includes one skipped as unchanged. A
// failure gives 0 and leaves the file in place.
int import_and_delete(ScriptRun& run, ParamList& params) {
    if (!import_found_file(run, params[0], params[1], IMPORT_OPTIONS)) return 0;
    delete_found_file(params[0]);
    return 1;
}

// It gives 1 even when the import failed, so one bad file does not end the command.
// IMPORT_REMOVE_FAILED has then taken the entry out, and the source file is kept.
int import_and_delete_ok(ScriptRun& run, ParamList& params) {
    if (import_found_file(run, params[0], params[1], IMPORT_MOVEOK_OPTIONS)) {
        print_msg("\t%s\n", shown_name(params[0]).c_str());
        delete_found_file(params[0]);
    }
    return 1;
}

}  // namespace

// The path is taken in the system's form, not UTF-8, even in a wide session.
int import_source_file(ScriptRun& run, const char* source_file, const char* library, int options) {
    return import_from(run, source_file, false, library, options);
}

int import_listed_source(ScriptRun& run, const char* source_file, const char* library, int options,
                         ListedEntries* listed) {
    return import_from(run, source_file, false, library, options, listed);
}

// When import_command_starts refuses, no file is looked for and the command gives 0.
int import_command(ScriptRun& run, ParamList& params) {
    if (!import_command_starts(run)) return 0;
    return for_each_import_file(run, import_file, params);
}

int import_move_command(ScriptRun& run, ParamList& params) {
    if (!import_command_starts(run)) return 0;
    return for_each_import_file(run, import_and_delete, params);
}

int import_moveok_command(ScriptRun& run, ParamList& params) {
    if (!import_command_starts(run)) return 0;
    return for_each_import_file(run, import_and_delete_ok, params);
}
