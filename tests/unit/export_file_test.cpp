// The export file reader: encodings, hexadecimal runs, the header rules and
// the split into entry text and binary section.
#include "source/export_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "source/line_ends.h"
#include "support/decode_by_moving.h"
#include "support/utf16le_bytes.h"

namespace fs = std::filesystem;

namespace {

// ---- the decoder against the obvious algorithm ---------------------------------

struct Decoded {
    int result;
    std::string text;  // up to the first NUL; meaningful when result is 1
};

Decoded decode_with(int (*decoder)(char*), const std::string& input) {
    std::vector<char> buffer(input.begin(), input.end());
    buffer.push_back('\0');
    int result = decoder(buffer.data());
    return {result, result ? std::string(buffer.data()) : std::string()};
}

TEST(DecodeHexRuns, GivesTheFirstByteOfEachGroupOrFailsOnAMalformedRun) {
    struct Case {
        const char* input;
        int result;
        const char* text;
    } cases[] = {
        {"no runs at all", 1, "no runs at all"},
        {"a$$HEX1$$e9ff$$ENDHEX$$b", 1, "a\xe9" "b"},
        {"$$HEX2$$e900e800$$ENDHEX$$", 1, "\xe9\xe8"},
        {"$$HEX2$$E900E800$$ENDHEX$$ and $$HEX1$$4100$$ENDHEX$$", 1, "\xe9\xe8 and A"},
        {"$$HEX 1$$4100$$ENDHEX$$", 1, "A"},           // blanks before the count
        {"$$HEX+1$$4100$$ENDHEX$$", 1, "A"},           // a sign
        {"$$HEX1 rest$$4100$$ENDHEX$$", 1, "A"},       // the count ends at a non-digit
        // Decoded bytes that spell a run's start are not decoded again.
        {"$$HEX2$$24002400$$ENDHEX$$HEX1$$4100$$ENDHEX$$", 1, "$$HEX1$$4100$$ENDHEX$$"},
        {"$$HEX8$$24002400480045005800310024002400$$ENDHEX$$", 1, "$$HEX1$$"},
        {"$$HEX0$$$$ENDHEX$$", 0, ""},
        {"$$HEX$$4100$$ENDHEX$$", 0, ""},              // no digits
        {"$$HEX-1$$4100$$ENDHEX$$", 0, ""},
        {"$$HEX2$$4100$$ENDHEX$$", 0, ""},             // one group short
        {"$$HEX1$$41004200$$ENDHEX$$", 0, ""},         // one group too many
        {"$$HEX1$$4g00$$ENDHEX$$", 0, ""},
        {"$$HEX1$$410g$$ENDHEX$$", 0, ""},             // the dropped digits count too
        {"$$HEX1$$4100$$endhex$$", 0, ""},
        {"$$HEX1$$4100$$ENDHEX$", 0, ""},              // cut off at the end
        {"$$HEX1$$41", 0, ""},
        {"$$HEX1", 0, ""},
        {"$$HEX99999999999999999999$$4100$$ENDHEX$$", 0, ""},  // a count beyond the text
        {"$$hex1$$4100$$ENDHEX$$", 1, "$$hex1$$4100$$ENDHEX$$"},  // markers are case-sensitive
        {"x$$HEX1$$0000$$ENDHEX$$y", 1, "x"},          // a zero byte ends the text
    };
    for (const Case& c : cases) {
        Decoded decoded = decode_with(decode_hex_runs, c.input);
        EXPECT_EQ(decoded.result, c.result) << c.input;
        if (c.result) {
            EXPECT_EQ(decoded.text, c.text) << c.input;
        }
        EXPECT_EQ(decode_with(decode_by_moving, c.input).result, c.result) << c.input;
    }
}

// Decoding goes on behind a zero byte it wrote, so a malformed run there
// still fails the text.
TEST(DecodeHexRuns, RunsBehindADecodedZeroByteAreStillChecked) {
    EXPECT_EQ(decode_with(decode_hex_runs, "$$HEX1$$0000$$ENDHEX$$ $$HEX0$$$$ENDHEX$$").result, 0);
}

// The line of a malformed run is where it begins, lines of runs decoded
// before it counted as they read once decoded.
TEST(DecodeHexRuns, NamesTheLineOfAMalformedRun) {
    struct Case {
        const char* input;
        std::size_t line;
    } cases[] = {
        {"$$HEX0$$$$ENDHEX$$", 1},
        {"a\r\nb\r\nc $$HEX1$$4g00$$ENDHEX$$\r\nd", 3},
        {"$$HEX2$$e900e800$$ENDHEX$$\r\n\r\n$$HEX2$$4100$$ENDHEX$$", 3},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(c.input, c.input + std::strlen(c.input) + 1);
        std::size_t line = 0;
        EXPECT_EQ(decode_hex_runs_noting_line(buffer.data(), line), 0) << c.input;
        EXPECT_EQ(line, c.line) << c.input;
    }
}

// A raw NUL byte ends the text as the reader sees it: runs behind it are
// neither decoded nor checked.
TEST(DecodeHexRuns, StopsAtARawNulByte) {
    std::string input("a$$HEX1$$4100$$ENDHEX$$", 23);
    input += std::string("\0$$HEX0$$", 9);
    Decoded decoded = decode_with(decode_hex_runs, input);
    EXPECT_EQ(decoded.result, 1);
    EXPECT_EQ(decoded.text, "aA");
}

// Texts made of the pieces runs are made of, well-formed and broken, in
// every order: the one-pass decoder gives exactly what moving the text does.
TEST(DecodeHexRuns, AgreesWithMovingTheTextOnMixedPieces) {
    const std::vector<std::string> pieces = {
        "$$HEX", "$$ENDHEX$$", "$$", "$", "1", "2", "3", "0", "-", " ", "4100", "e9ff", "0000",
        "2400", "48004500", "5800", "g", "ab", "\r\n", "$$HEX1$$4100$$ENDHEX$$",
        "$$HEX2$$24002400$$ENDHEX$$", "$$HEX3$$244845$$ENDHEX$$"};
    std::mt19937 random(20240611);
    int decoded_texts = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string input;
        int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) input += pieces[random() % pieces.size()];
        Decoded expected = decode_with(decode_by_moving, input);
        Decoded actual = decode_with(decode_hex_runs, input);
        ASSERT_EQ(actual.result, expected.result) << input;
        ASSERT_EQ(actual.text, expected.text) << input;
        decoded_texts += expected.result;
    }
    EXPECT_GT(decoded_texts, 1000);  // the pieces make enough good texts to compare
}

// ---- reading files -------------------------------------------------------------

class ExportFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tarvik_export_file_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string write(const std::string& bytes, const char* name = "entry.srw") {
        fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Reads `bytes` as a file; nothing when the reader refuses it.
    std::optional<ExportDocument> read(const std::string& bytes) {
        ExportDocument document;
        if (!read_export_file(write(bytes).c_str(), document)) return std::nullopt;
        return document;
    }

    fs::path dir_;
};

// Little-endian 16-bit units behind the byte-order mark; `high` is the high
// byte of every unit.
std::string sixteen_bit(const std::string& text, char high = '\0') {
    std::string bytes = "\xff\xfe";
    for (char c : text) {
        bytes += c;
        bytes += high;
    }
    return bytes;
}

const std::string HEADER = "$PBExportHeader$w_main.srw\r\n";
const std::string SOURCE = "global type w_main from window\r\nend type\r\n";

TEST_F(ExportFileTest, ReadsEachEncodingAlike) {
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"8-bit", HEADER + SOURCE},
        {"HA", "HA" + HEADER + SOURCE},
        {"16-bit", sixteen_bit(HEADER + SOURCE)},
        {"8-bit with a run", "$PBExportHeader$w_$$HEX1$$6d00$$ENDHEX$$ain.srw\r\n" + SOURCE},
        {"HA with a run",
         "HA" + HEADER + "global type w_main from window\r\nend type$$HEX1$$0d00$$ENDHEX$$\n"},
    };
    for (const Case& c : cases) {
        std::optional<ExportDocument> document = read(c.bytes);
        ASSERT_TRUE(document) << c.label;
        EXPECT_EQ(document->entry_name, "w_main") << c.label;
        EXPECT_EQ(document->entry_type, 7) << c.label;
        EXPECT_EQ(document->comments, "") << c.label;
        EXPECT_STREQ(document->entry_text, SOURCE.c_str()) << c.label;
        EXPECT_EQ(document->binary_section, nullptr) << c.label;
    }
}

// TARVIK_IMPORT_ENCODING=utf8: the text, HA files' too, is UTF-8 and reaches
// the 8-bit library in the system's form; the bytes of a run are not UTF-8.
TEST_F(ExportFileTest, UnmarkedTextIsUtf8UnderTheUtf8Encoding) {
    std::string menu;
    std::size_t bad_at = 0;
    ASSERT_TRUE(platform::utf16_to_system(u"Men\u00FC", menu, bad_at));
    const std::string text = "s = \"Men\xC3\xBC\"\r\nb = \"$$HEX1$$fc00$$ENDHEX$$\"\r\n";
    for (const LineEnds line_ends : {LineEnds::CRLF, LineEnds::ANY}) {
        for (const std::string prefix : {"", "HA"}) {
            ExportDocument document;
            ASSERT_EQ(read_export_file_with_line_ends(write(prefix + HEADER + text).c_str(),
                                                      document, line_ends, ImportEncoding::UTF8),
                      1)
                << prefix;
            EXPECT_EQ(std::string(document.entry_text), "s = \"" + menu + "\"\r\nb = \"\xFC\"\r\n")
                << prefix;
        }
    }
    for (const LineEnds line_ends : {LineEnds::CRLF, LineEnds::ANY}) {
        const std::string path = write(HEADER + "a\r\nMen\xFC\r\n");
        ExportDocument document;
        testing::internal::CaptureStdout();
        EXPECT_EQ(read_export_file_with_line_ends(path.c_str(), document, line_ends,
                                                  ImportEncoding::UTF8),
                  0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "invalid UTF-8 in file \"" + path + "\", line 3\n");
    }
}

TEST_F(ExportFileTest, SixteenBitTextKeepsLowBytesAndLeavesRunsAlone) {
    std::string text = HEADER + "x = '$$HEX1$$e900$$ENDHEX$$'\r\n";
    std::optional<ExportDocument> document = read(sixteen_bit(text, '\x01'));
    ASSERT_TRUE(document);
    EXPECT_STREQ(document->entry_text, "x = '$$HEX1$$e900$$ENDHEX$$'\r\n");
}

// A U+FEFF inside the text, as the IDE writes one into templates, is a
// character like any other in the 8-bit edition: from a run or a 16-bit unit
// its low byte, as a character beyond U+00FF always is; in 8-bit text its
// bytes as they stand.
TEST_F(ExportFileTest, AFeffInsideTheTextIsReadAsAnyCharacter) {
    struct Case {
        const char* label;
        std::string bytes;
        const char* entry_text;
    } cases[] = {
        {"16-bit", "\xff\xfe" + utf16le(u"$PBExportHeader$w_main.srw\r\nx = '\uFEFF<'\r\n"),
         "x = '\xFF<'\r\n"},
        {"HA run", "HA" + HEADER + "x = '$$HEX1$$fffe$$ENDHEX$$<'\r\n", "x = '\xFF<'\r\n"},
        {"8-bit", HEADER + "x = '\xEF\xBB\xBF<'\r\n", "x = '\xEF\xBB\xBF<'\r\n"},
    };
    for (const Case& c : cases) {
        for (const LineEnds line_ends : {LineEnds::CRLF, LineEnds::ANY}) {
            ExportDocument document;
            ASSERT_EQ(read_export_file_with_line_ends(write(c.bytes).c_str(), document, line_ends),
                      1)
                << c.label;
            EXPECT_STREQ(document.entry_text, c.entry_text) << c.label;
        }
    }
}

TEST_F(ExportFileTest, AnOddSizedFileBehindTheMarkIsEightBitText) {
    EXPECT_FALSE(read(sixteen_bit(HEADER + SOURCE) + "x"));
}

TEST_F(ExportFileTest, RefusesFilesThatAreNotExportFiles) {
    const std::string malformed_run = "$PBExportHeader$w_main.srw\r\n$$HEX1$$4g00$$ENDHEX$$";
    for (const std::string& bytes :
         {std::string(), std::string("H"), std::string("HA"), std::string("\xff\xfe"),
          std::string("binary data of a .bin file"), malformed_run, "HA" + malformed_run}) {
        EXPECT_FALSE(read(bytes)) << bytes;
    }
}

TEST_F(ExportFileTest, AFileThatCannotBeOpenedLeavesNoText) {
    ExportDocument document;
    EXPECT_EQ(read_export_file((dir_ / "missing.srw").string().c_str(), document), 0);
    EXPECT_EQ(document.text, nullptr);
    EXPECT_EQ(read_export_file(dir_.string().c_str(), document), 0);  // a directory
}

// A file larger than the library can take a text of is refused before any
// of it is read; the sparse file takes no room on disk.
TEST_F(ExportFileTest, AFileTooLargeForTheLibraryIsNotLoaded) {
    std::string path = write(HEADER);
    std::error_code error;
    fs::resize_file(path, (std::uintmax_t{1} << 31) + 16, error);
    if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
    ExportDocument document;
    EXPECT_EQ(read_export_file(path.c_str(), document), 0);
    EXPECT_EQ(document.text, nullptr);
}

TEST_F(ExportFileTest, HeaderRules) {
    const std::string name299(299, 'n');
    struct Case {
        std::string header;  // the file's first line(s), CR LF included
        bool accepted;
        std::string name;
        std::int32_t type;
    } cases[] = {
        {"$PBExportHeader$" + name299 + ".sru\r\n", true, name299, 6},
        {"$PBExportHeader$" + name299 + "n.sru\r\n", false, "", -1},
        {"$PBExportHeader$.sra\r\n", true, "", 0},
        {"$PBExportHeader$a b\r\nc.srd\r\n", true, "a b\r\nc", 1},
        {"$PBExportHeader$x.srf \t \r\n", true, "x", 2},
        {"$PBExportHeader$x.srm\n", false, "", -1},
        {"$PBExportHeader$x.srm\r", false, "", -1},
        {"$PBExportHeader$x.srW\r\n", false, "", -1},
        {"$PBExportHeader$x.SRw\r\n", false, "", -1},
        {"$PBExportHeader$x.srz\r\n", false, "", -1},
        {"$PBExportHeader$x.sr\r\n", false, "", -1},
        {"$PBExportHeader$x.s\r\n", false, "", -1},
        {"$PBExportHeader$x.srwx\r\n", false, "", -1},
        {"$pbexportheader$x.srw\r\n", false, "", -1},
        {" $PBExportHeader$x.srw\r\n", false, "", -1},
        {"$PBExportHeader$x", false, "", -1},
        {"$PBExportHeader$x.srx\r\n", true, "x", 10},
        {"$PBExportHeader$x.srj\r\n", true, "x", 9},
        {"$PBExportHeader$x.srp\r\n", true, "x", 8},
        {"$PBExportHeader$x.srq\r\n", true, "x", 4},
        {"$PBExportHeader$x.srs\r\n", true, "x", 5},
    };
    for (const Case& c : cases) {
        std::optional<ExportDocument> document = read(c.header + "text");
        ASSERT_EQ(document.has_value(), c.accepted) << c.header;
        if (!document) continue;
        EXPECT_EQ(document->entry_name, c.name) << c.header;
        EXPECT_EQ(document->entry_type, c.type) << c.header;
        EXPECT_STREQ(document->entry_text, "text") << c.header;
    }
}

TEST_F(ExportFileTest, CommentsAreTakenAsWritten) {
    const std::string long3000(3000, 'c');
    struct Case {
        std::string line;  // behind the header line
        bool accepted;
        std::string comments;
        const char* entry_text;
    } cases[] = {
        {"$PBExportComments$tab~tline~nend~r\r\ntext", true, "tab~tline~nend~r", "text"},
        {"$PBExportComments$\r\ntext", true, "", "text"},
        {"$PBExportComments$" + long3000 + "\r\ntext", true, long3000, "text"},
        {"$PBExportComments$" + long3000 + "c\r\ntext", false, "", ""},
        {"$PBExportComments$ends in LF\ntext", false, "", ""},
        {"$PBExportComments$ends with the file", false, "", ""},
        {"$PBExportComments$a\tb\r\ntext", true, "a\tb", "text"},
        {"$PBExportComment$x\r\ntext", true, "", "$PBExportComment$x\r\ntext"},
    };
    for (const Case& c : cases) {
        std::optional<ExportDocument> document = read(HEADER + c.line);
        ASSERT_EQ(document.has_value(), c.accepted) << c.line;
        if (!document) continue;
        EXPECT_EQ(document->comments, c.comments) << c.line;
        EXPECT_STREQ(document->entry_text, c.entry_text) << c.line;
    }
}

TEST_F(ExportFileTest, TheBinarySectionStartsAtItsMarkerAndEndsTheEntryText) {
    const std::string binary = "Start of PowerBuilder Binary Data Section : Do NOT Edit\r\n0A\r\n";
    struct Case {
        std::string body;
        const char* entry_text;
    } cases[] = {
        // The character before the marker becomes the terminator: of CR LF,
        // the LF goes.
        {"end type\r\n" + binary, "end type\r"},
        {"end type" + binary, "end typ"},
        // Directly behind the header: the header's LF goes, and the entry
        // text is the binary section itself.
        {binary, nullptr},
    };
    for (const Case& c : cases) {
        std::optional<ExportDocument> document = read(HEADER + c.body);
        ASSERT_TRUE(document) << c.body;
        ASSERT_NE(document->binary_section, nullptr) << c.body;
        EXPECT_STREQ(document->binary_section, binary.c_str()) << c.body;
        if (c.entry_text) {
            EXPECT_STREQ(document->entry_text, c.entry_text) << c.body;
        } else {
            EXPECT_EQ(document->entry_text, document->binary_section);
        }
    }
}

TEST_F(ExportFileTest, ADecodedZeroByteEndsTheText) {
    std::optional<ExportDocument> document =
        read(HEADER + "before$$HEX1$$0000$$ENDHEX$$after " + BINARY_SECTION_MARKER);
    ASSERT_TRUE(document);
    EXPECT_STREQ(document->entry_text, "before");
    EXPECT_EQ(document->binary_section, nullptr);
    EXPECT_FALSE(read("$PBExportHeader$w$$HEX1$$0000$$ENDHEX$$.srw\r\n"));
}

// The document points into the one buffer that holds the file.
TEST_F(ExportFileTest, PositionsPointIntoTheText) {
    std::optional<ExportDocument> document =
        read("HA" + HEADER + "$PBExportComments$c\r\nsource\n" + BINARY_SECTION_MARKER);
    ASSERT_TRUE(document);
    const char* text = document->text.get();
    EXPECT_EQ(document->entry_text, text + HEADER.size() + 21);
    EXPECT_EQ(document->binary_section, document->entry_text + 7);
}

// TARVIK_IMPORT_LINE_ENDS=any reads the file as its CR LF checkout reads,
// with the CRs put in place in the reader's one buffer: at either end of
// the text, inside runs, across the blocks and chunks it is read in, and
// for the odd-sized file behind FF FE that its CRs make 16-bit text.
TEST_F(ExportFileTest, AnyLineEndsReadsWhatTheCrLfCheckoutReads) {
    const std::string header = "$PBExportHeader$w_main.srw\n";
    std::string long_lines = header;
    for (int i = 0; long_lines.size() < 200000; ++i) long_lines += i % 3 ? "ab\n" : "c\r\n";
    struct Case {
        const char* label;
        std::string bytes;
        const char* entry_text;  // null when refused, or when long
    } cases[] = {
        {"only a header", header, ""},
        {"a lone LF at the very end", header + "a\nb\n", "a\r\nb\r\n"},
        {"a CR LF stays", header + "a\r\nb\r", "a\r\nb\r"},
        {"an LF in a run's count", header + "x$$HEX\n1$$4100$$ENDHEX$$\n", "xA\r\n"},
        {"a run cut at the end", header + "x$$HEX1$$41", nullptr},
        {"an LF before the header", "\n" + header, nullptr},
        {"HA", "HA" + header + "\n", "\r\n"},
        {"16-bit", sixteen_bit(header + "a\n\n"), "a\r\n\r\n"},
        // Behind FF FE but of an odd size, the file is read by bytes, each LF
        // byte gets a CR, and an odd number of them makes it 16-bit text.
        {"16-bit text of an odd size", sixteen_bit(header + "a") + "\n", nullptr},
        {"16-bit text made even by its CRs", sixteen_bit(header + "a\n") + "\n", nullptr},
        {"long 8-bit text", long_lines, nullptr},
        {"long 16-bit text", sixteen_bit(long_lines), nullptr},
    };
    for (const Case& c : cases) {
        ExportDocument document;
        const int result =
            read_export_file_with_line_ends(write(c.bytes).c_str(), document, LineEnds::ANY);
        ExportDocument checkout;
        const int expected =
            read_export_file(write(with_crlf_line_ends(c.bytes)).c_str(), checkout);
        ASSERT_EQ(result, expected) << c.label;
        if (c.entry_text != nullptr) {
            ASSERT_EQ(result, 1) << c.label;
            EXPECT_STREQ(document.entry_text, c.entry_text) << c.label;
        }
        if (result == 0) continue;
        EXPECT_EQ(document.entry_name, "w_main") << c.label;
        EXPECT_STREQ(document.entry_text, checkout.entry_text) << c.label;
    }
}

TEST_F(ExportFileTest, ProbeLeavesTheFileAtTheText) {
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        std::uint64_t size;
        int next;  // the next byte read, EOF when none
    } cases[] = {
        {std::string("\xff\xfe" "a\0", 4), TextEncoding::SIXTEEN_BIT, 2, 'a'},
        {"\xff\xfe" "a", TextEncoding::EIGHT_BIT, 3, 0xff},
        {"HAb", TextEncoding::EIGHT_BIT, 1, 'b'},
        {"Hb", TextEncoding::EIGHT_BIT, 2, 'H'},
        {"\xff", TextEncoding::EIGHT_BIT, 1, 0xff},
        {"", TextEncoding::EIGHT_BIT, 0, EOF},
    };
    for (const Case& c : cases) {
        std::string path = write(c.bytes);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::uint64_t size = c.bytes.size();
        EXPECT_EQ(probe_encoding(file, size), c.encoding) << c.bytes;
        EXPECT_EQ(size, c.size) << c.bytes;
        EXPECT_EQ(std::fgetc(file), c.next) << c.bytes;
        std::fclose(file);
    }
}

}  // namespace
