// OBJECT.bin files: the chain of data blocks read and checked, and the part
// written as the binary data section of an export file (against the real
// thing in solution_corpus_test.cpp).
#include "source/binary_part.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

void put_u16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

struct Block {
    std::uint32_t at;
    std::uint32_t next;
    std::string data;
};

constexpr std::uint32_t ENTRY_AT = 0x20;

// A file with an entry at ENTRY_AT named `name` and the given blocks; the
// rest zeros, as much as `size` says.
std::string library_file(std::uint32_t first, std::uint32_t part_size,
                         const std::vector<Block>& blocks, std::size_t size = 0x400,
                         const std::u16string& name = u"u_ole.bin") {
    std::string bytes(size, '\0');
    bytes.replace(0, 4, "HDR*");
    bytes.replace(ENTRY_AT, 4, "ENT*");
    bytes.replace(ENTRY_AT + 4, 8,
                  std::string("0\0"
                              "6\0"
                              "0\0"
                              "0\0",
                              8));
    put_u32(bytes, ENTRY_AT + 12, first);
    put_u32(bytes, ENTRY_AT + 16, part_size);
    put_u32(bytes, ENTRY_AT + 20, 0x66ff69dd);
    put_u16(bytes, ENTRY_AT + 24, 0);
    put_u16(bytes, ENTRY_AT + 26, static_cast<std::uint16_t>(2 * (name.size() + 1)));
    for (std::size_t i = 0; i <= name.size(); ++i)
        put_u16(bytes, ENTRY_AT + 28 + 2 * i, i < name.size() ? name[i] : 0);
    for (const Block& block : blocks) {
        bytes.replace(block.at, 4, "DAT*");
        put_u32(bytes, block.at + 4, block.next);
        put_u16(bytes, block.at + 8, static_cast<std::uint16_t>(block.data.size()));
        bytes.replace(block.at + 10, block.data.size(), block.data);
    }
    return bytes;
}

TEST(BinaryPart, ThePartIsTheChainsDataInOrder) {
    // The chain goes backwards through the file, as a library's may.
    const std::string bytes =
        library_file(0x300, 9, {{0x300, 0x200, "abcd"}, {0x200, 0x100, "ef"}, {0x100, 0, "ghi"}});
    BinaryPart part;
    std::string error;
    ASSERT_TRUE(read_binary_part(bytes, "u_ole.bin", part, error)) << error;
    EXPECT_EQ(part.name, "u_ole.bin");
    EXPECT_EQ(part.time, 0x66ff69ddu);
    EXPECT_EQ(part.data, "abcdefghi");
}

TEST(BinaryPart, AnEmptyPartHasNoBlocks) {
    BinaryPart part;
    std::string error;
    ASSERT_TRUE(read_binary_part(library_file(0, 0, {}), "e.bin", part, error)) << error;
    EXPECT_EQ(part.data, "");
}

TEST(BinaryPart, BrokenFilesAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    };
    std::string comment = library_file(0x100, 1, {{0x100, 0, "a"}});
    put_u16(comment, ENTRY_AT + 24, 4);
    std::string odd_name = library_file(0x100, 1, {{0x100, 0, "a"}});
    put_u16(odd_name, ENTRY_AT + 26, 7);
    std::string long_name = library_file(0x100, 1, {{0x100, 0, "a"}});
    put_u16(long_name, ENTRY_AT + 26, 0x400);
    const std::string prefix = "file \"b.bin\": ";
    const Case cases[] = {
        {"text", "forward\r\nend forward\r\n",
         "not a library file of a binary part (no ENT* block)"},
        {"an entry cut short",
         std::string("HDR*ENT*0\0"
                     "6\0",
                     12),
         "the ENT* block at 0x4 is cut short"},
        {"a comment", comment,
         "the ENT* block at 0x20 gives a comment of 4 bytes, which a binary "
         "part has not"},
        {"a name of an odd length", odd_name,
         "the ENT* block at 0x20 has a name of 7 bytes, not whole UTF-16 in the file"},
        {"a name beyond the file", long_name,
         "the ENT* block at 0x20 has a name of 1024 bytes, not whole UTF-16 in the file"},
        {"a NUL inside the name",
         library_file(0x100, 1, {{0x100, 0, "a"}}, 0x400, std::u16string(u"a\0b", 3)),
         "the ENT* block at 0x20 has a name that is not UTF-16 ending in NUL"},
        {"a name of an unpaired surrogate",
         library_file(0x100, 1, {{0x100, 0, "a"}}, 0x400, u"\xD800"),
         "the ENT* block at 0x20 has a name that is not UTF-16 ending in NUL"},
        {"a line end in the name", library_file(0x100, 1, {{0x100, 0, "a"}}, 0x400, u"a\r\nb"),
         "the ENT* block at 0x20 has a name with a control character"},
        {"a first block beyond the file", library_file(0x1000, 1, {}),
         "the DAT* block at 0x1000 lies outside the file (1024 bytes)"},
        {"a block whose header the file cuts", library_file(0x3fa, 1, {}, 0x400),
         "the DAT* block at 0x3fa lies outside the file (1024 bytes)"},
        {"a block without its mark", library_file(0x180, 1, {{0x100, 0, "a"}}),
         "the DAT* block at 0x180 does not start with DAT*"},
        {"a count beyond the file",
         library_file(0x3f0, 7, {{0x3f0, 0, "abcdef"}}, 0x3f0 + 10 + 6).substr(0, 0x3f0 + 10 + 5),
         "the DAT* block at 0x3f0 carries 6 bytes, beyond the file's end"},
        {"a cycle", library_file(0x100, 100, {{0x100, 0x200, "ab"}, {0x200, 0x100, "cd"}}),
         "the DAT* block at 0x100 comes again: the chain of blocks is a cycle"},
        {"an empty block pointing at itself", library_file(0x100, 1, {{0x100, 0x100, ""}}),
         "the DAT* block at 0x100 comes again: the chain of blocks is a cycle"},
        {"too few bytes", library_file(0x100, 5, {{0x100, 0x200, "ab"}, {0x200, 0, "cd"}}),
         "the chain of DAT* blocks carries 4 bytes, where the ENT* block gives 5"},
        {"too many bytes", library_file(0x100, 3, {{0x100, 0x200, "ab"}, {0x200, 0, "cd"}}),
         "the chain of DAT* blocks carries more than the 3 bytes the ENT* block gives"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        BinaryPart part;
        std::string error;
        EXPECT_FALSE(read_binary_part(row.bytes, "b.bin", part, error));
        EXPECT_EQ(error, prefix + row.error);
    }
    // A block that starts inside the data of one read before.
    const std::string overlap =
        library_file(0x100, 100, {{0x100, 0x10c, std::string("abDAT*\0\0\0\0\0\0", 12)}});
    BinaryPart part;
    std::string error;
    EXPECT_FALSE(read_binary_part(overlap, "b.bin", part, error));
    EXPECT_EQ(error, prefix + "the DAT* block at 0x10c overlaps a block read before");
}

const std::string SECTION_START = "Start of PowerBuilder Binary Data Section : Do NOT Edit\r\n";
const std::string SECTION_END =
    "End of PowerBuilder Binary Data Section : No Source Expected After This Point\r\n";

TEST(BinaryPart, ThePartIsWrittenInFourByteGroupsOfLittleEndianValues) {
    // "a.bin": 0x61 + 0x2e + 0x62 + 0x69 + 0x6e = 0x1c8, digit 8.
    EXPECT_EQ(
        binary_section_text("a.bin", std::string("\x00\x06\x00\x00\xd0\xcf\x11\xe0", 8)),
        SECTION_START + "08a.bin \r\n" + "2000000600e011cfd0\r\n" + "18a.bin \r\n" + SECTION_END);
    // Values 0x04030201 and 0x0000000f: 1 + 0xf = 0x10, digit 0; 0x0f alone is F.
    EXPECT_EQ(
        binary_section_text("a.bin", std::string("\x01\x02\x03\x04\x0f", 5)),
        SECTION_START + "08a.bin \r\n" + "20040302010000000f\r\n" + "18a.bin \r\n" + SECTION_END);
    EXPECT_EQ(binary_section_text("a.bin", ""),
              SECTION_START + "08a.bin \r\n" + "18a.bin \r\n" + SECTION_END);
}

TEST(BinaryPart, ALineCarriesAtMost1996Bytes) {
    std::string data(2 * BINARY_LINE_BYTES + 4, '\0');
    data[BINARY_LINE_BYTES] = '\x03';
    data[2 * BINARY_LINE_BYTES] = '\x01';
    const std::string text = binary_section_text("a.bin", data);
    const std::string zeros(2 * BINARY_LINE_BYTES, '0');
    EXPECT_EQ(text, SECTION_START + "08a.bin \r\n" + "20" + zeros + "\r\n" + "23" + "00000003" +
                        zeros.substr(8) + "\r\n" + "21" + "00000001" + "\r\n" + "18a.bin \r\n" +
                        SECTION_END);
}

}  // namespace
