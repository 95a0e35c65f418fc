#include "source/list_plan.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/messages.h"
#include "base/text.h"
#include "entries/entry_types.h"
#include "orca/calls.h"
#include "source/ancestry_order.h"

namespace {

void add_step(ListPlan& plan, StepKind kind, std::string text) {
    PlanStep step;
    step.kind = kind;
    step.text = std::move(text);
    plan.steps.push_back(std::move(step));
}

// A failure as fail() prints it, kept for its step.
void add_failure(ListPlan& plan, const std::string& why) {
    std::string printed;
    {
        CapturedOutput captured(printed);
        fail("%s\n", why.c_str());
    }
    add_step(plan, StepKind::FAIL, std::move(printed));
}

// The steps from `first` on belong to one list: a path its reading left
// open in letter case goes with the first of them.
void keep_ambiguity(ListPlan& plan, std::size_t first) {
    if (first >= plan.steps.size()) return;
    platform::AmbiguousPath note;
    if (platform::take_ambiguous_path(note)) plan.steps[first].ambiguity = std::move(note);
}

// Under "any", a PBG file that is not there.
std::string no_pbg_file(const std::string& pbg_path) { return "no PBG file \"" + pbg_path + "\""; }

// The entry that a listed file is named after ("w_main.srw": the window
// w_main), spelled as names cross to the library; a file named otherwise
// names none, and its header speaks for it.
void note_listed_file_name(ListedEntries& listed, std::string_view object_path) {
    const std::string_view file = object_path.substr(path_name_start(object_path));
    if (!named_like_export_file(file)) return;
    const std::size_t dot = file.size() - 4;
    const std::size_t code = ENTRY_TYPE_LETTERS.find(ascii_lower(file[dot + 3]));
    listed.add(entry_name_from_script(std::string(file.substr(0, dot))),
               static_cast<std::int32_t>(code));
}

// The list's objects, one step each, and under sync the removal of what it
// does not name.
void add_list(ListPlan& plan, const ListReading& reading, ObjectList read,
              const std::string& shown) {
    plan.found_list = true;
    if (reading.missing_ok) note_listed_files(plan.files, read, shown);
    const std::size_t index = plan.lists.size();
    PlannedList& list = plan.lists.emplace_back();
    list.shown = shown;
    list.library_path = std::move(read.library_path);
    list.objects = std::move(read.objects);
    if (reading.sync)
        for (const std::string& object : list.objects) note_listed_file_name(list.keeps, object);
    for (std::size_t object = 0; object < list.objects.size(); ++object) {
        PlanStep step;
        step.kind = StepKind::IMPORT;
        step.list = index;
        step.object = object;
        plan.steps.push_back(std::move(step));
    }
    if (!reading.sync) return;
    PlanStep keep;
    keep.kind = StepKind::KEEP_LISTED;
    keep.list = index;
    plan.steps.push_back(std::move(keep));
}

// Made by an earlier line (--check): what it lists is unknown.
bool made_earlier(ListPlan& plan, const ListReading& reading, const std::string& path) {
    if (reading.made_earlier == nullptr || !reading.made_earlier(*reading.checked_run, path)) return false;
    plan.found_list = true;
    plan.files.unknown = true;
    return true;
}

void plan_pbg_steps(ListPlan& plan, const ListReading& reading, const std::string& pbg_path,
                    const std::string& library_directory) {
    if (!platform::path_exists(pbg_path.c_str())) {
        if (made_earlier(plan, reading, pbg_path)) return;
        if (reading.missing_ok) return add_step(plan, StepKind::PASS_OVER, no_pbg_file(pbg_path));
    }
    // Opening prints nothing, so the file is named before any complaint about it.
    add_step(plan, StepKind::NAME_LIST, pbg_path);
    ObjectList objects;
    std::string printed;
    int read = 0;
    {
        CapturedOutput captured(printed);
        read = read_object_list(pbg_path.c_str(), reading.wide_edition, reading.encoding,
                                library_directory.c_str(), objects);
    }
    if (!read) return add_step(plan, StepKind::FAIL, std::move(printed));
    add_list(plan, reading, std::move(objects), pbg_path);
}

void plan_location_steps(ListPlan& plan, const ListReading& reading, const ListLocation& location,
                         const std::string& library_directory) {
    if (location.place == ListPlace::PBG_FILE || location.place == ListPlace::FOLDER_PBG)
        return plan_pbg_steps(plan, reading, location.list, library_directory);
    if (location.place == ListPlace::FOLDER_FILES) {
        add_step(plan, StepKind::NAME_LIST, location.list);
        ObjectList objects{object_list_library(location.pbg_beside, library_directory),
                           location.folder_files};
        return add_list(plan, reading, std::move(objects), location.list);
    }
    if (made_earlier(plan, reading, location.pbg_beside)) return;
    // What cannot be read may hold the list: not even "any" passes it over.
    if (reading.missing_ok && location.place != ListPlace::UNREADABLE) {
        const bool nowhere = location.place == ListPlace::NOWHERE;
        return add_step(plan, StepKind::PASS_OVER,
                        nowhere ? no_pbg_file(location.pbg_beside) : why_no_list(location));
    }
    // As a PBG file that cannot be opened is named before the complaint.
    add_step(plan, StepKind::NAME_LIST, looked_for(location));
    add_failure(plan, why_no_list(location));
}

}  // namespace

void plan_pbg_file(ListPlan& plan, const ListReading& reading, const std::string& pbg_path,
                   const std::string& library_directory) {
    const std::size_t first = plan.steps.size();
    plan_pbg_steps(plan, reading, pbg_path, library_directory);
    keep_ambiguity(plan, first);
}

void plan_located_list(ListPlan& plan, const ListReading& reading, const ListLocation& location,
                       const std::string& library_directory) {
    ++plan.libraries;
    const std::size_t first = plan.steps.size();
    plan_location_steps(plan, reading, location, library_directory);
    keep_ambiguity(plan, first);
}

void plan_failure(ListPlan& plan, std::string printed) {
    const std::size_t first = plan.steps.size();
    add_step(plan, StepKind::FAIL, std::move(printed));
    keep_ambiguity(plan, first);
}

void order_plan(ListPlan& plan, bool by_ancestry) {
    if (!by_ancestry) return;
    std::vector<std::string> objects;
    std::vector<std::size_t> imports;
    for (std::size_t index = 0; index < plan.steps.size(); ++index) {
        PlanStep& step = plan.steps[index];
        if (step.kind == StepKind::KEEP_LISTED) step.phase = 2;
        if (step.kind != StepKind::IMPORT) continue;
        step.phase = 1;
        imports.push_back(index);
        objects.push_back(plan.lists[step.list].objects[step.object]);
    }
    const std::vector<std::size_t> order = files_in_ancestry_order(objects, false);
    for (std::size_t rank = 0; rank < order.size(); ++rank)
        plan.steps[imports[order[rank]]].rank = rank;
    std::stable_sort(plan.steps.begin(), plan.steps.end(),
                     [](const PlanStep& a, const PlanStep& b) {
                         return a.phase != b.phase ? a.phase < b.phase : a.rank < b.rank;
                     });
}
