#include "target/target_file.h"

#include <cstdio>

#include "base/text.h"
#include "platform/platform.h"
#include "source/list_text.h"

namespace {

using State = TargetScan::State;

bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

bool is_line_end(int c) { return c == '\r' || c == '\n'; }

void append_limited(std::string& token, char c) {
    if (token.size() < TARGET_TOKEN_LIMIT) token += c;
}

int keyword_id(const std::string& word) {
    if (word == "liblist") return KEYWORD_LIBLIST;
    if (word == "appname") return KEYWORD_APPNAME;
    if (word == "applib") return KEYWORD_APPLIB;
    return KEYWORD_NONE;
}

char unescaped(int c) {
    switch (c) {
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return static_cast<char>(c);
    }
}

// Hands the token to the handler as one value and starts the next. A value
// ends at a NUL byte, as every text handed on to the library does.
bool complete_value(TargetScan& scan) {
    // An empty token is handed over too: "a;" gives the value a for the ';' and then an empty
    // value for the closing quote.
    std::string value = scan.token;
    scan.token.clear();
    cut_at_nul(value);
    return scan.handler(scan.keyword, value, *scan.target_directory, scan.user_data) != 0;
}

void skip_line(TargetScan& scan, int c) {
    if (!is_line_end(c)) return;
    scan.keyword = KEYWORD_NONE;
    scan.state = State::IDLE;
}

// Line ends are passed over like anything else but the quote, so the value may open on a later
// line. The token still holds the keyword and is cleared for the value.
void before_value(TargetScan& scan, int c) {
    if (c != '"') return;
    scan.token.clear();
    scan.state = State::VALUE;
}

// A character that is not a letter ends the keyword and is looked at again
// in the state the keyword leads to, so a quote right behind it opens the value.
void keyword(TargetScan& scan, int c) {
    char lower = ascii_lower(static_cast<char>(c));
    if (is_lower_letter(lower)) {
        append_limited(scan.token, lower);
        return;
    }
    scan.keyword = keyword_id(scan.token);
    if (scan.keyword == KEYWORD_NONE) {
        scan.state = State::SKIP_LINE;
        // The character may itself be the line end; left unexamined here, the next line would be
        // skipped as well.
        skip_line(scan, c);
        return;
    }
    scan.state = State::BEFORE_VALUE;
    before_value(scan, c);
}

void idle(TargetScan& scan, int c) {
    if (!is_lower_letter(ascii_lower(static_cast<char>(c)))) return;
    scan.token.clear();
    scan.state = State::KEYWORD;
    keyword(scan, c);
}

// The character of the code escapes read just before, once something else follows.
bool spell_code_units(TargetScan& scan) {
    // The units wait until the run of escapes is over, because a character above U+FFFF takes two
    // of them, a surrogate pair, and has to be converted whole.
    if (scan.code_units.empty()) return true;
    std::string spelled;
    const bool spellable = append_escaped_units(scan.code_units, scan.line, spelled, scan.error);
    scan.code_units.clear();
    for (char c : spelled) append_limited(scan.token, c);
    return spellable;
}

bool value(TargetScan& scan, int c) {
    if (c != '\\' && !spell_code_units(scan)) return false;
    switch (c) {
        case ';': return complete_value(scan);
        case '"': scan.state = State::SKIP_LINE; return complete_value(scan);
        case '\\': scan.state = State::ESCAPE; return true;
        default: append_limited(scan.token, static_cast<char>(c)); return true;
    }
}

void escape(TargetScan& scan, int c) {
    scan.state = State::VALUE;
    if (c == 'u') {
        scan.code_digits.clear();
        scan.state = State::CODE_ESCAPE;
        return;
    }
    append_limited(scan.token, unescaped(c));
}

// A 'u' without four hexadecimal digits behind it stands for itself, as
// every other escaped character does, and the digits read so far follow it.
bool code_escape(TargetScan& scan, int c) {
    if (is_hex_digit(static_cast<char>(c))) {
        scan.code_digits += static_cast<char>(c);
        if (scan.code_digits.size() < ESCAPE_CODE_DIGITS) return true;
        scan.code_units += escaped_unit(scan.code_digits);
        scan.state = State::VALUE;
        return true;
    }
    scan.state = State::VALUE;
    if (!spell_code_units(scan)) return false;
    append_limited(scan.token, 'u');
    for (char digit : scan.code_digits) append_limited(scan.token, digit);
    return value(scan, c);
}

bool scan_in_state(TargetScan& scan, int c) {
    switch (scan.state) {
        case State::IDLE: idle(scan, c); return true;
        case State::KEYWORD: keyword(scan, c); return true;
        case State::BEFORE_VALUE: before_value(scan, c); return true;
        case State::VALUE: return value(scan, c);
        case State::ESCAPE:
            if (c != 'u' && !spell_code_units(scan)) return false;
            escape(scan, c);
            return true;
        case State::CODE_ESCAPE: return code_escape(scan, c);
        case State::SKIP_LINE: skip_line(scan, c); return true;
    }
    return true;
}

}  // namespace

bool scan_target_char(TargetScan& scan, int c) {
    const bool going_on = scan_in_state(scan, c);
    // Counted after the character is handled, so an escape refused at a line feed is reported on
    // the line it stands on.
    if (c == '\n') ++scan.line;
    return going_on;
}

int read_target_file(const std::string& path, bool wide_edition, ImportEncoding unmarked,
                     TargetHandler handler, void* user_data) {
    platform::TextFile file;
    if (!open_list_file(file, path.c_str(), wide_edition, unmarked, "can't find target file", "."))
        return 0;
    std::string target_directory = path;
    directory_of(target_directory);
    TargetScan scan;
    scan.handler = handler;
    scan.target_directory = &target_directory;
    scan.user_data = user_data;
    for (int c = platform::text_getc(file); c != EOF; c = platform::text_getc(file)) {
        if (scan_target_char(scan, c)) continue;
        // A handler that stops the reading leaves no fault in the scan, so nothing is reported for
        // it here.
        if (scan.error.fault != WideTextFault::NONE)
            report_wide_text_error(path.c_str(), scan.error);
        return 0;
    }
    return 1;
}

void directory_of(std::string& path) {
    std::size_t separator = last_path_separator(path);
    if (separator == std::string::npos || separator == 0)
        path.assign(1, '.');  // the current directory
    else
        path.resize(separator);
}

void strip_trailing_separator(std::string& path) {
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
}
