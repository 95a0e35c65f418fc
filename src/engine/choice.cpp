/*
 * Matches an environment variable against a short list of words and gives the word's index, with
 * accepted_choice adding a message to variable_choice's silent -1.
 */
#include "engine/choice.h"

#include "engine/messages.h"
#include "platform/platform.h"

int variable_choice(const char* variable, std::span<const char* const> values, std::string& value) {
    // Here 0 comes back although `value` does not hold the first word.
    if (!platform::get_env(variable, value) || value.empty()) return 0;
    for (std::size_t index = 0; index < values.size(); ++index)
        if (value == values[index]) return static_cast<int>(index);
    return -1;
}

namespace {

// "a" or "b"; "a", "b" or "c".
std::string listed_words(std::span<const char* const> values) {
    std::string words;
    for (std::size_t index = 0; index < values.size(); ++index) {
        // With three words, index 1 gets a comma and index 2 gets "or"; with two, index 1 is
        // already the last.
        if (index > 0) words += index + 1 == values.size() ? " or " : ", ";
        words += '"';
        words += values[index];
        words += '"';
    }
    return words;
}

}  // namespace

int accepted_choice(const char* variable, std::span<const char* const> values) {
    std::string value;
    const int chosen = variable_choice(variable, values, value);
    if (chosen < 0)
        fail("%s must be %s, not \"%s\"\n", variable, listed_words(values).c_str(), value.c_str());
    return chosen;
}
