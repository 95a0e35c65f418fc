#include "entries/ancestry.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <unordered_map>

#include "base/text.h"
#include "platform/utf.h"

namespace {

constexpr std::size_t NO_PARENT = static_cast<std::size_t>(-1);

void skip_blanks(std::string_view line, std::size_t& at) {
    while (at < line.size() && is_blank(line[at])) ++at;
}

// The word at `at` (up to a blank or the line's end), `at` moved behind it.
std::string_view next_word(std::string_view line, std::size_t& at) {
    skip_blanks(line, at);
    const std::size_t start = at;
    while (at < line.size() && !is_blank(line[at])) ++at;
    return line.substr(start, at - start);
}

bool is_keyword(std::string_view word, std::string_view keyword) {
    return word.size() == keyword.size() && ascii_lowered(word) == keyword;
}

// A line that declares a global type fills `ancestry` and gives true.
bool read_global_type(std::string_view line, Ancestry& ancestry) {
    std::size_t at = 0;
    if (!is_keyword(next_word(line, at), "global") || !is_keyword(next_word(line, at), "type"))
        return false;
    const std::string_view name = next_word(line, at);
    if (name.empty()) return false;
    ancestry.name = std::string(name);
    if (is_keyword(next_word(line, at), "from"))
        ancestry.ancestor = std::string(next_word(line, at));
    return true;
}

std::string_view without_prefix(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix ? bytes.substr(prefix.size()) : bytes;
}

// The parent of each object (NO_PARENT for none): the one object that
// claims its ancestor's name, never itself.
std::vector<std::size_t> parents_of(const std::vector<Ancestry>& objects) {
    std::unordered_map<std::string, std::size_t> claimed;
    const std::size_t twice = NO_PARENT;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].name.empty()) continue;
        auto [place, fresh] = claimed.emplace(ascii_lowered(objects[i].name), i);
        if (!fresh) place->second = twice;
    }
    std::vector<std::size_t> parents(objects.size(), NO_PARENT);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].ancestor.empty()) continue;
        auto found = claimed.find(ascii_lowered(objects[i].ancestor));
        if (found != claimed.end() && found->second != i) parents[i] = found->second;
    }
    return parents;
}

// Each object has one parent at most, so a cycle is a ring; its members
// lose their parents and keep the list's order among themselves.
void cut_cycles(std::vector<std::size_t>& parents) {
    enum : std::uint8_t { UNSEEN, ON_PATH, DONE };
    std::vector<std::uint8_t> state(parents.size(), UNSEEN);
    std::vector<std::size_t> path;
    for (std::size_t start = 0; start < parents.size(); ++start) {
        path.clear();
        std::size_t at = start;
        while (at != NO_PARENT && state[at] == UNSEEN) {
            state[at] = ON_PATH;
            path.push_back(at);
            at = parents[at];
        }
        if (at != NO_PARENT && state[at] == ON_PATH) {
            std::size_t member = at;
            do {
                const std::size_t next = parents[member];
                parents[member] = NO_PARENT;
                member = next;
            } while (member != at);
        }
        for (std::size_t visited : path) state[visited] = DONE;
    }
}

// For each entry, the entries that bear its ancestor's name, never itself.
std::vector<std::vector<std::size_t>> bearers_of_ancestors(const std::vector<Ancestry>& entries) {
    std::unordered_map<std::string, std::vector<std::size_t>> bearing;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].name.empty()) bearing[ascii_lowered(entries[i].name)].push_back(i);
    std::vector<std::vector<std::size_t>> bearers(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].ancestor.empty()) continue;
        auto found = bearing.find(ascii_lowered(entries[i].ancestor));
        if (found == bearing.end()) continue;
        for (std::size_t bearer : found->second)
            if (bearer != i) bearers[i].push_back(bearer);
    }
    return bearers;
}

// When every entry not yet placed waits for another, some of them wait in
// a cycle: going up from the earliest one through the earliest ancestor
// not yet placed must come round. The earliest entry of that ring is the
// one to place, not an entry that merely descends from it.
std::size_t earliest_of_a_cycle(const std::vector<std::vector<std::size_t>>& bearers,
                                const std::vector<bool>& placed, std::size_t start) {
    auto up = [&](std::size_t at) {
        std::size_t next = NO_PARENT;
        for (std::size_t bearer : bearers[at])
            if (!placed[bearer] && bearer < next) next = bearer;
        return next;
    };
    std::vector<bool> met(placed.size(), false);
    std::size_t at = start;
    while (!met[at]) {
        met[at] = true;
        at = up(at);
    }
    std::size_t earliest = at;
    for (std::size_t member = up(at); member != at; member = up(member))
        earliest = std::min(earliest, member);
    return earliest;
}

}  // namespace

Ancestry ancestry_of_source(std::string_view text) {
    Ancestry ancestry;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (read_global_type(line, ancestry)) return ancestry;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return ancestry;
}

Ancestry ancestry_of_export_bytes(std::string_view bytes) {
    if (bytes.substr(0, 2) == "\xff\xfe") return ancestry_of_utf16_bytes(bytes.substr(2));
    bytes = without_prefix(bytes, "\xef\xbb\xbf");
    return ancestry_of_source(without_prefix(bytes, "HA"));
}

Ancestry ancestry_of_utf16_bytes(std::string_view bytes) {
    // An odd last byte is no unit and is left out; a source with an
    // unpaired surrogate is read up to it: the conversion leaves what came
    // before.
    std::string text;
    std::size_t bad_at = 0;
    utf16le_to_utf8(bytes.substr(0, bytes.size() & ~std::size_t{1}), text, bad_at);
    return ancestry_of_source(text);
}

std::vector<std::size_t> ancestry_order(const std::vector<Ancestry>& objects) {
    std::vector<std::size_t> parents = parents_of(objects);
    cut_cycles(parents);
    std::vector<std::vector<std::size_t>> children(objects.size());
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (parents[i] == NO_PARENT)
            ready.push(i);
        else
            children[parents[i]].push_back(i);
    }
    std::vector<std::size_t> order;
    order.reserve(objects.size());
    while (!ready.empty()) {
        const std::size_t next = ready.top();
        ready.pop();
        order.push_back(next);
        for (std::size_t child : children[next]) ready.push(child);
    }
    return order;
}

std::vector<std::size_t> ancestors_first_order(const std::vector<Ancestry>& entries) {
    const std::vector<std::vector<std::size_t>> bearers = bearers_of_ancestors(entries);
    std::vector<std::size_t> waiting(entries.size(), 0);
    std::vector<std::vector<std::size_t>> followers(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        waiting[i] = bearers[i].size();
        for (std::size_t bearer : bearers[i]) followers[bearer].push_back(i);
    }
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (waiting[i] == 0) ready.push(i);
    std::vector<bool> placed(entries.size(), false);
    std::vector<std::size_t> order;
    order.reserve(entries.size());
    std::size_t earliest_unplaced = 0;
    while (order.size() < entries.size()) {
        if (ready.empty()) {
            while (placed[earliest_unplaced]) ++earliest_unplaced;
            ready.push(earliest_of_a_cycle(bearers, placed, earliest_unplaced));
        }
        const std::size_t next = ready.top();
        ready.pop();
        if (placed[next]) continue;
        placed[next] = true;
        order.push_back(next);
        for (std::size_t follower : followers[next])
            if (--waiting[follower] == 0 && !placed[follower]) ready.push(follower);
    }
    return order;
}
