// Library files of any content through the reference library's store. The
// first input byte chooses what to do with the rest, which is the file:
//   bit 0  repair the record checksums first, so that mutations get past
//          them into the record parser;
//   bit 1  read the first half of the file, then the whole once it has
//          grown, as a session does after another writer appended;
//   bit 2  compact the library;
//   bit 3  store an entry, mark it compiled, then delete the first one.
// Whatever the file holds, reading it never crashes and never claims more
// than the file has, and after every change a fresh read of the file gives
// exactly the image the change left: nothing lost, nothing invented.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "compile.h"
#include "fuzz_support.h"
#include "results.h"
#include "store.h"

namespace {

constexpr std::uint8_t REPAIR_CHECKSUMS = 1;
constexpr std::uint8_t READ_IN_TWO_STEPS = 2;
constexpr std::uint8_t COMPACT = 4;
constexpr std::uint8_t CHANGE = 8;

constexpr std::size_t HEADER_SIZE = 16;
constexpr std::size_t RECORD_OVERHEAD = 8;

const std::string& scratch_file() {
    static const std::string path = fuzz::scratch_path("orcaref_store_fuzz") + ".pbl";
    return path;
}

void write_file(const std::string& bytes) {
    std::FILE* file = std::fopen(scratch_file().c_str(), "wb");
    fuzz::require(file != nullptr);
    fuzz::require(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    fuzz::require(std::fclose(file) == 0);
}

std::uint32_t get_u32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t crc32(std::string_view data) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> made{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            }
            made[i] = value;
        }
        return made;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : data) crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Gives every complete record the checksum of its payload.
void repair_checksums(std::string& bytes) {
    std::size_t at = HEADER_SIZE;
    while (bytes.size() >= at + RECORD_OVERHEAD) {
        const std::uint32_t length = get_u32(bytes, at);
        if (bytes.size() - at - RECORD_OVERHEAD < length) break;
        put_u32(bytes, at + 4, crc32(std::string_view(bytes).substr(at + RECORD_OVERHEAD, length)));
        at += RECORD_OVERHEAD + length;
    }
}

bool same_entry(const orcaref::Entry& a, const orcaref::Entry& b) {
    return a.name == b.name && a.type == b.type && a.comment == b.comment &&
           a.source == b.source && a.compiled == b.compiled && a.create_time == b.create_time;
}

bool same_contents(const orcaref::Library& a, const orcaref::Library& b) {
    if (a.comment != b.comment || a.entries.size() != b.entries.size()) return false;
    for (auto at = a.entries.begin(), other = b.entries.begin(); at != a.entries.end();
         ++at, ++other) {
        if (at->first != other->first || !same_entry(at->second, other->second)) return false;
    }
    return true;
}

// The file read from scratch by a library image that has never seen it.
void require_file_holds(const orcaref::Library& image) {
    orcaref::Library fresh;
    fresh.path = scratch_file();
    fuzz::require(orcaref::refresh_library(fresh) == orcaref::RESULT_OK);
    fuzz::require(same_contents(fresh, image));
}

void check_image(const orcaref::Library& library, std::size_t file_size) {
    fuzz::require(library.valid_end >= HEADER_SIZE && library.valid_end <= file_size);
    for (const auto& [key, entry] : library.entries) {
        fuzz::require(entry.type >= 0 && entry.type <= orcaref::BINARY_PART_TYPE);
        fuzz::require(key == orcaref::entry_key(entry.name, entry.type));
        for (const orcaref::AncestorUse& use : orcaref::ancestor_uses(entry.source)) {
            fuzz::require(use.line != 0 && !use.ancestor.empty());
        }
    }
}

void change(orcaref::Library& library) {
    orcaref::Entry added;
    added.name = "fuzz_added";
    added.type = 7;
    added.source = "global type fuzz_added from window\r\nend type\r\n";
    fuzz::require(orcaref::store_entry(library, added) == orcaref::RESULT_OK);
    fuzz::require(orcaref::refresh_library(library) == orcaref::RESULT_OK);
    require_file_holds(library);

    const orcaref::EntryKey added_key = orcaref::entry_key(added.name, added.type);
    fuzz::require(orcaref::store_compiled_flag(library, added_key, true) == orcaref::RESULT_OK);
    fuzz::require(orcaref::refresh_library(library) == orcaref::RESULT_OK);
    fuzz::require(orcaref::find_entry(library, added_key)->compiled);
    require_file_holds(library);

    const orcaref::EntryKey first = library.entries.begin()->first;
    fuzz::require(orcaref::remove_entry(library, first) == orcaref::RESULT_OK);
    fuzz::require(orcaref::refresh_library(library) == orcaref::RESULT_OK);
    fuzz::require(orcaref::find_entry(library, first) == nullptr);
    require_file_holds(library);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    std::string bytes(fuzz::bytes_of(data + 1, size - 1));
    if (mode & REPAIR_CHECKSUMS) repair_checksums(bytes);

    orcaref::Library library;
    library.path = scratch_file();
    if (mode & READ_IN_TWO_STEPS) {
        write_file(bytes.substr(0, bytes.size() / 2));
        orcaref::refresh_library(library);
    }
    write_file(bytes);
    const std::int32_t result = orcaref::refresh_library(library);
    if (result == orcaref::RESULT_NOT_A_LIBRARY) return 0;
    fuzz::require(result == orcaref::RESULT_OK);
    check_image(library, bytes.size());
    require_file_holds(library);

    if (mode & COMPACT) {
        fuzz::require(orcaref::compact_library(library));
        fuzz::require(orcaref::refresh_library(library) == orcaref::RESULT_OK);
        require_file_holds(library);
    }
    if (mode & CHANGE) change(library);
    std::remove(scratch_file().c_str());
    return 0;
}
