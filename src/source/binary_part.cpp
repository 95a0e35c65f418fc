#include "source/binary_part.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/utf.h"

namespace {

constexpr std::string_view ENTRY_MARK = "ENT*";
constexpr std::string_view DATA_MARK = "DAT*";
constexpr std::size_t VERSION_BYTES = 8;
// Behind the mark: version, first block, size, time, comment and name lengths.
constexpr std::size_t ENTRY_FIXED_BYTES = 4 + VERSION_BYTES + 4 + 4 + 4 + 2 + 2;
constexpr std::size_t DATA_HEADER_BYTES = 4 + 4 + 2;

constexpr const char* SECTION_START = "Start of PowerBuilder Binary Data Section : Do NOT Edit";
constexpr const char* SECTION_END =
    "End of PowerBuilder Binary Data Section : No Source Expected After This Point";

// Reads little-endian numbers at offsets the caller has checked.
std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint16_t read_u16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::string offset_text(std::uint64_t offset) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), DIGITS[offset % 16]);
        offset /= 16;
    } while (offset != 0);
    return "0x" + text;
}

struct Entry {
    std::size_t at = 0;
    std::uint32_t first_block = 0;
    std::uint32_t size = 0;
    std::uint32_t time = 0;
};

bool read_entry(std::string_view bytes, std::string_view shown, Entry& entry, BinaryPart& part,
                std::string& error) {
    entry.at = bytes.find(ENTRY_MARK);
    if (entry.at == std::string_view::npos)
        return refuse_file(error, shown, 0, "not a library file of a binary part (no ENT* block)");
    const std::string where = " at " + offset_text(entry.at);
    if (bytes.size() - entry.at < ENTRY_FIXED_BYTES)
        return refuse_file(error, shown, 0, "the ENT* block" + where + " is cut short");
    std::size_t at = entry.at + ENTRY_MARK.size() + VERSION_BYTES;
    entry.first_block = read_u32(bytes, at);
    entry.size = read_u32(bytes, at + 4);
    entry.time = read_u32(bytes, at + 8);
    const std::uint16_t comment_length = read_u16(bytes, at + 12);
    const std::uint16_t name_length = read_u16(bytes, at + 14);
    at += 16;
    if (comment_length != 0)
        return refuse_file(error, shown, 0,
                           "the ENT* block" + where + " gives a comment of " +
                               std::to_string(comment_length) +
                               " bytes, which a binary part has not");
    if (name_length < 2 || name_length % 2 != 0 || bytes.size() - at < name_length)
        return refuse_file(error, shown, 0,
                           "the ENT* block" + where + " has a name of " +
                               std::to_string(name_length) +
                               " bytes, not whole UTF-16 in the file");
    std::u16string units;
    std::size_t bad_at = 0;
    const bool decoded = utf16le_to_units(bytes.substr(at, name_length), units, bad_at);
    if (!decoded || units.back() != u'\0' || units.find(u'\0') + 1 != units.size() ||
        !utf16_to_utf8(std::u16string_view(units).substr(0, units.size() - 1), part.name, bad_at) ||
        part.name.empty())
        return refuse_file(
            error, shown, 0,
            "the ENT* block" + where + " has a name that is not UTF-16 ending in NUL");
    // The name stands on a line of the part's text.
    for (char c : part.name)
        if (static_cast<unsigned char>(c) < 0x20)
            return refuse_file(error, shown, 0,
                               "the ENT* block" + where + " has a name with a control character");
    part.time = entry.time;
    return true;
}

// Follows the chain from the entry. Each block's bytes, its header
// included, are marked as read: a block that comes back, or overlaps one
// read, is refused, so the whole chain costs at most one pass over the file.
bool read_chain(std::string_view bytes, std::string_view shown, const Entry& entry,
                BinaryPart& part, std::string& error) {
    std::vector<bool> read(bytes.size(), false);
    std::vector<std::size_t> starts;
    std::uint64_t total = 0;
    for (std::uint32_t block = entry.first_block; block != 0;) {
        const std::string where = "the DAT* block at " + offset_text(block);
        if (block >= bytes.size() || bytes.size() - block < DATA_HEADER_BYTES)
            return refuse_file(
                error, shown, 0,
                where + " lies outside the file (" + std::to_string(bytes.size()) + " bytes)");
        if (bytes.substr(block, DATA_MARK.size()) != DATA_MARK)
            return refuse_file(error, shown, 0, where + " does not start with DAT*");
        const std::uint32_t next = read_u32(bytes, block + 4);
        const std::uint16_t count = read_u16(bytes, block + 8);
        const std::size_t data_at = block + DATA_HEADER_BYTES;
        if (bytes.size() - data_at < count)
            return refuse_file(
                error, shown, 0,
                where + " carries " + std::to_string(count) + " bytes, beyond the file's end");
        for (std::size_t at = block; at < data_at + count; ++at) {
            if (!read[at]) continue;
            const bool cycle = std::find(starts.begin(), starts.end(), block) != starts.end();
            return refuse_file(error, shown, 0,
                               cycle ? where + " comes again: the chain of blocks is a cycle"
                                     : where + " overlaps a block read before");
        }
        std::fill(read.begin() + static_cast<std::ptrdiff_t>(block),
                  read.begin() + static_cast<std::ptrdiff_t>(data_at + count), true);
        starts.push_back(block);
        total += count;
        if (total > entry.size)
            return refuse_file(error, shown, 0,
                               "the chain of DAT* blocks carries more than the " +
                                   std::to_string(entry.size) + " bytes the ENT* block gives");
        part.data.append(bytes.substr(data_at, count));
        block = next;
    }
    if (total != entry.size)
        return refuse_file(error, shown, 0,
                           "the chain of DAT* blocks carries " + std::to_string(total) +
                               " bytes, where the ENT* block gives " + std::to_string(entry.size));
    return true;
}

char upper_hex_digit(unsigned value) { return "0123456789ABCDEF"[value % 16]; }

void append_line(std::string& text, std::string_view line) {
    text.append(line);
    text.append("\r\n");
}

// One data line of up to BINARY_LINE_BYTES bytes, zeros completing the last group.
void append_data_line(std::string& text, std::string_view bytes) {
    static constexpr char LOWER[] = "0123456789abcdef";
    std::string groups;
    groups.reserve(2 * bytes.size() + 8);
    unsigned sum = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        unsigned char group[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
            group[i] = static_cast<unsigned char>(bytes[at + i]);
        sum += group[0];  // only the low four bits of the sum count
        for (std::size_t i = 4; i-- > 0;) {
            groups += LOWER[group[i] >> 4];
            groups += LOWER[group[i] & 0xF];
        }
    }
    text += '2';
    text += upper_hex_digit(sum);
    append_line(text, groups);
}

}  // namespace

bool read_binary_part(std::string_view bytes, std::string_view shown, BinaryPart& part,
                      std::string& error) {
    part = {};
    Entry entry;
    return read_entry(bytes, shown, entry, part, error) &&
           read_chain(bytes, shown, entry, part, error);
}

bool read_binary_part_file(const char* path, PathSpelling spelling, BinaryPart& part,
                           std::string& error) {
    std::string bytes;
    return read_whole_file(path, spelling, bytes, error) &&
           read_binary_part(bytes, path, part, error);
}

std::string binary_section_text(std::string_view name, std::string_view data) {
    unsigned name_sum = 0;
    for (char c : name) name_sum += static_cast<unsigned char>(c);
    const std::string named = std::string(1, upper_hex_digit(name_sum)) + std::string(name) + " ";
    std::string text;
    text.reserve(2 * data.size() + 256);
    append_line(text, SECTION_START);
    append_line(text, "0" + named);
    for (std::size_t at = 0; at < data.size(); at += BINARY_LINE_BYTES)
        append_data_line(text, data.substr(at, BINARY_LINE_BYTES));
    append_line(text, "1" + named);
    append_line(text, SECTION_END);
    return text;
}
