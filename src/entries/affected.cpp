#include "entries/affected.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>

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

constexpr char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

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

// Each byte folded when it belongs to a word, 0 when it does not: a byte of
// the scan is looked up once for both.
constexpr std::array<unsigned char, 256> WORD_FOLDED = [] {
    std::array<unsigned char, 256> bytes{};
    for (int byte = 0; byte < 256; ++byte)
        if (WORD_BYTES[byte])
            bytes[byte] = static_cast<unsigned char>(folded(static_cast<char>(byte)));
    return bytes;
}();

// A word is kept in the table by a key of 64 bits: when it fits, the word
// itself, its bytes followed by zeros, so that comparing keys and lengths
// is comparing words; else a hash of its bytes, eight at a time, whose
// equal keys are then compared byte for byte. Multiplied by 2^64 over the
// golden ratio, a key's top bits, which pick its slot, depend on all of it.
constexpr std::size_t KEY_BYTES = sizeof(std::uint64_t);
constexpr std::uint64_t KEY_SPREAD = 0x9e3779b97f4a7c15;

// The eight bytes from `at` on, as one number; the scan's buffer has room
// behind every word for this to stay inside it.
std::uint64_t eight_bytes(const char* at) {
    std::uint64_t bytes;
    std::memcpy(&bytes, at, KEY_BYTES);
    return bytes;
}

// A word longer than a key is read eight bytes at a time, its last eight
// bytes last, so that nothing behind it counts.
std::uint64_t key_of_long_word(const char* word, std::size_t length) {
    std::uint64_t hash = length;
    for (std::size_t at = 0; at + KEY_BYTES < length; at += KEY_BYTES)
        hash = (hash ^ eight_bytes(word + at)) * KEY_SPREAD;
    return (hash ^ eight_bytes(word + length - KEY_BYTES)) * KEY_SPREAD;
}

bool same_long_words(const char* one, const char* other, std::size_t length) {
    for (std::size_t at = 0; at + KEY_BYTES < length; at += KEY_BYTES)
        if (eight_bytes(one + at) != eight_bytes(other + at)) return false;
    return eight_bytes(one + length - KEY_BYTES) == eight_bytes(other + length - KEY_BYTES);
}

// A word kept: its key, its length, and where it ends among the kept
// words. A slot of length 0 is free. (Plain, so that a table of them
// starts as one block of zeros.)
struct WordSlot {
    std::uint64_t key;
    std::size_t length;
    std::size_t end;
};

struct WordTable {
    std::unique_ptr<WordSlot[]> slots;  // a power of two of them, at most half taken
    std::size_t mask = 0;               // their count less one
    int shift = 0;                      // 64 less the power: a key's top bits pick its slot
    std::size_t taken = 0;
};

// A table with room for the words of a text of `size` bytes of the usual
// kind without growing: a source's distinct words are rarely more than one
// in sixteen of its bytes.
WordTable word_table(std::size_t size) {
    WordTable table;
    int power = 5;
    while (power < 30 && (std::size_t{1} << power) < size / 8) ++power;
    table.slots = std::make_unique<WordSlot[]>(std::size_t{1} << power);
    table.mask = (std::size_t{1} << power) - 1;
    table.shift = 64 - power;
    return table;
}

std::size_t first_slot(const WordTable& table, std::uint64_t key) {
    return static_cast<std::size_t>((key * KEY_SPREAD) >> table.shift);
}

void place(WordTable& table, const WordSlot& slot) {
    std::size_t at = first_slot(table, slot.key);
    while (table.slots[at].length != 0) at = (at + 1) & table.mask;
    table.slots[at] = slot;
}

void grow(WordTable& table) {
    const std::size_t count = table.mask + 1;
    std::unique_ptr<WordSlot[]> old =
        std::exchange(table.slots, std::make_unique<WordSlot[]>(2 * count));
    table.mask = 2 * count - 1;
    --table.shift;
    for (std::size_t at = 0; at < count; ++at)
        if (old[at].length != 0) place(table, old[at]);
}

bool same_word(const WordSlot& slot, std::uint64_t key, const char* first, const char* word,
               std::size_t length) {
    return slot.key == key && slot.length == length &&
           (length <= KEY_BYTES || same_long_words(first + (slot.end - length), word, length));
}

// Whether the word of `length` bytes just written at `word`, behind the
// words kept from `first` on, is new; a new word is entered. What follows
// the word is made zeros, the rest of its key.
bool kept_as_new(WordTable& table, const char* first, char* word, std::size_t length) {
    std::memset(word + length, 0, KEY_BYTES);
    const std::uint64_t key =
        length <= KEY_BYTES ? eight_bytes(word) : key_of_long_word(word, length);
    std::size_t at = first_slot(table, key);
    for (;; at = (at + 1) & table.mask) {
        const WordSlot& slot = table.slots[at];
        if (slot.length == 0) break;
        if (same_word(slot, key, first, word, length)) return false;
    }
    table.slots[at] = {key, length, static_cast<std::size_t>(word - first) + length};
    if (++table.taken * 2 > table.mask + 1) grow(table);
    return true;
}

// Writes the word that starts at `in` folded at `out`, four bytes a step,
// and gives the byte after it; the word is known to end before the text.
// The step that meets the word's end writes a 0 behind it, where the
// word's blank goes.
const unsigned char* written_folded(const unsigned char* in, char*& out) {
    for (;; in += 4, out += 4) {
        if ((out[0] = static_cast<char>(WORD_FOLDED[in[0]])) == 0) return in;
        if ((out[1] = static_cast<char>(WORD_FOLDED[in[1]])) == 0) return out += 1, in + 1;
        if ((out[2] = static_cast<char>(WORD_FOLDED[in[2]])) == 0) return out += 2, in + 2;
        if ((out[3] = static_cast<char>(WORD_FOLDED[in[3]])) == 0) return out += 3, in + 3;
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

// The source's distinct words are written folded, each followed by a
// blank, one after another; a word is written in any case and kept only
// when the table does not find it among those already kept. A word seen
// before costs a probe of a flat table and, when it is longer than a key, a
// comparison; nothing is allocated per word. A word that ends the text is
// taken apart, so that the loop over the others need not watch for the
// text's end: a word byte is ahead before `scanned`, and a byte outside
// words behind every word before it.
std::string distinct_words(std::string_view text) {
    // The words with their blanks take no more room than the text and one
    // blank (a byte outside words comes before every word but the first);
    // behind the last, a key's zeros.
    std::string words(text.size() + 1 + KEY_BYTES, '\0');
    WordTable seen = word_table(text.size());
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = in + text.size();
    const auto* last_word = end;
    while (last_word != in && WORD_FOLDED[last_word[-1]] != 0) --last_word;
    const auto* scanned = last_word;
    while (scanned != in && WORD_FOLDED[scanned[-1]] == 0) --scanned;
    char* const first = words.data();
    char* out = first;
    for (;;) {
        char* const word = out;
        if (in < scanned) {
            while (WORD_FOLDED[*in] == 0) ++in;
            in = written_folded(in, out) + 1;  // past the byte that ended it
        } else if (last_word != end) {
            for (in = last_word; in != end; ++in) *out++ = static_cast<char>(WORD_FOLDED[*in]);
            scanned = last_word = end;
        } else {
            break;
        }
        if (kept_as_new(seen, first, word, static_cast<std::size_t>(out - word)))
            *out++ = ' ';
        else
            out = word;
    }
    words.resize(out == first ? 0 : static_cast<std::size_t>(out - first) - 1);
    words.shrink_to_fit();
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
