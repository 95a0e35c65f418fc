#include "source/import.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/messages.h"
#include "entries/entry_types.h"
#include "entries/selection.h"
#include "orca/binding.h"
#include "orca/calls.h"
#include "platform/platform.h"
#include "source/export_file.h"

namespace {

constexpr int IMPORT_OPTIONS = IMPORT_REPORT | IMPORT_COMPILE_ERRORS_OK;
constexpr int IMPORT_MOVEOK_OPTIONS = IMPORT_REMOVE_FAILED;

bool has_option(int options, int option) { return (options & option) != 0; }

// `what` is "library" or "file".
int pass_over_missing(const char* what, const char* path, int options) {
    if (!has_option(options, IMPORT_MISSING_OK) || has_option(options, IMPORT_REPORT)) {
        print_location();
        print_msg("can't find %s \"%s\".\n", what, path);
    }
    return has_option(options, IMPORT_MISSING_OK) ? IMPORT_PASSED_OVER : 0;
}

// The compile callback prints the library's messages when its user data is set.
void* compile_report(int options) {
    return has_option(options, IMPORT_REPORT) ? reinterpret_cast<void*>(std::intptr_t{1})
                                              : nullptr;
}

std::int32_t import_text(const std::string& full_library, const ExportDocument& document,
                         std::int32_t type, const char* comment, const char* text, int options) {
    return orca_compile_import(full_library.c_str(), document.entry_name.c_str(), type, comment,
                               text, static_cast<std::int32_t>(std::strlen(text)),
                               print_compile_message, compile_report(options));
}

// Whether an import's result counts as success under `options`; errors
// are reported on the way.
bool import_succeeded(std::int32_t result, int options) {
    if (result == ORCA_OK) return true;
    if (result == ORCA_COMPILE_ERROR) {
        if (has_option(options, IMPORT_REPORT)) check_orca(result);
        return has_option(options, IMPORT_COMPILE_ERRORS_OK);
    }
    check_orca(result);
    return false;
}

bool has_binary_section(const ExportDocument& document) {
    return document.binary_section != nullptr && *document.binary_section != '\0';
}

// The source, then its binary part; the outcome is that of the last import
// made. Deletions go to the library as the caller named it.
bool import_document(const ExportDocument& document, const char* library,
                     const std::string& full_library, int options) {
    const char* name = document.entry_name.c_str();
    const bool remove_failed = has_option(options, IMPORT_REMOVE_FAILED);
    std::int32_t result = import_text(full_library, document, document.entry_type,
                                      document.comments.c_str(), document.entry_text, options);
    bool succeeded = import_succeeded(result, options);
    if (remove_failed && result != ORCA_OK) {
        orca_entry_delete(library, name, document.entry_type);
        return succeeded;
    }
    if (!has_binary_section(document)) return succeeded;

    result = import_text(full_library, document, ENTRY_TYPE_BIN, nullptr,
                         document.binary_section, options);
    succeeded = import_succeeded(result, options);
    if (remove_failed && result != ORCA_OK) {
        orca_entry_delete(library, name, ENTRY_TYPE_BIN);
        orca_entry_delete(library, name, document.entry_type);
    }
    return succeeded;
}

int import_file(ParamList& params) {
    return import_source_file(params[0].c_str(), params[1].c_str(), IMPORT_OPTIONS);
}

int import_and_delete(ParamList& params) {
    if (!import_source_file(params[0].c_str(), params[1].c_str(), IMPORT_OPTIONS)) return 0;
    platform::delete_file(params[0].c_str());
    return 1;
}

int import_and_delete_ok(ParamList& params) {
    if (import_source_file(params[0].c_str(), params[1].c_str(), IMPORT_MOVEOK_OPTIONS)) {
        print_msg("\t%s\n", params[0].c_str());
        platform::delete_file(params[0].c_str());
    }
    return 1;
}

}  // namespace

int import_source_file(const char* source_file, const char* library, int options) {
    if (!platform::path_exists(library)) return pass_over_missing("library", library, options);
    if (!platform::path_exists(source_file)) return pass_over_missing("file", source_file, options);
    const std::string full_library = platform::full_path(library);
    if (full_library.empty()) {
        print_msg("GetFullPathName failed for \"%s\"\n", library);
        return 0;
    }
    ExportDocument document;
    if (!read_export_file(source_file, document)) return 0;
    return import_document(document, library, full_library, options) ? 1 : 0;
}

int import_command(ParamList& params) { return for_each_file(import_file, params, 0); }

int import_move_command(ParamList& params) { return for_each_file(import_and_delete, params, 0); }

int import_moveok_command(ParamList& params) {
    return for_each_file(import_and_delete_ok, params, 0);
}
