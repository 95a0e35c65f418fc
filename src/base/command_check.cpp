#include "base/command_check.h"

#include <string>
#include <vector>

#include "base/messages.h"
#include "base/text.h"
#include "platform/platform.h"

namespace {

// The platform's own look-up spells the parts that exist as on disk, so
// two spellings of one folder come out alike where letter case counts;
// where it does not, match_name compares them as the system does.
LocatedPath located(const std::string& path) {
    const std::string found = platform::found_path(path.c_str());
    const std::string full = platform::full_path(found.c_str());
    const std::size_t separator = last_path_separator(full);
    if (separator == std::string::npos) return {std::string(), full};
    return {full.substr(0, separator == 0 ? 1 : separator), full.substr(separator + 1)};
}

bool same_folder(const std::string& folder, const std::string& other) {
    return platform::match_name(folder, other) == platform::NameMatch::SAME;
}

bool is_unforeseen_directory(const CheckRecord& check, const std::string& folder) {
    for (const std::string& unforeseen : check.unforeseen)
        if (same_folder(unforeseen, folder)) return true;
    return false;
}

// Whether a file an earlier line makes is found at `path` as the run would
// find it: the name spelled exactly, else the one name that differs from it
// only in letter case.
bool made_file_found(const CheckRecord& check, const LocatedPath& path) {
    int other_case = 0;
    for (const LocatedPath& made : check.made) {
        if (!same_folder(made.folder, path.folder)) continue;
        switch (platform::match_name(made.name, path.name)) {
            case platform::NameMatch::SAME: return true;
            case platform::NameMatch::OTHER_CASE: ++other_case; break;
            case platform::NameMatch::DIFFERENT: break;
        }
    }
    return other_case == 1;
}

bool has_wildcards(const std::string& pattern) {
    return pattern.find_first_of("*?", path_name_start(pattern)) != std::string::npos;
}

// Whether a file made by an earlier line, or an unforeseen one, may match
// `pattern`: one of that name, or any in its directory for a wildcard.
bool may_match_later_file(const CheckRecord& check, const std::string& pattern) {
    if (check.anything_unforeseen) return true;
    const LocatedPath searched = located(pattern);
    if (is_unforeseen_directory(check, searched.folder)) return true;
    if (!has_wildcards(pattern)) return made_file_found(check, searched);
    for (const LocatedPath& made : check.made)
        if (same_folder(made.folder, searched.folder)) return true;
    return false;
}

}  // namespace

CheckedTextForm checked_text_form(const ScriptRun& run) { return run.check.text_form; }

bool checked_wide_lists(const ScriptRun& run) {
    return run.check.text_form == CheckedTextForm::WIDE;
}

bool checked_path_present(const ScriptRun& run, const std::string& path) {
    if (platform::path_exists(path.c_str()) || run.check.anything_unforeseen) return true;
    const LocatedPath searched = located(path);
    return made_file_found(run.check, searched) ||
           is_unforeseen_directory(run.check, searched.folder);
}

void check_note_made(ScriptRun& run, const std::string& path) {
    LocatedPath made = located(path);
    if (!made_file_found(run.check, made)) run.check.made.push_back(std::move(made));
}

void check_note_unforeseen(ScriptRun& run, const std::string& directory) {
    const std::string found = platform::found_path(directory.empty() ? "." : directory.c_str());
    std::string full = platform::full_path(found.c_str());
    while (full.size() > 1 && (full.back() == '/' || full.back() == '\\')) full.pop_back();
    run.check.unforeseen.push_back(full);
}

int check_present(const ScriptRun& run, const std::string& path, const char* what,
                  const char* end) {
    if (checked_path_present(run, path)) return 1;
    return fail("%s \"%s\"%s\n", what, path.c_str(), end);
}

int check_library(const ScriptRun& run, const std::string& path) {
    return check_present(run, path, "library", " not found");
}

int check_each_file(const ScriptRun& run, const std::string& pattern, PathCheck check,
                    void* user_data) {
    std::vector<platform::FoundFile> found;
    if (!platform::find_files(pattern.c_str(), found)) {
        if (may_match_later_file(run.check, pattern)) return 1;
        return report_no_files_found(pattern);
    }
    if (check == nullptr) return 1;
    const std::string directory = pattern.substr(0, path_name_start(pattern));
    int fine = 1;
    for (const platform::FoundFile& file : found)
        if (!check(run, directory + file.name, user_data)) fine = 0;
    return fine;
}

int check_apply_library_list(ScriptRun& run) {
    const std::vector<LibListEntry>& list = run.session.library_list;
    if (list.empty()) return fail("\"set liblist\" with empy library list\n");
    int fine = 1;
    for (const LibListEntry& entry : list)
        if (!check_library(run, entry.library_path)) fine = 0;
    run.session.list_applied = true;
    return fine;
}
