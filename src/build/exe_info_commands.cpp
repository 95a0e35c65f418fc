/*
 * Fills the session's version information one named value at a time. Both commands go through
 * set_exeinfo_value, which turns a name into its index in EXE_INFO_PROPERTY_NAMES and stores the
 * value at that same index, so the order of the names and of the stored values must agree.
 */
#include "build/exe_info_commands.h"

#include "base/messages.h"
#include "base/run.h"
#include "base/text.h"
#include "orca/session.h"
#include "platform/platform.h"

namespace {

// The field of a property name, or -1.
int property_index(const std::string& name) {
    for (std::size_t i = 0; i < EXE_INFO_PROPERTY_NAMES.size(); ++i) {
        if (equal_ignoring_case(name, EXE_INFO_PROPERTY_NAMES[i])) return static_cast<int>(i);
    }
    return -1;
}

void report_wrong_property(const std::string& name) {
    fail("the property name for \"set exeinfo\" is incorrect \"%s\".\nValid onces:\n",
         name.c_str());
    for (const char* valid : EXE_INFO_PROPERTY_NAMES) print_msg("\t%s\n", valid);
}

}  // namespace

int set_exeinfo_value(SessionState& session, const std::string& name, const std::string& value) {
    int index = property_index(name);
    if (index < 0) {
        report_wrong_property(name);
        return 0;
    }
    // Created only once the name is accepted, so a wrong name changes nothing; when it exists
    // already, the values set earlier stay.
    if (!session.exe_info) session.exe_info.emplace();
    session.exe_info->values[static_cast<std::size_t>(index)] = value;
    return 1;
}

int set_exeinfo_property_command(ScriptRun& run, ParamList& params) {
    return set_exeinfo_value(run.session, params[0], params[1]);
}

int profile_exeinfo_command(ScriptRun& run, ParamList& params) {
    const std::string& file = params[0];
    const std::string& section = params[1];
    for (const char* name : EXE_INFO_PROPERTY_NAMES) {
        std::string value =
            platform::profile_string(file.c_str(), section.c_str(), name, EXE_INFO_VALUE_SIZE);
        // The result needs no test: the names come from the very table that the lookup searches.
        set_exeinfo_value(run.session, name, value);
    }
    return 1;
}
