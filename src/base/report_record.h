// What the JUnit report of a run (--report FILE) collects while the script
// runs: the run record (base/run.h) holds it when the option asked for a
// report, and the report's hooks (engine/report.h) fill it and write it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/aside_file.h"
#include "platform/platform.h"

enum class ReportOutcome { PASSED, FAILED, ERROR, SKIPPED };

// One command line of the script, as its test case shows it.
struct ReportLine {
    int line_number = 0;
    std::string text;
    ReportOutcome outcome = ReportOutcome::PASSED;
    double seconds = 0;
    std::string printed;  // the log's bytes while the line was running
};

inline constexpr std::size_t NO_REPORT_LINE = static_cast<std::size_t>(-1);

struct ReportRecord {
    std::string path;         // as the option gave it
    std::string script;       // as the command line named it
    std::string script_name;  // as the log's positions name it
    AsideFile file;
    platform::LocalTime started{};
    std::chrono::steady_clock::time_point run_start;
    std::chrono::steady_clock::time_point line_start;
    std::vector<ReportLine> lines;
    std::size_t current = NO_REPORT_LINE;  // the line whose output comes in; none: the run's
    std::string printed;                   // what the run printed outside its lines
};
