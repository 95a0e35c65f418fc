/*
 * Takes a snapshot of the environment and judges it later. read_settings stores for each record
 * the raw text and the index of its word; an unknown word is only marked -1 there, and
 * setting_accepted reports it when asked, quoting the kept text.
 */
#include "base/choice.h"

#include "base/messages.h"
#include "base/text.h"
#include "platform/platform.h"

namespace {

bool same_word(const VariableRecord& record, std::string_view value, const char* word) {
    return record.any_case ? equal_ignoring_case(value, word) : value == word;
}

SettingValue read_setting(const VariableRecord& record) {
    SettingValue read;
    if (!platform::get_env(record.name, read.value) || read.value.empty()) {
        // An empty value counts as unset: `chosen` keeps its initial 0, where a look-up of the
        // empty text would give -1.
        read.value.clear();
        return read;
    }
    read.chosen = word_index(record, read.value);
    return read;
}

// "a" or "b"; "a", "b" or "c".
std::string listed_words(std::span<const char* const> values) {
    std::string words;
    for (std::size_t index = 0; index < values.size(); ++index) {
        // With three words, index 1 gets the comma and index 2, the last, gets " or ".
        if (index > 0) words += index + 1 == values.size() ? " or " : ", ";
        words += '"';
        words += values[index];
        words += '"';
    }
    return words;
}

}  // namespace

int word_index(const VariableRecord& record, std::string_view value) {
    for (std::size_t index = 0; index < record.words.size(); ++index)
        if (same_word(record, value, record.words[index])) return static_cast<int>(index);
    return -1;
}

Settings read_settings() {
    Settings settings;
    for (const VariableRecord& record : VARIABLES)
        settings.values[static_cast<std::size_t>(record.setting)] = read_setting(record);
    return settings;
}

bool setting_accepted(const Settings& settings, Setting setting) {
    const SettingValue& read = settings[setting];
    if (read.chosen >= 0) return true;
    const VariableRecord& record = variable_record(setting);
    return fail("%s must be %s, not \"%s\"\n", record.name, listed_words(record.words).c_str(),
                read.value.c_str());
}
