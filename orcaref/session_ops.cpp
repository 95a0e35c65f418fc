/*
 * Stores in a session the library list, the application and the version texts. Each setter builds
 * its new value aside and moves it in after its checks have passed, so a refused call leaves the
 * earlier setting untouched. Library names are resolved at the time of the call and must lead to a
 * regular file.
 */
#include "session_ops.h"

#include <vector>

#include "paths.h"

namespace orcaref {

const std::array<const char*, EXE_INFO_FIELDS> EXE_INFO_NAMES = {
    "company_name",     "product_name",    "description",         "copyright",     "file_version",
    "file_version_num", "product_version", "product_version_num", "manifest_info",
};

// The order must match EXE_INFO_NAMES, since both are read by the same index. The pointers still
// belong to the caller.
std::array<const char*, EXE_INFO_FIELDS> exe_info_fields(const ExeInfo& info) {
    return {info.company_name,    info.product_name,        info.description,
            info.copyright,       info.file_version,        info.file_version_num,
            info.product_version, info.product_version_num, info.manifest_info};
}

Outcome set_library_list(Session& session, const char* const* libraries, std::int32_t count) {
    // A null list with count 0 is valid and empties the session's list.
    if (count < 0 || (libraries == nullptr && count > 0)) {
        return failure(RESULT_INVALID_ARGUMENT,
                       "invalid library list of " + std::to_string(count) + " libraries");
    }
    std::vector<NamedLibrary> list;
    for (std::int32_t i = 0; i < count; ++i) {
        if (libraries[i] == nullptr) {
            return failure(RESULT_INVALID_ARGUMENT,
                           "library " + std::to_string(i + 1) + " of the list is missing");
        }
        Outcome outcome;
        // The element is added first and filled in place; an early return discards the whole local
        // list with it.
        if (!name_library(libraries[i], list.emplace_back(), outcome)) return outcome;
        if (!is_regular_file(list.back().path)) {
            return library_not_found(list.back().given, list.back().path);
        }
    }
    session.library_list = std::move(list);
    return success();
}

Outcome set_application(Session& session, const char* library, const char* name) {
    // Stays empty for a null library, which clears the session's application library below.
    std::optional<NamedLibrary> application_library;
    if (library != nullptr) {
        Outcome outcome;
        if (!name_library(library, application_library.emplace(), outcome)) return outcome;
        if (!is_regular_file(application_library->path)) {
            return library_not_found(application_library->given, application_library->path);
        }
    }
    session.application_library = std::move(application_library);
    // Dropped first, so that a null name clears the old one instead of leaving it beside a new
    // library.
    session.application_name.reset();
    if (name != nullptr) session.application_name = name;
    return success();
}

Outcome set_exe_info(Session& session, const ExeInfo* info) {
    if (info == nullptr) return failure(RESULT_INVALID_ARGUMENT, "version information is missing");
    ExeInfoTexts texts;
    const auto fields = exe_info_fields(*info);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Copies the text, so the caller's pointers need to last only for this call. A null field
        // stays unset, while an empty one counts as set.
        if (fields[i] != nullptr) texts[i] = fields[i];
    }
    session.exe_info = std::move(texts);
    return success();
}

}  // namespace orcaref
