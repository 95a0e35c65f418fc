/*
 * Small script commands that pass their parameters to the platform layer or the log. Each gives 1
 * on success; a failure is reported on the log first. Parameters are read by position without a
 * check of their count, so the caller must supply enough of them.
 */
#include "engine/utility_commands.h"

#include "base/messages.h"
#include "platform/platform.h"

int echo_command(ScriptRun&, ParamList& params) {
    print_msg("%s\n", params[0].c_str());
    return 1;
}

int timestamp_command(ScriptRun&, ParamList&) {
    platform::LocalTime now = platform::local_time();
    print_msg("%04i.%02i.%02i %02i:%02i:%02i.%03i\n", now.year, now.month, now.day, now.hour,
              now.minute, now.second, now.millisecond);
    return 1;
}

int sys_command(ScriptRun&, ParamList& params) {
    // The command writes to the same standard output: what we printed must
    // reach a redirected log before it does.
    flush_output();
    if (platform::run_command(params[0].c_str()) == 0) return 1;
    return fail("error calling system command\n");
}

int cd_command(ScriptRun&, ParamList& params) {
    if (platform::set_current_dir(params[0].c_str())) return 1;
    print_system_error();
    return 0;
}

// The key doubles as the name of the environment variable: key BUILD with value 42 sets BUILD to
// 42.
int profile_string_command(ScriptRun&, ParamList& params) {
    const std::string& file = params[0];
    const std::string& section = params[1];
    const std::string& key = params[2];
    std::string value =
        platform::profile_string(file.c_str(), section.c_str(), key.c_str(), PROFILE_VALUE_SIZE);
    if (platform::set_env(key.c_str(), value.c_str())) return 1;
    return fail("can't set environment variable \"%s\".\n", key.c_str());
}
