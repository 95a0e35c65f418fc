// The wide edition's export files and list files: decoding each encoding to
// whole units, refusing what cannot be decoded without changing a
// character, the header on units, and the three encodings written back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/line_reader.h"
#include "platform/platform.h"
#include "source/line_ends.h"
#include "source/list_text.h"
#include "source/wide_export_file.h"
#include "source/wide_export_writer.h"
#include "support/utf16le_bytes.h"

namespace fs = std::filesystem;

namespace {

// Texts in the system's 8-bit form differ per system (UTF-8 on POSIX, the
// ANSI code page on Windows), so expectations are made through it.
std::string to_system(std::u16string_view units) {
    // A conversion that fails is reported in the calling test, but the helper still returns.
    // ASSERT cannot be used here, as it needs a function that returns void.
    std::string text;
    std::size_t bad_at = 0;
    EXPECT_TRUE(platform::utf16_to_system(units, text, bad_at));
    return text;
}

// ---- decoding ------------------------------------------------------------------

TEST(WideExportBytes, EachEncodingGivesWholeUnits) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {"UTF-16 behind its mark", "\xFF\xFE" + utf16le(u"a\u4E2D\U0001F600"),
         u"a\u4E2D\U0001F600"},
        {"UTF-8 behind its mark", "\xEF\xBB\xBF" "a\xE4\xB8\xAD", u"a\u4E2D"},
        {"a run is whole units", "x$$HEX3$$2d4e3dd800de$$ENDHEX$$y", u"x\u4E2D\U0001F600y"},
        {"HA is skipped", "HAx$$HEX1$$a000$$ENDHEX$$y", u"x\u00A0y"},
        {"8-bit text in the system's form", "a" + to_system(u"\u00E9"), u"a\u00E9"},
        // Decoded in place: the units overtake the bytes they came from.
        {"beyond ASCII late in a long text",
         std::string(300, 'a') + to_system(u"\u00E9") + std::string(300, 'b') +
             "$$HEX1$$2d4e$$ENDHEX$$c",
         std::u16string(300, u'a') + u"\u00E9" + std::u16string(300, u'b') + u"\u4E2Dc"},
        {"a zero group stays (the header reads up to it)", "a$$HEX1$$0000$$ENDHEX$$b",
         std::u16string(u"a\0b", 3)},
        {"runs are not decoded in UTF-16", "\xFF\xFE" + utf16le(u"$$HEX1$$4100$$ENDHEX$$"),
         u"$$HEX1$$4100$$ENDHEX$$"},
        // Past the mark U+FEFF is a character, as the IDE writes one into
        // templates: in each form, and beside a pair that is still checked.
        {"U+FEFF inside UTF-16", "\xFF\xFE" + utf16le(u"a\n\uFEFF<\uFEFF\U0001F600"),
         u"a\n\uFEFF<\uFEFF\U0001F600"},
        {"U+FEFF inside UTF-8", "\xEF\xBB\xBF" "a\xEF\xBB\xBF<", u"a\uFEFF<"},
        {"U+FEFF from a run", "HAa$$HEX1$$fffe$$ENDHEX$$<", u"a\uFEFF<"},
        {"empty file", "", u""},
    };
    // In a run the count gives the units, and each unit is four hex digits with the low byte
    // first. So "$$HEX3$$2d4e3dd800de$$ENDHEX$$" is 0x4E2D, 0xD83D and 0xDE00, and the last two
    // form the pair for U+1F600.
    for (const Case& c : cases) {
        std::u16string units;
        WideTextError error;
        // No import encoding is passed, so unmarked text is read by the default, which is the
        // system's 8-bit form. The UTF-8 reading of such text has a test of its own further down.
        ASSERT_TRUE(decode_wide_export_bytes(c.bytes, units, error)) << c.what;
        EXPECT_EQ(units, c.units) << c.what;
    }
}

TEST(WideExportBytes, WhatWouldChangeACharacterIsRefusedWithItsLine) {
    struct Case {
        const char* what;
        std::string bytes;
        WideTextFault fault;
        std::size_t line;
    } cases[] = {
        {"odd UTF-16", "\xFF\xFE" "a\0b", WideTextFault::ODD_UTF16_SIZE, 0},
        {"bad UTF-8", "\xEF\xBB\xBF" "a\r\nb\xC3(", WideTextFault::BAD_UTF8, 2},
        {"bad 8-bit", std::string(200, 'x') + "\nb\nc\xFF", WideTextFault::BAD_SYSTEM_TEXT, 3},
        {"unpaired in UTF-16", "\xFF\xFE" + utf16le(u"a\nb") + std::string("\x00\xD8", 2),
         WideTextFault::UNPAIRED_SURROGATE, 2},
        {"unpaired from a run", "a\n$$HEX1$$00dc$$ENDHEX$$", WideTextFault::UNPAIRED_SURROGATE, 2},
        {"unpaired behind a U+FEFF",
         "\xFF\xFE" + utf16le(u"\uFEFF\n\uFEFF") + std::string("\x00\xD8", 2),
         WideTextFault::UNPAIRED_SURROGATE, 2},
        {"unpaired after a U+FEFF from a run", "a\n$$HEX2$$fffe00dc$$ENDHEX$$",
         WideTextFault::UNPAIRED_SURROGATE, 2},
        {"malformed run", "a\r\n$$HEX2$$4100$$ENDHEX$$", WideTextFault::BAD_HEX_RUN, 2},
    };
    // Lines count from 1, and 0 means that the fault belongs to no line, as with an odd size. In
    // the malformed run the count promises two units but only one group of digits follows. The
    // lone halves are built as strings of length 2 because their first byte is NUL.
    for (const Case& c : cases) {
        std::u16string units;
        WideTextError error;
        std::size_t bad_at = 0;
        // Every byte is some character in a single-byte code page.
        if (c.fault == WideTextFault::BAD_SYSTEM_TEXT &&
            platform::system_to_utf16(c.bytes, units, bad_at))
            continue;
        // A refusal is judged by its return value, its kind and its line. The content of the units
        // after a failure is not checked, so callers should not take a meaning for it from here.
        EXPECT_FALSE(decode_wide_export_bytes(c.bytes, units, error)) << c.what;
        EXPECT_EQ(error.fault, c.fault) << c.what;
        EXPECT_EQ(error.line, c.line) << c.what;
    }
}

// ---- the header on units --------------------------------------------------------

TEST(WideExportHeader, SplitsLikeThe8BitReaderAndKeepsTheNameAsUtf8) {
    WideExportDocument document;
    // The parser works on a document that already holds units, so set_wide_text has to come first.
    // The blank between ".sru" and the CR LF is accepted and does not become part of the name.
    set_wide_text(document,
                  u"$PBExportHeader$\u00E9t\u00E9.sru \r\n$PBExportComments$\u00B0~t\r\n"
                  u"text\r\nStart of PowerBuilder Binary Data Section");
    ASSERT_EQ(parse_wide_export_header(document), 1);
    EXPECT_EQ(document.entry_name, "\xC3\xA9t\xC3\xA9");
    // The comment is turned into UTF-8 but its escape is not resolved: "~t" stays two characters.
    // The writer test below shows the opposite direction, where a tab is written as "~t".
    EXPECT_EQ(document.comments, "\xC2\xB0~t");
    EXPECT_EQ(document.entry_type, 6);
    // The text ends before the LF that precedes the binary section's first line, so its CR is
    // still there. Code that joins the two parts again has to allow for that missing LF.
    EXPECT_EQ(std::u16string(document.entry_text), u"text\r");
    ASSERT_NE(document.binary_section, nullptr);
    EXPECT_EQ(std::u16string(document.binary_section),
              u"Start of PowerBuilder Binary Data Section");

    // The extension must match in letter case. The unit U+0175 has the low byte 0x75, which is
    // 'u', so a parser that narrowed units to bytes would take it for ".sru". Both header lines
    // need CR LF, and a leading "HA" is refused because decoding removes it before the header is
    // parsed.
    const char16_t* wrong[] = {
        u"$PBExportHeader$a.sRu\r\n", u"$PBExportHeader$a.sr\u0175\r\n",
        u"$PBExportHeader$a.sru\n",   u"$PBExportHeader$a.sru\r\n$PBExportComments$x\n",
        u"HA$PBExportHeader$a.sru\r\n",
    };
    for (const char16_t* text : wrong) {
        WideExportDocument refused;
        set_wide_text(refused, text);
        EXPECT_EQ(parse_wide_export_header(refused), 0);
    }
    WideExportDocument long_name;
    // The limit on the name counts units, not UTF-8 bytes: 299 of these letters pass although they
    // take 598 bytes, and 300 are refused. The same document is filled again for the second case,
    // so setting a text replaces the former one.
    set_wide_text(long_name, u"$PBExportHeader$" + std::u16string(299, u'\u00E9') + u".srw\r\n");
    EXPECT_EQ(parse_wide_export_header(long_name), 1);
    set_wide_text(long_name, u"$PBExportHeader$" + std::u16string(300, u'\u00E9') + u".srw\r\n");
    EXPECT_EQ(parse_wide_export_header(long_name), 0);
}

TEST(WideExportHeader, KeepsNamesAndCommentsNoCodePageHolds) {
    WideExportDocument document;
    set_wide_text(document,
                  u"$PBExportHeader$w_\u4E2D\U0001F600.srw\r\n$PBExportComments$\u0159\r\nx");
    ASSERT_EQ(parse_wide_export_header(document), 1);
    // The pair in the name becomes one four-byte UTF-8 sequence. Converting its halves one by one
    // would give encoded surrogates, which are not valid UTF-8.
    EXPECT_EQ(document.entry_name, "w_\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(document.comments, "\xC5\x99");

    // Written back, whatever the system's code page.
    std::string out;
    std::size_t bad_line = 0;
    // The writer takes the name as UTF-8, just as the parser left it, but the comment and the text
    // as units. Type 7 gives the extension ".srw".
    ASSERT_TRUE(wide_export_bytes(document.entry_name, 7, u"\u0159", u"x", ExportEncoding::UTF8,
                                  out, bad_line));
    EXPECT_EQ(out,
              "\xEF\xBB\xBF$PBExportHeader$w_\xE4\xB8\xAD\xF0\x9F\x98\x80.srw\r\n"
              "$PBExportComments$\xC5\x99\r\nx");
}

// ---- writing ---------------------------------------------------------------------

// TARVIK_IMPORT_LINE_ENDS=any reads the file as its CR LF checkout reads,
// with the CRs put in place in the units' buffer: at either end of the
// text, in each form, across the blocks it is moved in, and for the
// odd-sized file behind FF FE that its CRs make UTF-16.
TEST(WideExportFile, AnyLineEndsReadsWhatTheCrLfCheckoutReads) {
    // The random suffix keeps test processes that run at the same time out of each other's
    // directory.
    const fs::path dir =
        fs::temp_directory_path() / ("tarvik_wide_lf_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const auto write = [&](const char* name, const std::string& bytes) {
        // The stream is a temporary that is destroyed at the end of this statement, so the bytes
        // are on file before a reader opens the path. Binary mode matters because text mode on
        // Windows would turn LF into CR LF and spoil the cases about lone LFs.
        std::ofstream((dir / name).string(), std::ios::binary) << bytes;
        return (dir / name).string();
    };
    const std::u16string header = u"$PBExportHeader$w_main.srw\n";
    std::u16string long_lines = header;
    // Every third line, beginning with the first, already ends in CR LF and the others in a lone
    // LF. The places that need a CR are therefore unevenly spaced, and the text is 200000 units or
    // more.
    for (int i = 0; long_lines.size() < 200000; ++i) long_lines += i % 3 ? u"a\u00E9\n" : u"c\r\n";
    // U+0A0D is stored as the bytes 0D 0A, which look like a CR LF but are one character. The
    // UTF-16 row checks that this character comes through unchanged while the real LFs around it
    // get their CRs.
    struct Case {
        const char* label;
        std::string bytes;
        const char16_t* entry_text;  // null when refused, or when long
    } cases[] = {
        {"only a header", to_system(header), u""},
        {"a lone LF at the very end", to_system(header + u"a\nb\n"), u"a\r\nb\r\n"},
        {"HA with an LF in a run's count", "HA" + to_system(header) + "$$HEX\n1$$e900$$ENDHEX$$\n",
         u"\u00E9\r\n"},
        {"a run cut at the end", to_system(header) + "x$$HEX1$$41", nullptr},
        {"UTF-8", "\xEF\xBB\xBF" + to_system(header) + "\xE4\xB8\xAD\n", u"\u4E2D\r\n"},
        {"UTF-16", "\xFF\xFE" + utf16le(header + u"\u4E2D\n\u0A0D\n"), u"\u4E2D\r\n\u0A0D\r\n"},
        // Behind FF FE but of an odd size, the file is read by bytes, each LF
        // byte gets a CR, and an odd number of them makes it UTF-16.
        {"UTF-16 of an odd size", "\xFF\xFE" + utf16le(header + u"a") + "\n", nullptr},
        {"UTF-16 made even by its CRs", "\xFF\xFE" + utf16le(header + u"a\n") + "\n", nullptr},
        {"long 8-bit text", to_system(long_lines), nullptr},
        {"long UTF-16 text", "\xFF\xFE" + utf16le(long_lines), nullptr},
    };
    for (const Case& c : cases) {
        WideExportDocument document;
        // The same bytes are read in two ways: here as they are with LineEnds::ANY, and below by
        // the plain reader after with_crlf_line_ends has changed them. The second result is the
        // expectation, so even the long texts need no written-out answer.
        const int result = read_wide_export_file_with_line_ends(write("any.srw", c.bytes).c_str(),
                                                                document, LineEnds::ANY);
        WideExportDocument checkout;
        const int expected = read_wide_export_file(
            write("checkout.srw", with_crlf_line_ends(c.bytes)).c_str(), checkout);
        // Both readers may refuse a file, and that counts as agreement. A row with a null
        // entry_text therefore does not say whether its file is accepted.
        ASSERT_EQ(result, expected) << c.label;
        if (c.entry_text != nullptr) {
            ASSERT_EQ(result, 1) << c.label;
            EXPECT_EQ(std::u16string(document.entry_text), c.entry_text) << c.label;
        }
        // A refused document has no content to compare.
        if (result == 0) continue;
        EXPECT_EQ(document.entry_name, "w_main") << c.label;
        // Pointer and size are given so that the whole buffer is compared, as a string built from
        // the pointer alone would stop at the first NUL.
        EXPECT_EQ(std::u16string(document.text.get(), document.size),
                  std::u16string(checkout.text.get(), checkout.size))
            << c.label;
    }
    std::error_code ignored;
    // The overload with an error code does not throw, so a directory that cannot be removed does
    // not fail the test.
    fs::remove_all(dir, ignored);
}

// The IDE writes U+FEFF into a DataWindow's XHTML template; each form of it
// reaches the library as the one unit, whatever the line ends are read as.
TEST(WideExportFile, FeffInsideTheTextIsAUnitOfIt) {
    const fs::path dir =
        fs::temp_directory_path() / ("tarvik_wide_feff_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const std::string path = (dir / "d_x.srd").string();
    const std::u16string header = u"$PBExportHeader$d_x.srd\r\n";
    const std::u16string text = u"xhtml=\"\uFEFF<form name=~\"d_x~\">\"\r\n";
    const std::string ascii_header = "$PBExportHeader$d_x.srd\r\n";
    // The three forms spell one document: U+FEFF is a unit in the first, the bytes EF BB BF in the
    // second, and a run in the third, where "fffe" has its low byte first. The leading FF FE or EF
    // BB BF is the file's mark and does not reach the text.
    const std::string forms[] = {
        "\xFF\xFE" + utf16le(header + text),
        "\xEF\xBB\xBF" + ascii_header + "xhtml=\"\xEF\xBB\xBF<form name=~\"d_x~\">\"\r\n",
        "HA" + ascii_header + "xhtml=\"$$HEX1$$fffe$$ENDHEX$$<form name=~\"d_x~\">\"\r\n",
    };
    for (const std::string& bytes : forms) {
        std::ofstream(path, std::ios::binary) << bytes;
        // The lines already end in CR LF, so reading them with ANY must add nothing and give the
        // same units as CRLF.
        for (const LineEnds line_ends : {LineEnds::CRLF, LineEnds::ANY}) {
            WideExportDocument document;
            testing::internal::CaptureStdout();
            const int read =
                read_wide_export_file_with_line_ends(path.c_str(), document, line_ends);
            // Reading must print nothing, not even a warning about the inner U+FEFF. The capture
            // is ended before the ASSERT below, since leaving the test with it open would disturb
            // the next capture.
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << bytes;
            ASSERT_EQ(read, 1) << bytes;
            EXPECT_EQ(document.entry_name, "d_x");
            EXPECT_EQ(std::u16string(document.entry_text), text) << bytes;
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

TEST(WideExportWriter, WritesEachEncoding) {
    const std::u16string text = u"a\u00B0 b\u4E2D\r\n";
    struct Case {
        ExportEncoding encoding;
        std::string bytes;
    } cases[] = {
        {ExportEncoding::UTF16,
         "\xFF\xFE" + utf16le(u"$PBExportHeader$n.srw\r\n$PBExportComments$c~t\r\n" + text)},
        {ExportEncoding::UTF8,
         "\xEF\xBB\xBF$PBExportHeader$n.srw\r\n$PBExportComments$c~t\r\n"
         "a\xC2\xB0 b\xE4\xB8\xAD\r\n"},
        {ExportEncoding::HEXASCII,
         "HA$PBExportHeader$n.srw\r\n$PBExportComments$c~t\r\n"
         "a$$HEX2$$b0002000$$ENDHEX$$b$$HEX1$$2d4e$$ENDHEX$$\r\n"},
    };
    // In the HEXASCII row the blank behind U+00B0 joins its run, which gives a count of 2 and the
    // digits b000 2000. The letter b ends that run, U+4E2D opens another, and the CR LF stays
    // plain. The tab in the comment comes out as "~t" in all three encodings.
    for (const Case& c : cases) {
        std::string out;
        std::size_t bad_line = 9;
        ASSERT_TRUE(wide_export_bytes("n", 7, u"c\t", text, c.encoding, out, bad_line));
        EXPECT_EQ(out, c.bytes);
    }
    std::string out;
    std::size_t bad_line = 0;
    std::u16string unpaired = u"a\r\nb";
    unpaired += static_cast<char16_t>(0xD800);
    EXPECT_FALSE(wide_export_bytes("n", 7, u"", unpaired, ExportEncoding::UTF8, out, bad_line));
    EXPECT_EQ(bad_line, 2u);
}

TEST(WideExportWriter, HexasciiGivesBackTheRunsAFileWasReadFrom) {
    // As source-control integrations write them: blanks behind a character
    // beyond ASCII join its run, blanks before one do not.
    const std::string files[] = {
        "HA$PBExportHeader$x.srw\r\nstring s = \"3$$HEX2$$bd002000$$ENDHEX$$Floppy (A:)\"\r\n",
        "HA$PBExportHeader$x.srw\r\n"
        "// Copyright $$HEX2$$a9002000$$ENDHEX$$1996 and$$HEX1$$a000$$ENDHEX$$-1\r\n",
        "HA$PBExportHeader$x.srw\r\ncan$$HEX1$$1920$$ENDHEX$$t$$HEX1$$b000$$ENDHEX$$\r\n",
        "HA$PBExportHeader$d_x.srd\r\nxhtml=\"$$HEX1$$fffe$$ENDHEX$$<form name=~\"d_x~\">\"\r\n",
    };
    // Each file is decoded and encoded again and must come back byte for byte. That holds only if
    // the encoder draws the borders of its runs where these files have them:
    // "$$HEX2$$bd002000$$ENDHEX$$" takes in the blank, while the blank between "1996" and "and"
    // stays plain.
    for (const std::string& file : files) {
        std::u16string units;
        WideTextError error;
        ASSERT_TRUE(decode_wide_export_bytes(file, units, error));
        // Decoding drops the leading "HA" and append_hexascii does not write it, so the caller has
        // to put it in front.
        std::string out = "HA";
        append_hexascii(units, out);
        EXPECT_EQ(out, file);
    }
}

TEST(WideExportWriter, HexasciiKeepsATextThatSpellsARun) {
    const std::u16string units = u"x$$HEX1$$4100$$ENDHEX$$";
    std::string out;
    append_hexascii(units, out);
    // Only the first '$' is put in a run, as 2400, which is 0x0024 with its low byte first. A
    // single '$' is then left before "HEX1", so the decoder no longer sees the start of a run
    // there. Without this the text would come back as "xA".
    EXPECT_EQ(out, "x$$HEX1$$2400$$ENDHEX$$$HEX1$$4100$$ENDHEX$$");
    std::u16string back;
    WideTextError error;
    ASSERT_TRUE(decode_wide_export_bytes(out, back, error));
    EXPECT_EQ(back, units);
}

TEST(WideExportWriter, EncodingNames) {
    // The variable goes from UTF16 to UTF8, to HEXASCII and back to UTF16, so every accepted name
    // must change it and a parser that left it alone would be noticed.
    ExportEncoding encoding = ExportEncoding::UTF16;
    EXPECT_TRUE(parse_export_encoding("UTF8", encoding));
    EXPECT_EQ(encoding, ExportEncoding::UTF8);
    EXPECT_TRUE(parse_export_encoding("hexascii", encoding));
    EXPECT_EQ(encoding, ExportEncoding::HEXASCII);
    EXPECT_TRUE(parse_export_encoding("utf16", encoding));
    EXPECT_EQ(encoding, ExportEncoding::UTF16);
    // The names are matched whole and without trimming: only letter case is free, so a hyphen or a
    // blank at the end is refused.
    for (const char* wrong : {"utf-8", "", "ansi", "utf16 "})
        EXPECT_FALSE(parse_export_encoding(wrong, encoding)) << wrong;
}

TEST(WideExportWriter, EncodingFromTheEnvironment) {
    // This is the variable's own name between percent signs, the text that a Windows command line
    // leaves when it expands a variable that is not set. It is treated like an unset one and gives
    // UTF16 without a message.
    const std::string reference = std::string("%") + EXPORT_ENCODING_VARIABLE + "%";
    struct Case {
        const char* value;  // null: not set
        bool accepted;
        ExportEncoding encoding;
    } cases[] = {
        {nullptr, true, ExportEncoding::UTF16},
        {"", true, ExportEncoding::UTF16},
        {"HexAscii", true, ExportEncoding::HEXASCII},
        {"utf8", true, ExportEncoding::UTF8},
        {reference.c_str(), true, ExportEncoding::UTF16},
        {"utf-8", false, ExportEncoding::UTF16},
    };
    std::string saved;
    // The environment belongs to the whole process, so the former value is kept and put back at
    // the end. Whether it was set is kept apart from the value, because an empty value and an
    // unset variable are not the same state.
    const bool was_set = platform::get_env(EXPORT_ENCODING_VARIABLE, saved);
    for (const Case& c : cases) {
        const std::string shown = c.value != nullptr ? c.value : "(unset)";
        ASSERT_TRUE(platform::set_env(EXPORT_ENCODING_VARIABLE, c.value)) << shown;
        // The start value is UTF8 so that the default can be seen to be written. A refused value
        // also leaves UTF16 behind, so the return value has to be checked and the encoding alone
        // does not show the failure.
        ExportEncoding encoding = ExportEncoding::UTF8;
        testing::internal::CaptureStdout();
        // The settings are read anew for each row, after the variable has been changed, since
        // settings read earlier could not show the new value.
        EXPECT_EQ(export_encoding_of(read_settings(), encoding), c.accepted) << shown;
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(encoding, c.encoding) << shown;
        // Something is printed exactly when the value is refused.
        EXPECT_EQ(printed.empty(), c.accepted) << printed;
    }
    // A null pointer removes the variable, as in the first row.
    platform::set_env(EXPORT_ENCODING_VARIABLE, was_set ? saved.c_str() : nullptr);
}

// TARVIK_IMPORT_ENCODING=utf8: the text of a file that is neither UTF-16
// nor behind the UTF-8 mark is UTF-8, HA files included; runs stay units.
TEST(WideExportBytes, UnmarkedTextIsUtf8UnderTheUtf8Encoding) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {"plain", "Men\xC3\xBC\r\n", u"Men\u00FC\r\n"},
        {"between runs", "\xC3\xBC$$HEX1$$2d4e$$ENDHEX$$\xE4\xB8\xAD", u"\u00FC\u4E2D\u4E2D"},
        {"HA", "HAMen\xC3\xBC", u"Men\u00FC"},
        {"behind the mark as ever",
         "\xEF\xBB\xBF"
         "\xC3\xBC",
         u"\u00FC"},
        {"UTF-16 as ever", "\xFF\xFE" + utf16le(u"\u00FC"), u"\u00FC"},
    };
    // The setting changes only how unmarked text is read. Around a run the bytes are UTF-8 and the
    // run itself still holds UTF-16 units, so "\xC3\xBC$$HEX1$$2d4e$$ENDHEX$$" gives U+00FC and
    // U+4E2D.
    for (const Case& c : cases) {
        std::u16string units;
        WideTextError error;
        ASSERT_TRUE(decode_wide_export_bytes(c.bytes, units, error, ImportEncoding::UTF8))
            << c.what;
        EXPECT_EQ(units, c.units) << c.what;
    }
    std::u16string units;
    WideTextError error;
    // The byte \xFC cannot begin a UTF-8 sequence. It stands behind two line ends, with a decoded
    // run between them, and the run must not upset the line count.
    EXPECT_FALSE(decode_wide_export_bytes("a\r\n$$HEX1$$2d4e$$ENDHEX$$\r\nMen\xFC\r\n", units,
                                          error, ImportEncoding::UTF8));
    EXPECT_EQ(error.fault, WideTextFault::BAD_UTF8);
    EXPECT_EQ(error.line, 3u);
}

// ---- list files (PBG, PBT, PBR) ---------------------------------------------------

TEST(ListText, MarkedFilesAreDecodedByEdition) {
    // The literals with \x1A are split because a hex escape takes in all hex digits that follow,
    // so "\x1Ac" would be read as one unit.
    struct Case {
        const char* what;
        std::string bytes;
        bool wide;
        std::string text;
    } cases[] = {
        {"UTF-16, 8-bit edition", "\xFF\xFE" + utf16le(u"a\u00E9\r\nb\x1A" u"c"), false,
         to_system(u"a\u00E9\nb")},
        {"UTF-16, wide edition", "\xFF\xFE" + utf16le(u"\u00E9\r\n"), true, to_system(u"\u00E9\n")},
        {"UTF-8 mark skipped", "\xEF\xBB\xBF" "a\xFF\r\n", false, "a\xFF\n"},
        {"UTF-8 decoded", "\xEF\xBB\xBF" "a\xC3\xA9\r\n", true, to_system(u"a\u00E9\n")},
    };
    // CR LF becomes LF, and byte 26 ends the text, so the "c" behind it is lost. With the UTF-8
    // mark the edition decides: the 8-bit one keeps the bytes, even an invalid \xFF, and the wide
    // one decodes them and gives the system's form.
    for (const Case& c : cases) {
        std::string text;
        WideTextError error;
        ASSERT_TRUE(decode_marked_text(c.bytes, c.wide, text, error)) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
    struct Refused {
        std::string bytes;
        bool wide;
        WideTextFault fault;
    } refused[] = {
        {"\xFF\xFE" "a", false, WideTextFault::ODD_UTF16_SIZE},
        {"\xFF\xFE" + utf16le(u"a\n") + std::string("\x00\xDC", 2), true,
         WideTextFault::UNPAIRED_SURROGATE},
        {"\xEF\xBB\xBF" "a\xFF", true, WideTextFault::BAD_UTF8},
        {"\xFF\xFE" + utf16le(u"\uFEFF"), false, WideTextFault::INNER_BYTE_ORDER_MARK},
    };
    // A list file may not hold U+FEFF past its mark, unlike an export file, where it is an
    // ordinary character. The invalid \xFF is refused here because the row asks for the wide
    // edition, while the 8-bit edition accepts it above.
    for (const Refused& r : refused) {
        std::string text;
        WideTextError error;
        EXPECT_FALSE(decode_marked_text(r.bytes, r.wide, text, error));
        EXPECT_EQ(error.fault, r.fault);
    }
}

TEST(ScriptText, MarkedScriptsAreDecodedWithTheirLines) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"UTF-8 mark skipped, bytes kept", "\xEF\xBB\xBF" "# a\xFF\r\necho b\r\n",
         "# a\xFF\necho b\n"},
        // Behind byte 26 nothing is read, so nothing there is refused.
        {"UTF-16 in the system's form",
         "\xFF\xFE" + utf16le(u"echo \u00E9\r\nx\x1A" u"\xD800"), to_system(u"echo \u00E9\nx")},
        {"empty UTF-16", "\xFF\xFE", ""},
    };
    // There is no edition to pass for a script. Bytes behind a UTF-8 mark are kept unchanged, so
    // \xFF passes, while UTF-16 is converted to the system's form. A file with nothing but its
    // mark is valid and gives an empty text.
    for (const Case& c : cases) {
        std::string text;
        ScriptTextError error;
        ASSERT_TRUE(decode_marked_script(c.bytes, text, error)) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
    struct Refused {
        const char* what;
        std::string bytes;
        ScriptTextFault fault;
        std::size_t line;
    } refused[] = {
        {"odd size", "\xFF\xFE" "a", ScriptTextFault::ODD_UTF16_SIZE, 0},
        {"unpaired surrogate on line 3",
         "\xFF\xFE" + utf16le(u"a\r\n\r\nb") + std::string("\x00\xDC", 2) + utf16le(u"\r\nc"),
         ScriptTextFault::UNCONVERTIBLE, 3},
    };
    for (const Refused& r : refused) {
        std::string text;
        ScriptTextError error;
        EXPECT_FALSE(decode_marked_script(r.bytes, text, error)) << r.what;
        EXPECT_EQ(error.fault, r.fault) << r.what;
        EXPECT_EQ(error.line, r.line) << r.what;
    }
}

TEST(ListText, UnmarkedFilesAreReadAsBefore) {
    const fs::path path = fs::temp_directory_path() / "tarvik_list_text_test.pbg";
    struct Case {
        std::string bytes;
        bool wide;
        std::string read;
    } cases[] = {
        {"a\xFF\r\nb", true, "a\xFF\nb"},
        {"H\xFE\r\n", true, "H\xFE\n"},
        // A marked file, decoded on opening, reads through the same file.
        {"\xFF\xFE" + utf16le(u"x\r\ny"), false, "x\ny"},
    };
    int error_number = 0;
    WideTextError error;
    for (const Case& c : cases) {
        // The same path is written again for each row, and opening it for output drops the former
        // content.
        std::ofstream(path, std::ios::binary) << c.bytes;
        platform::TextFile file;
        ASSERT_EQ(open_list_text(file, path.string().c_str(), c.wide, ImportEncoding::SYSTEM,
                                 error_number, error),
                  ListOpen::OPENED);
        std::string read;
        // The result stays an int until it has been compared with EOF. The first row holds the
        // byte \xFF, which as a signed char could not be told from an EOF of -1.
        for (int ch = platform::text_getc(file); ch != EOF; ch = platform::text_getc(file))
            read += static_cast<char>(ch);
        EXPECT_EQ(read, c.read);
    }
    fs::remove(path);
    platform::TextFile file;
    // The file has just been removed, so this open must fail as CANT_OPEN, which is kept apart
    // from REFUSED for a file that exists but cannot be decoded.
    EXPECT_EQ(open_list_text(file, path.string().c_str(), false, ImportEncoding::SYSTEM,
                             error_number, error),
              ListOpen::CANT_OPEN);
}

// TARVIK_IMPORT_ENCODING=utf8: a file without a mark is UTF-8 in both
// editions, read in the system's form; a marked one is read as ever.
TEST(ListText, UnmarkedFilesAreUtf8UnderTheUtf8Encoding) {
    const fs::path path = fs::temp_directory_path() / "tarvik_list_utf8_test.pbg";
    struct Case {
        const char* what;
        std::string bytes;
        bool wide;
        ListOpen opened;
        std::string read;
        WideTextFault fault;
        std::size_t line;
    } cases[] = {
        {"8-bit edition", "\"Men\xC3\xBC.srw\"\r\n", false, ListOpen::OPENED,
         to_system(u"\"Men\u00FC.srw\"\n"), WideTextFault::NONE, 0},
        {"wide edition",
         "\"Men\xC3\xBC.srw\"\n\x1A"
         "x",
         true, ListOpen::OPENED, to_system(u"\"Men\u00FC.srw\"\n"), WideTextFault::NONE, 0},
        {"marked as ever",
         "\xEF\xBB\xBF"
         "a\xFF\r\n",
         false, ListOpen::OPENED, "a\xFF\n", WideTextFault::NONE, 0},
        {"invalid UTF-8 with its line", "a\r\nb\r\nMen\xFC\r\n", false, ListOpen::REFUSED, "",
         WideTextFault::BAD_UTF8, 3},
        {"an inner mark", "a\n\xEF\xBB\xBF", true, ListOpen::REFUSED, "",
         WideTextFault::INNER_BYTE_ORDER_MARK, 2},
    };
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary) << c.bytes;
        platform::TextFile file;
        int error_number = 0;
        WideTextError error;
        ASSERT_EQ(open_list_text(file, path.string().c_str(), c.wide, ImportEncoding::UTF8,
                                 error_number, error),
                  c.opened)
            << c.what;
        EXPECT_EQ(error.fault, c.fault) << c.what;
        EXPECT_EQ(error.line, c.line) << c.what;
        // A refused file has no text to read. In the rows that go on, reading ends at byte 26, so
        // the "x" behind it does not appear, and the marked file keeps its \xFF although the
        // setting is UTF-8.
        if (c.opened != ListOpen::OPENED) continue;
        std::string read;
        for (int ch = platform::text_getc(file); ch != EOF; ch = platform::text_getc(file))
            read += static_cast<char>(ch);
        EXPECT_EQ(read, c.read) << c.what;
    }
    fs::remove(path);
}

TEST(ListText, AFileThatCannotBeReadIsReportedOnce) {
    const fs::path path = fs::temp_directory_path() / "tarvik_list_file_test.pbr";
    const std::string name = path.string();
    struct Case {
        const char* bytes;  // null: no such file
        const char* end;
        bool opened;
        std::string printed;
    } cases[] = {
        {nullptr, ".", false, "can't find this file \"" + name + "\".\n"},
        {nullptr, "", false, "can't find this file \"" + name + "\"\n"},
        {"\xFF\xFE" "a", ".", false, "UTF-16 file \"" + name + "\" has an odd number of bytes\n"},
        {"a\r\n", ".", true, ""},
    };
    for (const Case& c : cases) {
        // Removing the file first makes a row with null bytes meet a missing file, whatever an
        // earlier row or run has left.
        fs::remove(path);
        if (c.bytes != nullptr) std::ofstream(path, std::ios::binary) << c.bytes;
        platform::TextFile file;
        testing::internal::CaptureStdout();
        // The function prints the message itself, so a caller that gets false should not print
        // another. The last argument goes behind the quoted name in the message for a missing
        // file, and the message about an odd size does not use it.
        const bool opened = open_list_file(file, name.c_str(), false, ImportEncoding::SYSTEM,
                                           "can't find this file", c.end);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(opened, c.opened) << c.printed;
    }
    fs::remove(path);
}

}  // namespace
