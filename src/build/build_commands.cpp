/*
 * Runs the script's build commands: it turns their words into ORCA flags, checks the files they
 * name and then calls the ORCA library. Handlers give non-zero for success, and most refusals
 * print their message where they are found, so callers just pass the failure on. Building an
 * executable goes from parameter checks over the version information to the separate dynamic
 * libraries, and last to the executable itself, which needs one flag per library-list entry. The
 * walk through a PBR file takes its presence test as a callback, so different callers can judge
 * resources in their own way.
 */
#include "build/build_commands.h"

#include <vector>

#include "base/line_reader.h"
#include "base/messages.h"
#include "base/run.h"
#include "base/text.h"
#include "orca/binding.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "source/list_text.h"

namespace {

// A PBR line of the form library(entry) names a DataWindow.
constexpr std::int32_t PBR_ENTRY_TYPE = 1;

// User data of the rebuild's compile callback: print every message.
void* const PRINT_MESSAGES = reinterpret_cast<void*>(1);

void report_wrong_exe_type(const std::string& word) {
    fail("wrong exe type: \"%s\"\n", word.c_str());
}

// The flags of one word of an exe type list, or -1 when it is not a type.
std::int32_t exe_type_flags(const std::string& word) {
    // Words must match exactly, letter case included. 0 is a valid result that adds no bit, so
    // callers have to test for a negative value, not for zero.
    if (word == "pcode") return 0;
    if (word == "machinecode") return BUILD_MACHINE_CODE;
    if (word == "stylexp") return BUILD_STYLE_XP;
    return -1;
}

int report_missing_resource(const std::string& resource, const std::string& pbr_path) {
    return fail("can't find resource \"%s\" specified in PBR file \"%s\".\n", resource.c_str(),
                pbr_path.c_str());
}

bool resource_exists(const std::string& line, const void*) {
    // The ORCA library is asked only when no file of that name exists; a line without the
    // library(entry) form then counts as missing.
    return platform::path_exists(line.c_str()) || pbr_entry_exists(line);
}

bool hand_over_exe_info(const SessionState& session) {
    // Version information is optional: with none set there is nothing to hand over, and the build
    // goes on.
    if (!session.exe_info) return true;
    ExeInfo record = exe_info_record(*session.exe_info);
    return orca_succeeded(orca_set_exe_info(&record));
}

// The dynamic library of one library-list entry marked as separate. The
// exe's own flags go with it only when they ask for machine code.
bool build_dynamic_library(const LibListEntry& entry, std::int32_t flags) {
    // Checked first, so a missing resource stops the command before the ORCA library is asked to
    // create anything.
    if (!validate_pbr(entry.pbr_path, session_is_wide())) return false;
    print_msg("eFlag=%d %d\n", static_cast<int>(flags),
              static_cast<int>(flags & BUILD_MACHINE_CODE));
    // With "machinecode|stylexp" both bits are passed on; with "stylexp" alone the library gets 0.
    std::int32_t library_flags = (flags & BUILD_MACHINE_CODE) != 0 ? flags : 0;
    return orca_succeeded(orca_dynamic_library_create(entry.library_path.c_str(),
                                                      entry.pbr_path.c_str(), library_flags));
}

// Fills one flag per library-list entry (1: a dynamic library of its own)
// and builds those dynamic libraries whose path names a PBL; stops at the
// first that fails.
bool build_separate_libraries(const SessionState& session, std::int32_t flags,
                              std::vector<std::int32_t>& library_flags) {
    for (const LibListEntry& entry : session.library_list) {
        bool separate = entry.pbd_flag != 0;
        // Pushed before any skip, since the flags must stay in step with the list. For a.pbl
        // marked 0, b.pbl marked 1 and c.pbd marked 1 they are 0, 1, 1, though only b.pbl is built
        // here.
        library_flags.push_back(separate ? 1 : 0);
        if (!separate || !ends_with_ignoring_case(entry.library_path, ".pbl")) continue;
        // Looked at before each library, so an interrupt takes effect between two builds, not
        // within one.
        if (platform::interrupted()) return false;
        if (!build_dynamic_library(entry, flags)) return false;
    }
    return true;
}

}  // namespace

std::int32_t dynamic_library_flags(const std::string& kind) {
    // As 0 is the valid answer for "pbd", failure is -1; the message is already printed by then,
    // and callers need only test the sign.
    if (kind == "dll") return BUILD_MACHINE_CODE;
    if (kind == "pbd") return 0;
    report_wrong_exe_type(kind);
    return -1;
}

// An unknown word is not reported here: build_app_command passes REBUILD_UNKNOWN on to the ORCA
// call and returns that call's verdict.
std::int32_t rebuild_type(const std::string& word) {
    if (word == "full") return REBUILD_FULL;
    if (word == "incremental") return REBUILD_INCREMENTAL;
    if (word == "migrate") return REBUILD_MIGRATE;
    return REBUILD_UNKNOWN;
}

std::int32_t parse_exe_types(const std::string& text) {
    std::int32_t flags = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t bar = text.find('|', start);
        // The last word has no bar behind it, and npos as the length takes all that is left. In
        // "pcode|stylexp" the bar is at 5, so the first word is 5 long and the next begins at 6.
        std::string word = text.substr(start, bar == std::string::npos ? bar : bar - start);
        trim_chars(word, LINE_BLANKS);
        std::int32_t word_flags = exe_type_flags(word);
        // An empty word is no type either, so an empty text or a bar at the end fails the whole
        // list.
        if (word_flags < 0) {
            report_wrong_exe_type(word);
            return -1;
        }
        flags |= word_flags;
        if (bar == std::string::npos) return flags;
        start = bar + 1;
    }
}

int validate_pbr(const std::string& path, bool wide_edition) {
    // A PBR file is optional: no path counts as success.
    if (path.empty()) return 1;
    // Stops at the first missing resource, as a build can't go on without it; resource_exists
    // takes no user data.
    return check_pbr_resources(path, wide_edition, resource_exists, nullptr, false);
}

int check_pbr_resources(const std::string& path, bool wide_edition, PbrResourceCheck present,
                        const void* user_data, bool every) {
    platform::TextFile file;
    // A PBR file is no import's: it is read as the system's text when unmarked.
    if (!open_list_file(file, path.c_str(), wide_edition, ImportEncoding::SYSTEM,
                        "can't find PBR file", "."))
        return 0;
    int fine = 1;
    std::string line;
    // Pieces of a longer line are checked as lines of their own.
    while (read_script_line(file, line)) {
        // The NUL goes first, so that blanks standing before it become trailing ones and are cut
        // as well.
        cut_at_nul(line);
        cut_trailing_blanks(line);
        if (present(line, user_data)) continue;
        // The report gives 0, and nothing sets `fine` back to 1, so one missing resource fails the
        // file even when the walk goes on to name the others.
        fine = report_missing_resource(line, path);
        if (!every) return fine;
    }
    return fine;
}

bool split_pbr_entry(const std::string& line, std::string& library, std::string& entry) {
    // The last "(" is taken, so folders may hold parentheses: "x(1)\a.pbl(d_b)" splits into
    // "x(1)\a.pbl" and "d_b".
    std::size_t open = line.rfind('(');
    if (open == std::string::npos) return false;
    std::size_t close = line.find(')', open);
    // The ")" must end the line, which keeps a file name such as "a(b).bmp" from passing as an
    // entry. Callers cut trailing blanks first; on refusal both outputs stay as they were.
    if (close == std::string::npos || close != line.size() - 1) return false;
    library = line.substr(0, open);
    entry = line.substr(open + 1, close - open - 1);
    return true;
}

int pbr_entry_exists(const std::string& line) {
    std::string library;
    std::string entry;
    if (!split_pbr_entry(line, library, entry)) return 0;
    // The call wants a record to fill, but only its success matters here.
    EntryInfo info;
    return orca_succeeded(orca_entry_information(
        library.c_str(), entry_name_from_script(entry).c_str(), PBR_ENTRY_TYPE, &info));
}

int build_app_command(ScriptRun&, ParamList& params) {
    const std::string& word = params[0];
    print_msg("rebuild: %s\n", word.c_str());
    return orca_succeeded(
        orca_application_rebuild(rebuild_type(word), print_compile_message, PRINT_MESSAGES));
}

int build_exe_command(ScriptRun& run, ParamList& params) {
    const std::string& executable = params[0];
    const std::string& icon = params[1];
    const std::string& pbr = params[2];
    print_line("build executable");
    std::int32_t flags = parse_exe_types(params[3]);
    if (flags < 0) return 0;
    // The entries are needed below for the flags, so an empty list is refused before any file is
    // looked at.
    if (run.session.library_list.empty()) return fail("no library list\n");
    if (!validate_pbr(pbr, session_is_wide())) return 0;
    if (!icon.empty() && !platform::path_exists(icon.c_str()))
        return fail("can't find ICON file \"%s\".", icon.c_str());
    if (!hand_over_exe_info(run.session)) return 0;
    std::vector<std::int32_t> library_flags;
    // Must come before the executable, which receives the flags filled in here. If one library
    // fails, those already built are left in place and no executable is made.
    if (!build_separate_libraries(run.session, flags, library_flags)) return 0;
    print_msg("pbr file \"%s\".\n", pbr.c_str());
    std::int32_t result = orca_executable_create(
        executable.c_str(), icon.c_str(), pbr.c_str(), print_link_message, nullptr,
        library_flags.data(), static_cast<std::int32_t>(library_flags.size()), flags);
    return orca_succeeded(result);
}

int build_library_command(ScriptRun&, ParamList& params) {
    const std::string& library = params[0];
    const std::string& pbr = params[1];
    std::int32_t flags = dynamic_library_flags(params[2]);
    // dynamic_library_flags has already named the wrong word, so no second message is printed.
    if (flags < 0) return 0;
    if (!validate_pbr(pbr, session_is_wide())) return 0;
    return orca_succeeded(orca_dynamic_library_create(library.c_str(), pbr.c_str(), flags));
}
