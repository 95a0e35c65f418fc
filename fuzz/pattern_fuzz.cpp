// The file-name matcher of the POSIX file search against a plain recursive
// reading of the same rules: '?' is any one character, '*' any run, letters
// match without regard to case, and a pattern whose rest is ".*" (with any
// further stars) also matches at the end of a name. The matcher under test
// backtracks to the last star only; the reference tries every split.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/platform-posix-detail.h"

namespace {

// Long enough for every shape of pattern, short enough for the reference.
constexpr std::size_t MAX_TEXT = 48;

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ".*" followed by nothing but stars.
bool dot_star_tail(const std::string& pattern, std::size_t from) {
    return pattern.compare(from, 2, ".*") == 0 &&
           pattern.find_first_not_of('*', from + 1) == std::string::npos;
}

struct Reference {
    const std::string& pattern;
    const std::string& name;
    std::vector<signed char> memo;  // -1 unknown, else the answer for (p, n)

    bool at(std::size_t p, std::size_t n) {
        signed char& known = memo[p * (name.size() + 1) + n];
        if (known < 0) known = decide(p, n) ? 1 : 0;
        return known == 1;
    }

    bool decide(std::size_t p, std::size_t n) {
        if (p == pattern.size()) return n == name.size();
        if (pattern[p] == '*') return at(p + 1, n) || (n < name.size() && at(p, n + 1));
        if (n == name.size()) return dot_star_tail(pattern, p);
        if (pattern[p] == '?' || folded(pattern[p]) == folded(name[n])) return at(p + 1, n + 1);
        return false;
    }
};

bool reference_match(const std::string& pattern, const std::string& name) {
    Reference reference{pattern, name,
                        std::vector<signed char>((pattern.size() + 1) * (name.size() + 1), -1)};
    return reference.at(0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::bytes_of(data, size);
    const std::string pattern(fuzz::take_until(rest, '\0'));
    const std::string name(fuzz::take_until(rest, '\0'));
    if (pattern.size() > MAX_TEXT || name.size() > MAX_TEXT) return 0;

    fuzz::require(platform::detail::wildcard_match(pattern.c_str(), name.c_str()) ==
                  reference_match(pattern, name));
    return 0;
}
