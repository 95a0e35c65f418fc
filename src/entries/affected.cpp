#include "entries/affected.h"

#include <array>
#include <deque>
#include <unordered_set>

#include "base/text.h"

namespace {

// The scan goes over every byte of every source a run reads, so whether a
// byte belongs to a word is looked up rather than worked out.
constexpr std::array<bool, 256> WORD_BYTES = [] {
    std::array<bool, 256> bytes{};
    for (int byte = 0; byte < 256; ++byte)
        bytes[byte] = byte >= 0x80 || (byte >= 'a' && byte <= 'z') ||
                      (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_' ||
                      byte == '$' || byte == '#' || byte == '%' || byte == '-';
    return bytes;
}();

bool is_word_character(char c) { return WORD_BYTES[static_cast<unsigned char>(c)]; }

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t name_id(MentionIndex& index, const std::string& name) {
    std::string key;
    key.reserve(name.size());
    for (char c : name) key.push_back(folded(c));
    auto [place, fresh] = index.names.emplace(std::move(key), index.named_by.size());
    if (fresh) index.named_by.emplace_back();
    return place->second;
}

// Notes that `entry` names the word, once however often it does.
void note_word(MentionIndex& index, std::size_t entry, const std::string& word) {
    auto found = index.names.find(word);
    if (found == index.names.end()) return;
    std::vector<std::size_t>& naming = index.named_by[found->second];
    if (naming.empty() || naming.back() != entry) naming.push_back(entry);
}

// The word and, when it holds a dash, each of its dash-separated parts.
void note_word_and_parts(MentionIndex& index, std::size_t entry, const std::string& word,
                         std::string& part) {
    note_word(index, entry, word);
    if (word.find('-') == std::string::npos) return;
    std::size_t start = 0;
    while (start <= word.size()) {
        std::size_t end = word.find('-', start);
        if (end == std::string::npos) end = word.size();
        part.assign(word, start, end - start);
        if (!part.empty()) note_word(index, entry, part);
        start = end + 1;
    }
}

// Calls `take` with each word of `text`, as the text spells it.
template <typename Take>
void for_each_word(std::string_view text, Take take) {
    for (std::size_t at = 0; at < text.size();) {
        if (!is_word_character(text[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < text.size() && is_word_character(text[at])) ++at;
        take(text.substr(start, at - start));
    }
}

}  // namespace

MentionIndex mention_index(std::vector<NamedEntry> entries, std::vector<NamedEntry> gone) {
    MentionIndex index;
    index.entries = std::move(entries);
    index.gone = std::move(gone);
    index.name_of_entry.reserve(index.entries.size());
    for (const NamedEntry& entry : index.entries)
        index.name_of_entry.push_back(name_id(index, entry.name));
    for (const NamedEntry& entry : index.gone) name_id(index, entry.name);
    return index;
}

// The words are taken as views of one folded copy of the text, so that
// only a word not seen before costs more than a look-up.
std::string distinct_words(std::string_view text) {
    std::string folded_text(text);
    for (char& c : folded_text) c = folded(c);
    std::unordered_set<std::string_view> seen;
    std::string words;
    for_each_word(folded_text, [&](std::string_view word) {
        if (!seen.insert(word).second) return;
        if (!words.empty()) words.push_back(' ');
        words += word;
    });
    return words;
}

void note_source(MentionIndex& index, std::size_t entry, std::string_view text) {
    std::string word;
    std::string part;
    for_each_word(text, [&](std::string_view spelled) {
        word.assign(spelled);
        for (char& c : word) c = folded(c);
        note_word_and_parts(index, entry, word, part);
    });
}

void note_unreadable_source(MentionIndex& index, std::size_t entry) {
    index.unreadable.push_back(entry);
}

std::vector<std::size_t> affected_entries(const MentionIndex& index,
                                          const std::vector<std::size_t>& changed) {
    const std::size_t count = index.entries.size();
    bool everything = false;
    for (std::size_t entry : changed) everything = everything || index.entries[entry].application;
    for (const NamedEntry& entry : index.gone) everything = everything || entry.application;
    std::vector<bool> affected(count, everything);
    if (!everything && (!changed.empty() || !index.gone.empty())) {
        std::vector<bool> name_done(index.named_by.size(), false);
        std::deque<std::size_t> names;
        auto reach = [&](std::size_t entry) {
            if (affected[entry]) return;
            affected[entry] = true;
            const std::size_t name = index.name_of_entry[entry];
            if (!name_done[name]) {
                name_done[name] = true;
                names.push_back(name);
            }
        };
        for (const NamedEntry& entry : index.gone) {
            const std::size_t name = index.names.at(ascii_lowered(entry.name));
            if (!name_done[name]) {
                name_done[name] = true;
                names.push_back(name);
            }
        }
        for (std::size_t entry : changed) reach(entry);
        for (std::size_t entry : index.unreadable) reach(entry);
        while (!names.empty()) {
            const std::size_t name = names.front();
            names.pop_front();
            for (std::size_t entry : index.named_by[name]) reach(entry);
        }
    }
    std::vector<std::size_t> result;
    for (std::size_t entry = 0; entry < count; ++entry)
        if (affected[entry]) result.push_back(entry);
    return result;
}
