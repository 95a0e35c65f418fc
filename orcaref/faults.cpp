/*
 * Decides from two environment variables whether an export call is to fail without running. A call
 * whose export is named in the list first gets its number from a counter shared by the whole
 * process; the items are then tried from left to right against that name and number, and the first
 * match becomes the Outcome.
 */
#include "faults.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "generation.h"

namespace orcaref {
namespace {

struct CallCounts {
    std::mutex lock;
    std::map<std::string, long, std::less<>> calls;
};

// Calls are numbered from 1, separately for each export. The lock covers lookup and increment
// together, so two threads never get the same number for one export.
long count_call(std::string_view export_name) {
    static CallCounts counts;
    const std::lock_guard<std::mutex> guard(counts.lock);
    auto [position, inserted] = counts.calls.try_emplace(std::string(export_name), 0);
    return ++position->second;
}

// The copy gives strtol the terminating zero that a view lacks. The whole text must be consumed:
// "12x" is refused, and so is an empty text, which strtol alone would read as 0.
bool parse_long(std::string_view text, long& value) {
    const std::string digits(text);
    char* end = nullptr;
    value = std::strtol(digits.c_str(), &end, 10);
    return !digits.empty() && *end == '\0';
}

// The code that one EXPORT=CODE[@CALL] item of the list asks of this call.
std::optional<long> requested_code(std::string_view item, std::string_view export_name,
                                   long call) {
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos || item.substr(0, equals) != export_name) {
        return std::nullopt;
    }
    const std::string_view request = item.substr(equals + 1);
    const std::size_t at = request.find('@');
    long code = 0;
    long only_call = 0;
    if (!parse_long(request.substr(0, at), code)) return std::nullopt;
    // With "5@2" only the second call gets code 5. A call number that does not parse makes the
    // item ask for nothing, rather than apply to every call.
    if (at != std::string_view::npos &&
        (!parse_long(request.substr(at + 1), only_call) || only_call != call)) {
        return std::nullopt;
    }
    return code;
}

}  // namespace

std::optional<Outcome> injected_failure(const char* export_name) {
    const char* list = std::getenv("ORCAREF_FAIL");
    if (list == nullptr || std::string_view(list).find(export_name) == std::string_view::npos) {
        return std::nullopt;
    }
    // Counted once, before the loop, so that all items for one export compare with the same
    // number. With "E=1@2,E=5" the first call of E gets 5, the second 1 and the third 5.
    const long call = count_call(export_name);
    for (std::string_view rest = list; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::optional<long> code = requested_code(item, export_name, call);
        if (!code) continue;
        // The variable is spelled as the system spells texts; kept texts
        // of the wide generation are UTF-8.
        const char* text = std::getenv("ORCAREF_FAIL_TEXT");
        return failure(static_cast<std::int32_t>(*code),
                       text != nullptr ? kept_spelling(text)
                                       : "injected failure " + std::to_string(*code) + " in " +
                                             export_name);
    }
    return std::nullopt;
}

}  // namespace orcaref
