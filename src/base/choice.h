// The TARVIK_* variables that change what commands do. Each has one record
// here (its name, the words it takes, its default, what --help says of it),
// which both the commands' refusal of a wrong value and --help read.
//
// A command reads them all once, when it starts, into the run record's
// Settings (base/run.h): -D, the environment and "profile string" all
// reach the next command, and nothing changes under a command while it
// runs. A command refuses only the variables it uses, where it uses them.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

// One per variable, in the order --help lists them.
enum class Setting {
    ORCA_TEXT,
    EXPORT_ENCODING,
    EXPORT_DIRECTORY,
    IMPORT_MODE,
    IMPORT_LINE_ENDS,
    IMPORT_ENCODING,
    ORDER,
    REGENERATEALL,
    REGENERATE,
};
inline constexpr std::size_t SETTING_COUNT = 9;

struct VariableRecord {
    Setting setting;
    const char* name;
    // The words it takes; the modules that read it keep their enums in this
    // order. An unset or empty variable counts as the first.
    std::span<const char* const> words;
    bool any_case;              // its words are taken in any letter case
    const char* default_value;  // what an unset or empty variable means, as --help says it
    const char* meaning;
};

inline constexpr const char* ORCA_TEXT_WORDS[] = {"ansi", "utf16"};
inline constexpr const char* EXPORT_ENCODING_WORDS[] = {"utf16", "utf8", "hexascii"};
inline constexpr const char* EXPORT_DIRECTORY_WORDS[] = {"existing", "make"};
inline constexpr const char* IMPORT_MODE_WORDS[] = {"all", "changed", "sync"};
inline constexpr const char* IMPORT_LINE_ENDS_WORDS[] = {"crlf", "any"};
inline constexpr const char* IMPORT_ENCODING_WORDS[] = {"system", "utf8"};
inline constexpr const char* ORDER_WORDS[] = {"listed", "ancestry"};
inline constexpr const char* REGENERATEALL_WORDS[] = {"lenient", "strict"};
inline constexpr const char* REGENERATE_WORDS[] = {"all", "affected"};

inline constexpr VariableRecord VARIABLES[] = {
    {Setting::ORCA_TEXT, "TARVIK_ORCA_TEXT", ORCA_TEXT_WORDS, false,
     "as the library's exports show", "How texts cross to the ORCA library"},
    {Setting::EXPORT_ENCODING, "TARVIK_EXPORT_ENCODING", EXPORT_ENCODING_WORDS, true, "utf16",
     "Encoding of the files export writes from a wide ORCA library"},
    {Setting::EXPORT_DIRECTORY, "TARVIK_EXPORT_DIRECTORY", EXPORT_DIRECTORY_WORDS, false,
     "existing", "Whether export makes a missing destination directory, with its parents"},
    {Setting::IMPORT_MODE, "TARVIK_IMPORT", IMPORT_MODE_WORDS, false, "all",
     "Which files the imports compile: all, or those that differ from the library's; "
     "sync also deletes from each library what its PBG file no longer lists"},
    {Setting::IMPORT_LINE_ENDS, "TARVIK_IMPORT_LINE_ENDS", IMPORT_LINE_ENDS_WORDS, false, "crlf",
     "Whether export files' lines may end in LF alone, read as if they ended in CR LF"},
    {Setting::IMPORT_ENCODING, "TARVIK_IMPORT_ENCODING", IMPORT_ENCODING_WORDS, false, "system",
     "How imports read export, PBG and target files without a byte-order mark: "
     "as the system's 8-bit text, or as UTF-8"},
    {Setting::ORDER, "TARVIK_ORDER", ORDER_WORDS, false, "listed",
     "Order of imports and regenerateall: as listed, or each object after its ancestor"},
    {Setting::REGENERATEALL, "TARVIK_REGENERATEALL", REGENERATEALL_WORDS, false, "lenient",
     "Whether regenerateall fails, naming them, when entries never compile"},
    {Setting::REGENERATE, "TARVIK_REGENERATE", REGENERATE_WORDS, false, "all",
     "What regenerateall regenerates: every entry, or what this run's imports changed "
     "and what names it"},
};

constexpr bool records_follow_settings() {
    if (std::size(VARIABLES) != SETTING_COUNT) return false;
    for (std::size_t row = 0; row < SETTING_COUNT; ++row)
        if (static_cast<std::size_t>(VARIABLES[row].setting) != row) return false;
    return true;
}
static_assert(records_follow_settings(), "VARIABLES must hold one row per Setting, in its order");

constexpr const VariableRecord& variable_record(Setting setting) {
    return VARIABLES[static_cast<std::size_t>(setting)];
}

// A variable as a command found it when it started.
struct SettingValue {
    std::string value;  // what it held; empty when unset
    int chosen = 0;     // the index of its word; 0 when unset or empty, -1 for none of them
};

struct Settings {
    std::array<SettingValue, SETTING_COUNT> values;

    const SettingValue& operator[](Setting setting) const {
        return values[static_cast<std::size_t>(setting)];
    }
};

// The index of `value` among the words of `record`, or -1 when it is none of them.
int word_index(const VariableRecord& record, std::string_view value);

// Every variable as the environment holds it now.
Settings read_settings();

// The index of the word `setting` held: 0 when it was unset or empty, -1
// when it held none of its words.
inline int setting_choice(const Settings& settings, Setting setting) {
    return settings[setting].chosen;
}

// True when `setting` held one of its words, or nothing; otherwise says so,
// as 'TARVIK_X must be "a", "b" or "c", not "d"', and gives false.
bool setting_accepted(const Settings& settings, Setting setting);
