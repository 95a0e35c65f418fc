/*
 * Works on script text and paths by their bytes alone, without asking the file system or the
 * locale. Case is folded for ASCII letters only, and the comparisons build on that one rule. Path
 * helpers take both slashes as separators; fold_dot_parts splits a path into parts, drops what
 * ".." cancels and joins the rest again.
 */
#include "base/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

static bool in_set(char c, const char* set) {
    // strchr also finds the string's closing NUL, so without the first test a NUL byte would
    // belong to every set.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

void trim_chars(std::string& text, const char* set) {
    std::size_t end = text.size();
    while (end > 0 && in_set(text[end - 1], set)) --end;
    // Stops at `end`, so a text made up wholly of characters from the set comes out empty.
    std::size_t start = 0;
    while (start < end && in_set(text[start], set)) ++start;
    text = text.substr(start, end - start);
}

void cut_trailing_blanks(std::string& text) {
    std::size_t end = text.size();
    while (end > 0) {
        // Where char is signed, a byte above 127 would be negative and be cut as a blank; the cast
        // prevents that.
        unsigned char c = static_cast<unsigned char>(text[end - 1]);
        if (c > 32) break;
        --end;
    }
    text.resize(end);
}

void cut_at_nul(std::string& text) {
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
}

std::size_t last_path_separator(std::string_view path) {
    return path.find_last_of("\\/");
}

std::size_t path_name_start(std::string_view path) {
    std::size_t separator = last_path_separator(path);
    return separator == std::string_view::npos ? 0 : separator + 1;
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = ascii_lower(c);
    return lowered;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

bool ends_with_ignoring_case(const std::string& text, const char* suffix) {
    std::size_t length = std::strlen(suffix);
    // Keeps the subtraction below from wrapping round when the suffix is the longer one.
    if (text.size() < length) return false;
    return equal_ignoring_case(std::string_view(text).substr(text.size() - length), suffix);
}

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Empty parts are dropped, so "a//b" gives a and b. The parts are views into `path` and are valid
// only as long as its characters are.
std::vector<std::string_view> path_parts(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one past the last character, so the end of the path closes the last part as a separator
    // would.
    for (std::size_t at = 0; at <= path.size(); ++at) {
        if (at < path.size() && !is_separator(path[at])) continue;
        if (at > start) parts.push_back(path.substr(start, at - start));
        start = at + 1;
    }
    return parts;
}

bool is_drive(std::string_view part) { return part.size() == 2 && part[1] == ':'; }

}  // namespace

std::string fold_dot_parts(std::string_view path) {
    const std::vector<std::string_view> parts = path_parts(path);
    // Without a ".." nothing is touched: "a/./b" keeps its dot and its slashes.
    if (std::find(parts.begin(), parts.end(), "..") == parts.end()) return std::string(path);
    std::size_t leading = 0;
    while (leading < path.size() && is_separator(path[leading])) ++leading;
    // Works as a stack: "a/b/../c" keeps a and b, loses b to the "..", takes c and gives "a\c".
    std::vector<std::string_view> kept;
    for (std::string_view part : parts) {
        if (part == ".") continue;
        if (part != "..") {
            kept.push_back(part);
        } else if (!kept.empty() && kept.back() != "..") {
            if (!is_drive(kept.back())) kept.pop_back();  // nothing above a drive's root
        } else if (leading == 0) {
            // A ".." kept here is not taken away by the next one, so "../../x" keeps both. Behind
            // a leading separator it is dropped instead.
            kept.push_back(part);  // above a relative path's start
        }
    }
    // Leading separators stay as written, while the joints become backslashes: "//s/a/../b" gives
    // "//s\b".
    std::string folded(path.substr(0, leading));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) folded += '\\';
        folded += kept[i];
    }
    // "a/.." leaves no part at all and becomes ".", whereas "/a/.." still has its leading slash.
    return folded.empty() ? "." : folded;
}

bool is_absolute_path(std::string_view path) {
    if (!path.empty() && is_separator(path[0])) return true;
    // A drive needs its separator to count: "C:" is too short, and "C:x" fails the last test
    // below.
    if (path.size() < 3) return false;
    const char drive = ascii_lower(path[0]);
    return drive >= 'a' && drive <= 'z' && path[1] == ':' && is_separator(path[2]);
}

bool names_dynamic_library(const std::string& path) {
    return ends_with_ignoring_case(path, ".pbd") || ends_with_ignoring_case(path, ".dll");
}
