/*
 * Reads the arguments from left to right, acts on each as it is met, and then hands the one script
 * name to check_script or run_script. Since options take effect at once, their order matters: a -D
 * has changed the environment even if a later argument is refused, and -v or --help ends the
 * program before anything behind it is looked at. The early exits flush the output before they
 * give their code.
 */
#include "engine/cli.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "base/choice.h"
#include "base/messages.h"
#include "engine/check.h"
#include "engine/report.h"
#include "engine/script.h"
#include "platform/platform.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;

// Handles the text behind -D ("NAME=VALUE"); 1 when the variable was set.
int define_variable(const char* text) {
    // The first = ends the name, so "A=b=c" sets A to "b=c".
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

// The options, in the order --help lists them; the usage text shows the
// first ones only, as it always has.
struct OptionHelp {
    const char* option;
    const char* meaning;
};

constexpr OptionHelp OPTIONS[] = {
    {"-D<key>=<value>", "Set environment variable (repeatable)"},
    {"-w", "Wait for user action at the end of the script"},
    {"-v", "Print the version and stop"},
    {"--check", "Check the script without running it: no library loaded, nothing run or made"},
    {"--report FILE", "Write a JUnit XML report of the run to FILE (also --report=FILE)"},
    {"--help", "Print this text and stop"},
};
// Counts from the top of OPTIONS, so the rows for -D and -w have to stay first. print_help starts
// its own loop at this index, after print_usage has printed the rows before it.
constexpr std::size_t OPTIONS_IN_USAGE = 2;

void print_option(const OptionHelp& option) {
    print_msg("\t%-25s%s\n", option.option, option.meaning);
}

void print_usage() {
    print_msg("version %s.%s built on %s ", VERSION, BUILD, BUILD_DATE);
    print_msg("(ANSI)\n");
    print_msg("TARVIK: allows you to execute batch scripts \n\tto process PowerBuilder libraries\n\n");
    print_msg("usage: tarvik [options] <script.tvk>\n");
    print_msg("\twhere options:\n");
    for (std::size_t i = 0; i < OPTIONS_IN_USAGE; ++i) print_option(OPTIONS[i]);
}

// "a|b|c"
std::string joined_words(const VariableRecord& variable) {
    std::string words;
    for (const char* word : variable.words) {
        if (!words.empty()) words += '|';
        words += word;
    }
    return words;
}

void print_help() {
    print_usage();
    for (std::size_t i = OPTIONS_IN_USAGE; i < std::size(OPTIONS); ++i) print_option(OPTIONS[i]);
    print_msg("\n\tvariables (set in the environment or with -D<key>=<value>):\n");
    for (const VariableRecord& variable : VARIABLES) {
        print_msg("\t%s=%s\n", variable.name, joined_words(variable).c_str());
        // The empty text padded to 25 columns puts the meaning below those of the options, which
        // print_option pads to the same width.
        print_msg("\t%-25s%s (default: %s)\n", "", variable.meaning, variable.default_value);
    }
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
    std::optional<std::string> report_path;
    if (argc < 2) return usage_error();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--check") == 0) {
            check_only = true;
            continue;
        }
        // Like -v: it answers at once, whatever follows.
        if (std::strcmp(arg, "--help") == 0) {
            print_help();
            flush_output();
            return EXIT_OK;
        }
        // Has to come before the switch, which looks at one character only: the second dash of
        // "--report" would end there in the usage error. An answer other than NOT_THIS and TAKEN
        // ends the program as failed.
        if (ReportOption report = take_report_option(argc, argv, i, report_path);
            report != ReportOption::NOT_THIS) {
            if (report == ReportOption::TAKEN) continue;
            flush_output();
            return EXIT_FAILED;
        }
        if (arg[0] != '-') {
            // A second script name is refused; it does not replace the first.
            if (script) return usage_error();
            script = arg;
            continue;
        }
        // The one character behind the dash decides, so "-version" works as -v, and a lone "-"
        // gets the usage text. For -D the rest of the same argument is the definition: "-DA=1"
        // hands over "A=1".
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
    // Tested after the loop because the two options may come in either order.
    if (check_only && report_path) {
        // A check runs nothing, so there is no run to report on.
        print_msg("--report cannot be used with --check\n");
        flush_output();
        return EXIT_FAILED;
    }
    if (check_only) return check_script(script);
    // Reached only for a real run, as --check has returned by now.
    platform::install_interrupt_handlers();
    return run_script(script, report_path);
}
