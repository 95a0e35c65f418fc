// The JUnit XML report of a run (--report FILE): one test suite for the
// script, one test case for each command line, with what each printed.
//
// What the report collects lives in the run record (ScriptRun::report,
// base/report_record.h). Every function here does nothing unless the option
// asked for a report, so a run without one prints and does exactly what it
// did before. The report is written whole at the end of the run, under a
// temporary name beside the target and then renamed into place
// (aside_file.h).
#pragma once

#include <optional>
#include <string>

#include "base/run.h"

// What the command line's hook made of argv[index].
enum class ReportOption {
    NOT_THIS,  // another option
    TAKEN,     // taken, with its value (`index` moved past a separate one)
    REFUSED,   // said so on the log: the program ends with exit code 1
};

// Takes "--report FILE" or "--report=FILE" into `path`, which holds
// nothing until the option is given.
ReportOption take_report_option(int argc, char** argv, int& index,
                                std::optional<std::string>& path);

// Before the script runs, while the current directory is still the one the
// program started in: when `path` names a report, opens it aside and
// starts the record, in `run`, of the script named `script` on the command
// line. False, said on the log, when the file cannot be opened for writing:
// the script does not run.
bool report_begins(ScriptRun& run, const std::optional<std::string>& path, const char* script);

// The command line at the script's current position (`text` as it runs,
// without blanks around it) begins; what is printed from now on is its own.
void report_line_begins(ScriptRun& run, const std::string& text);
// It ended, having succeeded or not.
void report_line_ends(ScriptRun& run, bool succeeded);
// A command line after the one that stopped the run; it does not run.
void report_unreached_line(ScriptRun& run, int line_number, const std::string& text);

// The report of an interrupt follows: it is the error of the line the
// log names (the run's current position). Afterwards, what is printed
// belongs to the run as a whole.
void report_interrupt_begins(ScriptRun& run);
void report_interrupt_ends(ScriptRun& run);

// Writes the report of the run that ended (successfully or not) at the
// run's position; false, said on the log, when the file could not be
// written whole, which fails the run. True when no report was asked for.
bool finish_report(ScriptRun& run, bool success);
