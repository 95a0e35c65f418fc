// TARVIK_REGENERATE=affected: which entries of the library list a run's
// changes can reach. An entry is affected when it changed, or when its
// source names an affected entry as a word, again and again until nothing
// is added. Plain functions over names and texts, so that they stand on
// their own; what reads the texts is the caller's.
//
// A word is a run of the characters of PowerScript's identifiers: ASCII
// letters and digits, '_', '$', '#', '%' and '-', and every byte beyond
// ASCII (a letter of UTF-8 or of the library's 8-bit text). Letters are
// compared without regard to ASCII case. Since '-' joins identifiers only
// when the compiler allows dashes in them, a word with a dash names both
// itself and each of its dash-separated parts: "w_main-1" names "w_main-1",
// "w_main" and "1", so that neither setting of the compiler sees fewer
// names than it does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An entry by name; a change to the application object reaches every entry
// (it declares the globals that others use without naming it).
struct NamedEntry {
    std::string name;
    bool application = false;
};

// The mentions between the entries of a list, gathered one source at a
// time so that no source needs to be kept.
struct MentionIndex {
    std::vector<NamedEntry> entries;  // the list's entries
    std::vector<NamedEntry> gone;     // changed entries that the list no longer holds
    std::unordered_map<std::string, std::size_t> names;  // folded name -> its id
    std::vector<std::size_t> name_of_entry;              // per entry, its name's id
    std::vector<std::vector<std::size_t>> named_by;      // per name id, entries naming it
    std::vector<std::size_t> unreadable;                 // entries whose source names everything
};

// The distinct words of `text`, folded, one blank between two: what
// note_source takes from the text, kept in less room.
std::string distinct_words(std::string_view text);

// An index over `entries`, knowing also the names of `gone` entries.
MentionIndex mention_index(std::vector<NamedEntry> entries, std::vector<NamedEntry> gone);

// The names that entry `entry`'s source holds, the text read once.
void note_source(MentionIndex& index, std::size_t entry, std::string_view text);

// An entry whose source cannot be read names every entry.
void note_unreadable_source(MentionIndex& index, std::size_t entry);

// The affected entries, as indexes in list order: the `changed` entries
// and what names them or the `gone` ones, then what names those, and so on;
// every entry when the application object is among the changed or gone.
// Nothing when nothing changed.
std::vector<std::size_t> affected_entries(const MentionIndex& index,
                                          const std::vector<std::size_t>& changed);
