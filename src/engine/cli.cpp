#include "engine/cli.h"

#include <cstring>
#include <string>

#include "engine/check.h"
#include "engine/messages.h"
#include "engine/report.h"
#include "engine/script.h"
#include "platform/platform.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;

// Handles the text behind -D ("NAME=VALUE"); 1 when the variable was set.
int define_variable(const char* text) {
    const char* equals = std::strchr(text, '=');
    if (!equals) {
        print_msg("the symbol = is required for key -D%s\n", text);
        return 0;
    }
    std::string name(text, static_cast<std::size_t>(equals - text));
    if (platform::set_env(name.c_str(), equals + 1)) return 1;
    print_msg("can't set variable: %s\n", text);
    return 0;
}

void print_usage() {
    print_msg("version %s.%s built on %s ", VERSION, BUILD, BUILD_DATE);
    print_msg("(ANSI)\n");
    print_msg("TARVIK: allows you to execute batch scripts \n\tto process PowerBuilder libraries\n\n");
    print_msg("usage: tarvik [options] <script.tvk>\n");
    print_msg("\twhere options:\n");
    print_msg("\t-D<key>=<value>          Set environment variable (repeatable)\n");
    print_msg("\t-w                       Wait for user action at the end of the script\n");
}

void print_version() {
    print_msg("version=%s.%s\n", VERSION, BUILD);
    print_msg("type=ANSI\n");
}

int usage_error() {
    print_usage();
    flush_output();
    return EXIT_FAILED;
}

}  // namespace

int run_command_line(int argc, char** argv) {
    const char* script = nullptr;
    bool check_only = false;
    if (argc < 2) return usage_error();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--check") == 0) {
            check_only = true;
            continue;
        }
        if (ReportOption report = take_report_option(argc, argv, i);
            report != ReportOption::NOT_THIS) {
            if (report == ReportOption::TAKEN) continue;
            flush_output();
            return EXIT_FAILED;
        }
        if (arg[0] != '-') {
            if (script) return usage_error();
            script = arg;
            continue;
        }
        switch (arg[1]) {
            case 'D':
                if (!define_variable(arg + 2)) {
                    flush_output();
                    return EXIT_FAILED;
                }
                break;
            case 'v':
                print_version();
                flush_output();
                return EXIT_OK;
            case 'w':
                wait_at_end = true;
                break;
            default:
                return usage_error();
        }
    }
    if (!script) return usage_error();
    if (check_only && report_wanted()) {
        // A check runs nothing, so there is no run to report on.
        print_msg("--report cannot be used with --check\n");
        flush_output();
        return EXIT_FAILED;
    }
    if (check_only) return check_script(script);
    platform::install_interrupt_handlers();
    return run_script(script);
}
