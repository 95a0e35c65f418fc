/*
 * Foretells what the import and export commands would stumble over, without importing or exporting
 * anything. Each command's check tests its settings first and then its files; the import checks go
 * on after most faults, so that one pass names as many as possible. For PBG files the pattern's
 * matches are collected, planned together and walked step by step. Plain patterns and list plans
 * meet in check_export_file, which runs the import's own readers and drops what they read. A path
 * may count as present because an earlier line of the script makes it; its contents then go
 * unchecked.
 */
#include "source/source_check.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/command_check.h"
#include "base/messages.h"
#include "base/run.h"
#include "entries/entries_check.h"
#include "platform/platform.h"
#include "source/ancestry_order.h"
#include "source/export.h"
#include "source/export_file.h"
#include "source/import.h"
#include "source/import_encoding.h"
#include "source/line_ends.h"
#include "source/list_plan.h"
#include "source/listed_import.h"
#include "source/object_list.h"
#include "source/unchanged_import.h"
#include "source/wide_export_file.h"

namespace {

// Only the verdict counts: the document is dropped, and a refusal's message comes from the reader
// itself.
bool narrow_reader_accepts(const Settings& settings, const std::string& path, LineEnds line_ends) {
    ExportDocument document;
    const ImportEncoding encoding = import_encoding(settings);
    return read_export_file_with_line_ends(path.c_str(), document, line_ends, encoding) != 0;
}

bool wide_reader_accepts(const Settings& settings, const std::string& path, LineEnds line_ends) {
    WideExportDocument document;
    return read_wide_export_file_with_line_ends(path.c_str(), document, line_ends,
                                                import_encoding(settings)) != 0;
}

// With a known text form one reader decides. With an unknown one, acceptance by either is enough.
bool reader_accepts(const ScriptRun& run, const std::string& path, LineEnds line_ends) {
    const Settings& settings = run.settings;
    switch (checked_text_form(run)) {
        case CheckedTextForm::ANSI: return narrow_reader_accepts(settings, path, line_ends);
        case CheckedTextForm::WIDE: return wide_reader_accepts(settings, path, line_ends);
        case CheckedTextForm::UNKNOWN: break;
    }
    {
        // Muted, since a refusal by one reader means nothing while the other may accept. The block
        // ends the muting before the last call, which repeats the 8-bit reading just to have its
        // message printed.
        MutedOutput muted;
        if (narrow_reader_accepts(settings, path, line_ends) ||
            wide_reader_accepts(settings, path, line_ends))
            return true;
    }
    return narrow_reader_accepts(settings, path, line_ends);
}

bool file_bytes(const std::string& path, std::string& bytes) {
    // Binary mode, as text mode on Windows would turn CR LF into LF and hide the very difference
    // looked for.
    std::FILE* file = platform::open_file(path.c_str(), "rb");
    if (file == nullptr) return false;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
    return true;
}

// A file refused only because a line of its header ends in LF alone, as a
// repository checked out on Linux holds it: the refusal says why, and how
// to read it.
void explain_lone_line_feeds(const ScriptRun& run, const std::string& path) {
    {
        // Reads the file again with any line ends allowed. If it is still refused, something else
        // is wrong with it and the hint would mislead. Muted because the first refusal has already
        // been printed.
        MutedOutput muted;
        if (!reader_accepts(run, path, LineEnds::ANY)) return;
    }
    std::string bytes;
    if (!file_bytes(path, bytes)) return;
    const std::size_t line = first_lone_line_feed_line(bytes);
    // 0 means that no line of the kind looked for ends in LF alone, so there is nothing to
    // explain.
    if (line == 0) return;
    fail(
        "the %s line of \"%s\" ends in LF alone: set %s=any, or have git check export "
        "files out with CR LF (.gitattributes)\n",
        line == 1 ? "header" : "comment", path.c_str(), LINE_ENDS_VARIABLE);
}

// Gives check_export_file the signature check_each_file calls; the user data is not needed.
int check_import_file(const ScriptRun& run, const std::string& path, void*) {
    return check_export_file(run, path);
}

// Each PBG file a pattern finds, noted for the plan.
int note_pbg_file(const ScriptRun&, const std::string& path, void* user_data) {
    // `user_data` must be the vector of paths that the caller handed to check_each_file. The file
    // is not opened here; planning does the reading.
    static_cast<std::vector<std::string>*>(user_data)->push_back(path);
    return 1;
}

// Called for a path that is not on disk.
bool made_by_earlier_line(const ScriptRun& run, const std::string& path) {
    return checked_path_present(run, path);
}

// What the walk of a plan found of a list's library.
enum class CheckedLibrary { NOT_YET, CHECKED, PASSED_OVER };

// The library of `list`, met at its first object, as the import finds it;
// "any" passes over every object of a missing library unread.
CheckedLibrary check_list_library(const ScriptRun& run, const PlannedList& list, bool missing_ok,
                                  bool& fine) {
    // A missing library is reported once and then counts as CHECKED, so the list's objects are
    // still examined. Only under `missing_ok` are they passed over.
    if (checked_path_present(run, list.library_path)) return CheckedLibrary::CHECKED;
    if (missing_ok) return CheckedLibrary::PASSED_OVER;
    // `fail` stands first so that its message appears even when `fine` is already false.
    fine = fail("can't find library \"%s\".\n", list.library_path.c_str()) && fine;
    return CheckedLibrary::CHECKED;
}

// The object of an import step: present (else the import's message, unless
// `missing_ok`) and readable.
bool check_planned_object(const ScriptRun& run, const std::string& object, bool missing_ok) {
    if (!checked_path_present(run, object))
        return missing_ok || fail("can't find file \"%s\".\n", object.c_str());
    // A file that is present only because an earlier line makes it has no contents to read yet, so
    // it passes.
    return !platform::path_exists(object.c_str()) || check_export_file(run, object);
}

// The PBG files at `paths`, planned and walked.
int check_pbg_files(const ScriptRun& run, const std::vector<std::string>& paths,
                    const std::string& library_directory, int options, ListPlan& plan) {
    const ListReading reading = checked_reading(run, options);
    // All lists go into one plan before any is walked, so the plan's file counts span the whole
    // command.
    for (const std::string& path : paths) plan_pbg_file(plan, reading, path, library_directory);
    return check_list_plan(run, plan, reading.missing_ok);
}

}  // namespace

int check_export_file(const ScriptRun& run, const std::string& path) {
    // Nothing on disk to read: whether an earlier line provides the file, or it is missing, is
    // left to check_present.
    if (!platform::path_exists(path.c_str()))
        return check_present(run, path, "can't find file", ".");
    const LineEnds line_ends = import_line_ends(run.settings);
    if (reader_accepts(run, path, line_ends)) return 1;
    // The hint makes sense only where CR LF is demanded; otherwise a lone LF was not the reason
    // for the refusal.
    if (line_ends == LineEnds::CRLF) explain_lone_line_feeds(run, path);
    return 0;
}

ListReading checked_reading(const ScriptRun& run, int options) {
    ListReading reading;
    reading.wide_edition = checked_wide_lists(run);
    reading.encoding = import_encoding(run.settings);
    reading.missing_ok = (options & IMPORT_MISSING_OK) != 0;
    reading.sync = import_syncs(run.settings);
    reading.made_earlier = made_by_earlier_line;
    // The reading keeps the run's address, so it must not outlive `run`.
    reading.checked_run = &run;
    return reading;
}

int check_list_plan(const ScriptRun& run, ListPlan& plan, bool missing_ok) {
    bool fine = true;
    // One state for each list, reached through the step's list index, so a library is looked for
    // at its first object only.
    std::vector<CheckedLibrary> libraries(plan.lists.size(), CheckedLibrary::NOT_YET);
    for (const PlanStep& step : plan.steps) {
        if (step.ambiguity) platform::note_ambiguous_path(*step.ambiguity);
        if (step.kind == StepKind::FAIL) {
            // Printed through "%s" because the text may hold a percent sign, which would be taken
            // for a format.
            print_msg("%s", step.text.c_str());
            fine = false;
        }
        if (step.kind != StepKind::IMPORT) continue;
        const PlannedList& list = plan.lists[step.list];
        const std::string& object = list.objects[step.object];
        // Counted before the library is looked at, so files of a list whose library is passed over
        // are counted too. The "any" check compares this number with the files named.
        if (missing_ok && !checked_path_present(run, object)) ++plan.files.missing;
        // A reference, so the state found at the first object is kept for the list's later ones.
        CheckedLibrary& library = libraries[step.list];
        if (library == CheckedLibrary::NOT_YET)
            library = check_list_library(run, list, missing_ok, fine);
        if (library == CheckedLibrary::PASSED_OVER) continue;
        if (!check_planned_object(run, object, missing_ok)) fine = false;
    }
    return fine ? 1 : 0;
}

int import_check(ScriptRun& run, ParamList& params) {
    int fine = import_settings_accepted(run.settings) ? 1 : 0;
    if (!check_present(run, params[1], "can't find library", ".")) fine = 0;
    // The files are checked before `fine` is consulted; the other way round, an earlier fault
    // would keep them from being examined.
    return check_each_file(run, params[0], check_import_file, nullptr) && fine;
}

// A file moveok cannot import, its library missing too, only stays where it is.
int import_moveok_check(ScriptRun& run, ParamList& params) {
    // Without a callback the files are only looked for, not read.
    int fine = import_settings_accepted(run.settings) ? 1 : 0;
    return check_each_file(run, params[0], nullptr, nullptr) && fine;
}

int import_pbg2pbl_check(ScriptRun& run, ParamList& params) {
    int fine = import_settings_accepted(run.settings) ? 1 : 0;
    std::vector<std::string> paths;
    // A fault here does not end the check: the PBG files that were found are still planned and
    // walked.
    if (!check_each_file(run, params[0], note_pbg_file, &paths)) fine = 0;
    ListPlan plan;
    return check_pbg_files(run, paths, params[1], PBG2PBL_OPTIONS, plan) && fine;
}

int import_pbg2pbl_any_check(ScriptRun& run, ParamList& params) {
    int fine = import_settings_accepted(run.settings) ? 1 : 0;
    // With no list there is nothing to plan, which "any" allows, so only the settings decide.
    if (names_missing_object_list(params[0])) return fine;
    std::vector<std::string> paths;
    if (!check_each_file(run, params[0], note_pbg_file, &paths)) return 0;
    ListPlan plan;
    // Returns at the first faulty stage, so the complaint that no listed file was found is not
    // added to faults already named. That last test needs the counts the walk left in `plan`.
    if (!check_pbg_files(run, paths, params[1], PBG2PBL_ANY_OPTIONS, plan)) return 0;
    return fail_when_no_listed_file_found(plan.files) && fine;
}

int export_check(ScriptRun& run, ParamList& params) {
    // A refused export directory ends the check before the files are looked at.
    if (!export_directory_accepted(run.settings)) return 0;
    int fine = check_each_file(run, params[0], nullptr, nullptr);
    // An empty third parameter means that no entry type was given, so there is none to check.
    if (!params[2].empty() && !check_entry_type(params[2])) fine = 0;
    check_note_unforeseen(run, params[3]);
    return fine;
}
