/*
 * Carries out imports driven by object lists. A command turns its pattern into paths, plans every
 * list, orders the plan, runs the steps one by one and then settles the count of missing files.
 * The plan is also the state the steps share: imports add to the entries a library keeps and to
 * the missing count, so a library's removals must come after its imports, and the closing check
 * after the last step. Throughout, 0 ends the command and any other result lets it go on.
 */
#include "source/listed_import.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/run.h"
#include "entries/entry_order.h"
#include "entries/entry_types.h"
#include "entries/run_changes.h"
#include "entries/selection.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "source/ancestry_order.h"
#include "source/import.h"
#include "source/listed_entries.h"
#include "source/unchanged_import.h"

namespace {

bool missing_ok(int options) { return (options & IMPORT_MISSING_OK) != 0; }

// The lines that pass over what the lists name, written here alone.
void say_list_passed_over(const std::string& why) {
    print_msg("\t%s: library passed over\n", why.c_str());
}

void say_files_passed_over(std::size_t missing) {
    print_msg("\t%lu listed files not found: passed over\n", static_cast<unsigned long>(missing));
}

// The file name an entry is exported to, as the log names it.
std::string entry_file_name(const DirEntry& entry) {
    std::string name = shown_name(entry.name);
    if (entry.entry_type == ENTRY_TYPE_BIN) return name + ".bin";
    name += ".sr";
    // The type code is an index here, so it must lie between 0 and the code before ENTRY_TYPE_BIN;
    // note_unlisted lets no other code through.
    name += ENTRY_TYPE_LETTERS[static_cast<std::size_t>(entry.entry_type)];
    return name;
}

// What the directory callback gets through its untyped pointer. `listed` is borrowed and must
// outlive the directory call.
struct Unlisted {
    const ListedEntries* listed;
    std::vector<DirEntry> entries;
};

// Entries of a type the program cannot name are left alone.
bool note_unlisted(const DirEntry& entry, void* user_data) {
    // Only collects: the deletions wait until the library's directory has been read to its end.
    auto& unlisted = *static_cast<Unlisted*>(user_data);
    const bool known = entry.entry_type >= 0 && entry.entry_type <= ENTRY_TYPE_BIN;
    if (known && !unlisted.listed->lists(entry)) unlisted.entries.push_back(entry);
    return true;
}

int remove_entry(ScriptRun& run, const std::string& library, const DirEntry& entry) {
    // The change is noted before the deletion, while the entry is still in the library; if noting
    // fails, the entry stays.
    if (affected_regeneration_wanted(run.settings) &&
        !note_entry_changing(run.changes, platform::full_path(library.c_str()), entry.name.c_str(),
                             entry.entry_type))
        return 0;
    const std::int32_t result =
        orca_entry_delete(library.c_str(), entry.name.c_str(), entry.entry_type);
    if (result != ORCA_OK) {
        report_orca_failure(result);
        return fail("can't remove %s from library \"%s\"\n", entry_file_name(entry).c_str(),
                    library.c_str());
    }
    print_msg("\tremoved: %s\n", entry_file_name(entry).c_str());
    return 1;
}

// Binary parts go first, so that no entry is ever left with a binary part
// of a source that is gone.
int remove_unlisted_entries(ScriptRun& run, const std::string& library,
                            const ListedEntries& listed) {
    // A library that does not exist has nothing to remove, which counts as success.
    if (!platform::path_exists(library.c_str())) return 1;
    Unlisted unlisted{&listed, {}};
    // When the directory cannot be read, the command stops before the first deletion, so a partial
    // listing removes nothing.
    if (!orca_succeeded(orca_library_directory(library.c_str(), note_unlisted, &unlisted)))
        return 0;
    // Two passes over the same entries: with a source and its binary part both unlisted, in that
    // order, the first pass skips the source and deletes the binary part, the second deletes the
    // source.
    for (bool binary : {true, false}) {
        for (const DirEntry& entry : unlisted.entries) {
            if ((entry.entry_type == ENTRY_TYPE_BIN) != binary) continue;
            if (platform::interrupted()) return 0;
            if (!remove_entry(run, library, entry)) return 0;
        }
    }
    return 1;
}

// An empty list is more often a broken checkout than an empty library.
int keep_entries_of_empty_list(const std::string& list) {
    print_msg("\t\"%s\" lists no object: no entry removed\n", list.c_str());
    return 1;
}

int import_planned_object(ScriptRun& run, int options, ListPlan& plan, const PlanStep& step) {
    PlannedList& list = plan.lists[step.list];
    const std::string& object = list.objects[step.object];
    // Under sync the import gets the list's `keeps` to add to; an entry whose header name differs
    // from its file name would otherwise be deleted by the later KEEP_LISTED step.
    const int result = import_listed_source(run, object.c_str(), list.library_path.c_str(), options,
                                            import_syncs(run.settings) ? &list.keeps : nullptr);
    // Passed over for its library, the file may still be there.
    if (result == IMPORT_PASSED_OVER && !platform::path_exists(object.c_str()))
        ++plan.files.missing;
    return result;
}

int keep_listed_entries(ScriptRun& run, const PlannedList& list) {
    // Without this test, a list with nothing in `keeps` would make every entry of a known type
    // count as unlisted and empty the library.
    if (list.objects.empty()) return keep_entries_of_empty_list(list.shown);
    return remove_unlisted_entries(run, list.library_path, list.keeps);
}

int run_step(ScriptRun& run, int options, ListPlan& plan, const PlanStep& step) {
    if (step.ambiguity) platform::note_ambiguous_path(*step.ambiguity);
    switch (step.kind) {
        case StepKind::NAME_LIST: print_msg("\t%s\n", step.text.c_str()); return 1;
        case StepKind::PASS_OVER: say_list_passed_over(step.text); return 1;
        // Printed through "%s" because the finished text may hold percent signs, for example in a
        // path.
        case StepKind::FAIL: print_msg("%s", step.text.c_str()); return 0;
        case StepKind::IMPORT: return import_planned_object(run, options, plan, step);
        case StepKind::KEEP_LISTED: return keep_listed_entries(run, plan.lists[step.list]);
    }
    return 0;
}

int import_matching_lists(ScriptRun& run, ParamList& params, int options) {
    std::vector<std::string> paths;
    // The missing path skips matching_files and goes into the plan as it stands, where
    // plan_pbg_file passes it over.
    if (missing_ok(options) && names_missing_object_list(params[0]))
        paths.push_back(params[0]);
    else if (!matching_files(params, 0, false, paths))
        return 0;
    const ListReading reading = listed_reading(run.settings, options);
    ListPlan plan;
    // All lists are planned before the first import, because ancestry order may sort objects
    // across lists.
    for (const std::string& path : paths) plan_pbg_file(plan, reading, path, params[1]);
    order_plan(plan, ancestry_order_wanted(run.settings));
    if (!import_planned_lists(run, options, plan)) return 0;
    return finish_listed_import(plan, options);
}

}  // namespace

ListReading listed_reading(const Settings& settings, int options) {
    ListReading reading;
    reading.wide_edition = session_is_wide();
    reading.encoding = import_encoding(settings);
    reading.missing_ok = missing_ok(options);
    reading.sync = import_syncs(settings);
    return reading;
}

int import_planned_lists(ScriptRun& run, int options, ListPlan& plan) {
    // Steps change the plan's lists and file counts but must not add or remove steps, which would
    // break this loop. An interruption is met between steps, and what earlier steps did to the
    // libraries stays.
    for (const PlanStep& step : plan.steps) {
        if (platform::interrupted()) return 0;
        if (!run_step(run, options, plan, step)) return 0;
    }
    return 1;
}

int finish_listed_import(const ListPlan& plan, int options) {
    if (!missing_ok(options)) return 1;
    // With 3 files named and 3 missing the command fails, unless `unknown` is set; with 2 missing
    // it succeeds and the line below counts 2. Lists that name nothing pass.
    if (!fail_when_no_listed_file_found(plan.files)) return 0;
    if (plan.files.missing > 0) say_files_passed_over(plan.files.missing);
    return 1;
}

bool names_missing_object_list(const std::string& pattern) {
    // A pattern with a wildcard is never looked up on disk here; it is left to matching_files.
    return pattern.find_first_of("*?") == std::string::npos &&
           !platform::path_exists(pattern.c_str());
}

int import_pbg2pbl_command(ScriptRun& run, ParamList& params) {
    if (!import_command_starts(run)) return 0;
    return import_matching_lists(run, params, PBG2PBL_OPTIONS);
}

// Differs from the plain command by the IMPORT_MISSING_OK bit alone, which acts in three places:
// on the pattern, on the reading of the lists and at the finish.
int import_pbg2pbl_any_command(ScriptRun& run, ParamList& params) {
    if (!import_command_starts(run)) return 0;
    return import_matching_lists(run, params, PBG2PBL_ANY_OPTIONS);
}
