// The ancestry reader over bytes of any content, as export files and a
// library's exports bring them, and the order over the objects they
// declare: every object placed once, and each after the one object that
// claims its ancestor's name unless that ancestor descends from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "entries/ancestry.h"

namespace {

std::string folded(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// The one object claiming `name`, or npos.
std::size_t sole_claimant(const std::vector<Ancestry>& objects, const std::string& name) {
    std::size_t found = std::string::npos;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].name.empty() || folded(objects[i].name) != folded(name)) continue;
        if (found != std::string::npos) return std::string::npos;
        found = i;
    }
    return found;
}

std::size_t parent_of(const std::vector<Ancestry>& objects, std::size_t i) {
    if (objects[i].ancestor.empty()) return std::string::npos;
    const std::size_t parent = sole_claimant(objects, objects[i].ancestor);
    return parent == i ? std::string::npos : parent;
}

// Whether following parents from `from` comes back to `to`.
bool leads_to(const std::vector<Ancestry>& objects, std::size_t from, std::size_t to) {
    for (std::size_t step = 0; step <= objects.size() && from != std::string::npos; ++step) {
        if (from == to) return true;
        from = parent_of(objects, from);
    }
    return false;
}

void check_order(const std::vector<Ancestry>& objects) {
    const std::vector<std::size_t> order = ancestry_order(objects);
    fuzz::require(order.size() == objects.size());
    std::vector<std::size_t> place(objects.size(), std::string::npos);
    for (std::size_t at = 0; at < order.size(); ++at) {
        fuzz::require(order[at] < objects.size() && place[order[at]] == std::string::npos);
        place[order[at]] = at;
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::size_t parent = parent_of(objects, i);
        if (parent != std::string::npos && !leads_to(objects, parent, i))
            fuzz::require(place[parent] < place[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ancestry_of_export_bytes(bytes);
    ancestry_of_utf16_bytes(bytes);

    // Sources separated by NUL bytes, each read as an object of one list.
    std::vector<Ancestry> objects;
    std::size_t start = 0;
    while (start <= bytes.size() && objects.size() < 64) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos) end = bytes.size();
        objects.push_back(ancestry_of_source(bytes.substr(start, end - start)));
        start = end + 1;
    }
    check_order(objects);
    return 0;
}
