/*
 * Collects what a script run prints, line by line, and turns it into a JUnit XML document at the
 * end. report_begins opens the output file and hooks keep_output into the console output; from
 * then on printed text goes to the line that the record's current index selects, or to the run as
 * a whole when none is selected. The line and interrupt functions move that index and set
 * outcomes. finish_report unhooks the copy, builds the XML and writes it.
 */
#include "engine/report.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "base/aside_file.h"
#include "base/messages.h"
#include "base/report_record.h"
#include "base/run.h"
#include "base/xml_text.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* OPTION = "--report";

// The target is found by index on each call, not through a kept pointer, so it stays right when
// `lines` grows.
void keep_output(std::string_view text, void* user_data) {
    ReportRecord& record = *static_cast<ReportRecord*>(user_data);
    std::string& into =
        record.current == NO_REPORT_LINE ? record.printed : record.lines[record.current].printed;
    into.append(text);
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- the document --------------------------------------------------------------

// The log is the system's 8-bit text: on Windows the ANSI code page, turned
// into UTF-8 here line by line; on Linux meant as UTF-8 already. A line that
// does not convert, or a Linux line that is not valid UTF-8, keeps its
// bytes, which the XML text then reads as UTF-8 where they are and as
// Latin-1 where not.
std::string log_as_utf8(std::string_view log) {
    std::string out;
    std::string converted;
    while (!log.empty()) {
        std::size_t end = log.find('\n');
        // The piece includes its line feed; a last line without one takes the rest, so "a\nb" is
        // converted as "a\n" and then "b".
        end = end == std::string_view::npos ? log.size() : end + 1;
        const std::string_view line = log.substr(0, end);
        log.remove_prefix(end);
        if (platform::system_to_utf8(line, converted))
            out += converted;
        else
            out += line;
    }
    return out;
}

// Only the value is converted and escaped; `name` goes in as it is and must already be a valid XML
// name.
void add_attribute(std::string& xml, const char* name, std::string_view value) {
    xml += ' ';
    xml += name;
    xml += "=\"";
    append_xml_text(xml, log_as_utf8(value), XmlPlace::ATTRIBUTE);
    xml += '"';
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// Local time without a zone offset, each field padded with zeros: month 3 is written 03.
std::string timestamp_text(const platform::LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04i-%02i-%02iT%02i:%02i:%02i", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// "line 12: import src\*.sr?, app.pbl"; the case of a script that could
// not be read, which has no line, only its text.
std::string case_name(const ReportLine& line) {
    if (line.line_number == 0 && !line.text.empty()) return line.text;
    std::string name = "line " + std::to_string(line.line_number);
    if (!line.text.empty()) name += ": " + line.text;
    return name;
}

// The line the log printed for a failure: the last one that names the
// failing line's position (earlier ones may be compile errors that did not
// fail), else the last one printed at all.
std::string failure_line(const ReportRecord& record, const ReportLine& line) {
    const std::string position =
        record.script_name + " (" + std::to_string(line.line_number) + ") : ";
    std::string_view printed = line.printed;
    std::string_view last_positioned;
    std::string_view last_printed;
    while (!printed.empty()) {
        const std::size_t end = printed.find('\n');
        const std::string_view one = printed.substr(0, end);
        printed.remove_prefix(end == std::string_view::npos ? printed.size() : end + 1);
        if (one.substr(0, position.size()) == position) last_positioned = one;
        if (!one.empty()) last_printed = one;
    }
    if (!last_positioned.empty()) return std::string(last_positioned);
    if (!last_printed.empty()) return std::string(last_printed);
    return case_name(line) + " failed";
}

void add_element_text(std::string& xml, const char* indent, const char* element,
                      std::string_view text) {
    xml += indent;
    xml += '<';
    xml += element;
    xml += '>';
    append_xml_text(xml, log_as_utf8(text), XmlPlace::TEXT);
    xml += "</";
    xml += element;
    xml += ">\n";
}

std::string not_reached_message(const ReportRecord& record) {
    for (const ReportLine& line : record.lines) {
        if (line.outcome == ReportOutcome::FAILED || line.outcome == ReportOutcome::ERROR)
            return "not run: line " + std::to_string(line.line_number) + " stopped the run";
    }
    return "not run";
}

// The outcome picks the child element: skipped, failure or error, and none for a passed case. What
// a failing line printed appears twice, as the text of that element and again in system-out.
void add_case(std::string& xml, const ReportRecord& record, const ReportLine& line,
              const std::string& skip_message) {
    xml += "    <testcase";
    add_attribute(xml, "name", case_name(line));
    add_attribute(xml, "classname", record.script);
    add_attribute(xml, "time", seconds_text(line.seconds));
    xml += ">\n";
    if (line.outcome == ReportOutcome::SKIPPED) {
        xml += "      <skipped";
        add_attribute(xml, "message", skip_message);
        xml += "/>\n";
    } else if (line.outcome != ReportOutcome::PASSED) {
        const char* element = line.outcome == ReportOutcome::FAILED ? "failure" : "error";
        xml += "      <";
        xml += element;
        add_attribute(xml, "message", failure_line(record, line));
        xml += '>';
        append_xml_text(xml, log_as_utf8(line.printed), XmlPlace::TEXT);
        xml += "</";
        xml += element;
        xml += ">\n";
    }
    if (!line.printed.empty()) add_element_text(xml, "      ", "system-out", line.printed);
    xml += "    </testcase>\n";
}

int count_of(const ReportRecord& record, ReportOutcome outcome) {
    int count = 0;
    for (const ReportLine& line : record.lines) count += line.outcome == outcome ? 1 : 0;
    return count;
}

// The root and the suite both get these, with the same `seconds`, so they agree. `tests` includes
// skipped lines: of 10 command lines with the third failing, tests is 10, failures 1 and the
// suite's skipped 7.
void add_totals(std::string& xml, const ReportRecord& record, double seconds) {
    add_attribute(xml, "name", record.script);
    add_attribute(xml, "tests", std::to_string(record.lines.size()));
    add_attribute(xml, "failures", std::to_string(count_of(record, ReportOutcome::FAILED)));
    add_attribute(xml, "errors", std::to_string(count_of(record, ReportOutcome::ERROR)));
    add_attribute(xml, "time", seconds_text(seconds));
}

// The strictest reader (a JUnit schema that Jenkins validates against)
// allows the count of skipped cases on the suite alone, not on the root.
std::string report_document(const ReportRecord& record) {
    // Includes the session's end, as finish_script closes the session before it asks for the
    // report.
    const double seconds = seconds_since(record.run_start);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites";
    add_totals(xml, record, seconds);
    xml += ">\n  <testsuite";
    add_totals(xml, record, seconds);
    add_attribute(xml, "skipped", std::to_string(count_of(record, ReportOutcome::SKIPPED)));
    add_attribute(xml, "timestamp", timestamp_text(record.started));
    xml += ">\n";
    const std::string skip_message = not_reached_message(record);
    for (const ReportLine& line : record.lines) add_case(xml, record, line, skip_message);
    if (!record.printed.empty()) add_element_text(xml, "    ", "system-out", record.printed);
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

// A run that failed before any line could (the script cannot be read) gets
// one case for the script, with what the log said of it.
void add_script_error(ReportRecord& record, bool success) {
    // A failed or interrupted line already accounts for the failure; another case would count the
    // same cause twice.
    if (success || count_of(record, ReportOutcome::FAILED) != 0 ||
        count_of(record, ReportOutcome::ERROR) != 0)
        return;
    ReportLine script;
    script.text = "the script " + record.script;
    script.outcome = ReportOutcome::ERROR;
    // Copied and not moved, as the suite's own system-out still needs record.printed.
    script.printed = record.printed;
    record.lines.push_back(std::move(script));
}

bool write_document(ReportRecord& record, const std::string& xml) {
    // A short count, as on a full disk, makes `written` false; finish_aside is called in both
    // cases and gives the final result.
    const bool written = std::fwrite(xml.data(), 1, xml.size(), record.file.stream) == xml.size();
    return finish_aside(record.file, written);
}

}  // namespace

// "--report=out.xml" takes the text behind the equals sign, "--report out.xml" the next argument,
// and "--reporter" is NOT_THIS although it starts the same way.
ReportOption take_report_option(int argc, char** argv, int& index,
                                std::optional<std::string>& path) {
    const char* arg = argv[index];
    const std::size_t length = std::strlen(OPTION);
    if (std::strncmp(arg, OPTION, length) != 0) return ReportOption::NOT_THIS;
    const char* value = nullptr;
    if (arg[length] == '=') {
        value = arg + length + 1;
    } else if (arg[length] != '\0') {
        return ReportOption::NOT_THIS;
    } else if (index + 1 < argc) {
        // The next argument is taken even when it starts with a dash. `index` moves with it, so
        // the caller does not read the file name as an option.
        value = argv[++index];
    }
    // "--report" as the last argument leaves `value` null and "--report=" leaves it empty; both
    // are refused.
    if (value == nullptr || *value == '\0') {
        print_msg("option %s needs a file name: %s FILE\n", OPTION, OPTION);
        return ReportOption::REFUSED;
    }
    if (path) {
        print_msg("option %s is given more than once\n", OPTION);
        return ReportOption::REFUSED;
    }
    path = value;
    return ReportOption::TAKEN;
}

bool report_begins(ScriptRun& run, const std::optional<std::string>& path, const char* script) {
    if (!path) return true;
    ReportRecord& record = run.report.emplace();
    record.path = *path;
    // The path is made absolute now, since run_script changes to the script's directory afterwards
    // and a relative name would then mean another place.
    if (!open_aside(record.file, platform::full_path(record.path.c_str()))) {
        print_system_error();
        print_msg("can't open report file \"%s\"\n", record.path.c_str());
        return false;
    }
    record.script = script;
    record.started = platform::local_time();
    record.run_start = Clock::now();
    // Hooked last, so the messages about a file that cannot be opened are not recorded. The hook
    // keeps the record's address: `run` must not be moved, nor its report replaced, until
    // finish_report takes the hook away.
    copy_output_to(keep_output, &record);
    return true;
}

void report_line_begins(ScriptRun& run, const std::string& text) {
    if (!run.report) return;
    ReportLine line;
    line.line_number = run.position.line_number;
    line.text = text;
    run.report->lines.push_back(std::move(line));
    run.report->current = run.report->lines.size() - 1;
    // Started last, so that the record keeping above does not count as the line's time.
    run.report->line_start = Clock::now();
}

// Whatever belongs to the line must be printed before this call, because it clears `current` and
// later output goes to the run as a whole. Success leaves the outcome as it was.
void report_line_ends(ScriptRun& run, bool succeeded) {
    if (!run.report || run.report->current == NO_REPORT_LINE) return;
    ReportLine& line = run.report->lines[run.report->current];
    line.seconds = seconds_since(run.report->line_start);
    if (!succeeded) line.outcome = ReportOutcome::FAILED;
    run.report->current = NO_REPORT_LINE;
}

// `current` is left alone, so output that follows does not land on a skipped line.
void report_unreached_line(ScriptRun& run, int line_number, const std::string& text) {
    if (!run.report) return;
    ReportLine line;
    line.line_number = line_number;
    line.text = text;
    line.outcome = ReportOutcome::SKIPPED;
    run.report->lines.push_back(std::move(line));
}

void report_interrupt_begins(ScriptRun& run) {
    if (!run.report) return;
    ReportRecord& record = *run.report;
    // The line the log names: the one whose walk the interrupt cut short, the
    // one not begun because of it, or where the script ended.
    std::size_t named = NO_REPORT_LINE;
    for (std::size_t i = 0; i < record.lines.size(); ++i) {
        if (record.lines[i].line_number == run.position.line_number) named = i;
    }
    if (named == NO_REPORT_LINE) {
        ReportLine line;
        line.line_number = run.position.line_number;
        record.lines.push_back(std::move(line));
        named = record.lines.size() - 1;
    }
    // Replaces the FAILED that report_line_ends gave a line cut short, so the line is counted
    // once, as an error.
    record.lines[named].outcome = ReportOutcome::ERROR;
    record.current = named;
}

void report_interrupt_ends(ScriptRun& run) {
    if (run.report) run.report->current = NO_REPORT_LINE;
}

bool finish_report(ScriptRun& run, bool success) {
    // With no open file there is nothing to write, and report_begins has already told the log why.
    if (!run.report || run.report->file.stream == nullptr) return true;
    ReportRecord& record = *run.report;
    record.script_name = run.position.script_name;
    // Unhooked before the document is built, so neither the message of a failed write nor the
    // closing OK or FAIL enters the record.
    copy_output_to(nullptr, nullptr);
    // Has to come before report_document, whose totals count the case it may add.
    add_script_error(record, success);
    if (write_document(record, report_document(record))) return true;
    print_msg("can't write report file \"%s\"\n", record.path.c_str());
    return false;
}
