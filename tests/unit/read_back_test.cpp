// An entry's export text read back through a stand-in library, in both
// widths: the buffer each caller asks for, where the text ends, a text read
// in behind another, and a text that fills its buffer without an end, which
// the export, the unchanged import and regenerateall's read-back all refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "base/run.h"
#include "entries/entry_source.h"
#include "orca/binding.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "support/fake_library.h"
#include "support/utf16le_bytes.h"

namespace fs = std::filesystem;

namespace {

struct StandIn {
    std::string written;        // what the export writes, from the buffer's start
    bool fills_buffer = false;  // `written` repeated to the buffer's last byte
    std::int32_t result = ORCA_OK;
    std::int32_t source_size = 10;
    std::vector<std::int32_t> sizes;  // each export's buffer size, in bytes
};
StandIn stand_in;

void write_export(char* buffer, std::int32_t size) {
    const auto room = static_cast<std::size_t>(size);
    if (!stand_in.fills_buffer) {
        std::memcpy(buffer, stand_in.written.data(), std::min(room, stand_in.written.size()));
        return;
    }
    for (std::size_t at = 0; at < room; at += stand_in.written.size())
        std::memcpy(buffer + at, stand_in.written.data(),
                    std::min(room - at, stand_in.written.size()));
}

std::int32_t TARVIK_WINAPI export_narrow(OrcaHandle, const char*, const char*, std::int32_t,
                                         char* buffer, std::int32_t size) {
    stand_in.sizes.push_back(size);
    if (stand_in.result == ORCA_OK) write_export(buffer, size);
    return stand_in.result;
}

std::int32_t TARVIK_WINAPI export_wide(OrcaHandle, const OrcaChar16*, const OrcaChar16*,
                                       std::int32_t, OrcaChar16* buffer, std::int32_t size) {
    stand_in.sizes.push_back(size);
    if (stand_in.result == ORCA_OK) write_export(reinterpret_cast<char*>(buffer), size);
    return stand_in.result;
}

// Only the source size is asked for; a binary part is never there.
std::int32_t TARVIK_WINAPI information_narrow(OrcaHandle, const char*, const char*,
                                              std::int32_t type, OrcaEntryInfo* info) {
    info->source_size = stand_in.source_size;
    return type == 11 ? ORCA_NO_ENTRY : ORCA_OK;
}

std::int32_t TARVIK_WINAPI information_wide(OrcaHandle, const OrcaChar16*, const OrcaChar16*,
                                            std::int32_t type, OrcaEntryInfoW* info) {
    info->source_size = stand_in.source_size;
    return type == 11 ? ORCA_NO_ENTRY : ORCA_OK;
}

void TARVIK_WINAPI no_error_narrow(OrcaHandle, char* buffer, std::int32_t) { buffer[0] = '\0'; }
void TARVIK_WINAPI no_error_wide(OrcaHandle, OrcaChar16* buffer, std::int32_t) {
    buffer[0] = u'\0';
}

bool wide(OrcaTextForm form) { return form == OrcaTextForm::utf16; }

// The text in the library's form: UTF-16LE bytes for the wide one.
std::string library_text(OrcaTextForm form, std::u16string_view ascii) {
    if (wide(form)) return utf16le(ascii);
    return std::string(ascii.begin(), ascii.end());
}

class ReadBack : public ::testing::TestWithParam<OrcaTextForm> {
protected:
    void SetUp() override {
        stand_in = StandIn{};
        orca.library_entry_export = export_narrow;
        orca.library_entry_information = information_narrow;
        orca.session_get_error = no_error_narrow;
        orca_wide.library_entry_export = export_wide;
        orca_wide.library_entry_information = information_wide;
        orca_wide.session_get_error = no_error_wide;
    }

    std::int32_t read(std::size_t expected, ExportRoom room, ExportedText& exported) {
        return orca_entry_read_back("a.pbl", "w_a", 7, expected, room, exported);
    }

    FakeLibrarySession session_{GetParam()};
};

TEST_P(ReadBack, TheRoomIsCountedInBytesForTheExportAndInCharactersElsewhere) {
    stand_in.written = library_text(GetParam(), std::u16string(u"text\0", 5));
    ExportedText exported;
    ASSERT_EQ(read(42, ExportRoom::BYTES, exported), ORCA_OK);
    exported.length = 0;
    ASSERT_EQ(read(42, ExportRoom::CHARACTERS, exported), ORCA_OK);
    const std::int32_t characters = wide(GetParam()) ? 1042 : 542;
    EXPECT_EQ(stand_in.sizes, (std::vector<std::int32_t>{542, characters}));
}

// The terminator is a zero unit of the width, wherever the text's units
// hold a NUL byte and whichever word of four units it falls in.
TEST_P(ReadBack, TheTextEndsAtTheFirstZeroUnit) {
    const std::string end = wide(GetParam()) ? std::string(2, '\0') : std::string(1, '\0');
    std::vector<std::string> texts;
    for (std::size_t length = 0; length <= 9; ++length)
        texts.push_back(library_text(GetParam(), std::u16string(length, u'x')));
    if (wide(GetParam())) {
        texts.push_back(std::string("A\0\0B", 4));              // NUL bytes across two units
        texts.push_back(std::string("\0\x01\0\x41\xE9\0", 6));  // units with a NUL low byte
        texts.push_back(utf16le(u"ab\U0001F600cdefgh\u4E2D"));
    }
    for (const std::string& text : texts) {
        stand_in.written = text + end + library_text(GetParam(), u"after");
        ExportedText exported;
        ASSERT_EQ(read(text.size(), ExportRoom::CHARACTERS, exported), ORCA_OK);
        EXPECT_EQ(exported.text(), text) << text.size();
    }
}

// As the export command puts an entry's binary part behind its source.
TEST_P(ReadBack, ASecondTextIsReadInBehindTheFirst) {
    const std::string end = wide(GetParam()) ? std::string(2, '\0') : std::string(1, '\0');
    ExportedText exported;
    stand_in.written = library_text(GetParam(), u"source") + end;
    ASSERT_EQ(read(6, ExportRoom::BYTES, exported), ORCA_OK);
    stand_in.written = library_text(GetParam(), u"binary") + end;
    ASSERT_EQ(read(6, ExportRoom::BYTES, exported), ORCA_OK);
    EXPECT_EQ(exported.text(), library_text(GetParam(), u"sourcebinary"));
    exported.length = 0;
    ASSERT_EQ(read(6, ExportRoom::BYTES, exported), ORCA_OK);
    EXPECT_EQ(exported.text(), library_text(GetParam(), u"binary"));
}

TEST_P(ReadBack, AFailedCallGivesItsResultAndPrintsNothing) {
    stand_in.result = -4;
    ExportedText exported;
    testing::internal::CaptureStdout();
    EXPECT_EQ(read(10, ExportRoom::CHARACTERS, exported), -4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(exported.length, 0u);
}

// A wide buffer full of ASCII holds a NUL byte in every unit but no zero
// unit: the text has no end within its buffer and may have been cut.
TEST_P(ReadBack, ATextThatFillsItsBufferWithoutAnEndIsCut) {
    stand_in.written = library_text(GetParam(), u"x");
    stand_in.fills_buffer = true;
    ExportedText exported;
    testing::internal::CaptureStdout();
    EXPECT_EQ(read(10, ExportRoom::CHARACTERS, exported), ORCA_TEXT_CUT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(exported.length, 0u);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(orca_succeeded(ORCA_TEXT_CUT));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "the ORCA library's export text has no end within its buffer\n");
}

// regenerateall reads a cut source as one it cannot read (which names
// everything), where it took the cut text before.
TEST_P(ReadBack, RegenerateallReadsACutSourceAsUnreadable) {
    const std::string end = wide(GetParam()) ? std::string(2, '\0') : std::string(1, '\0');
    stand_in.written = library_text(GetParam(), u"global type w_a from w_b\r\n") + end;
    std::string text;
    ASSERT_TRUE(library_entry_source("a.pbl", "w_a", 7, text));
    EXPECT_EQ(text, "global type w_a from w_b\r\n");
    EXPECT_EQ(library_entry_ancestry("a.pbl", "w_a", 7).ancestor, "w_b");
    stand_in.written = library_text(GetParam(), u"global type w_a from w_b\r\n");
    stand_in.fills_buffer = true;
    EXPECT_FALSE(library_entry_source("a.pbl", "w_a", 7, text));
    EXPECT_EQ(library_entry_ancestry("a.pbl", "w_a", 7).ancestor, "");
}

// The export writes no file from a cut text, where it wrote the cut text.
TEST_P(ReadBack, TheExportWritesNoFileFromACutText) {
    const fs::path dir =
        fs::temp_directory_path() / ("tarvik_read_back_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.pbl") << "";
    const std::string line = "export " + (dir / "a.pbl").string() + ", w_a, win, " + dir.string();
    const std::string end = wide(GetParam()) ? std::string(2, '\0') : std::string(1, '\0');
    ScriptRun run;
    stand_in.written = library_text(GetParam(), u"forward") + end;
    testing::internal::CaptureStdout();
    const int whole = dispatch_command(run, line);
    testing::internal::GetCapturedStdout();
    const bool written = fs::exists(dir / "w_a.srw");
    fs::remove(dir / "w_a.srw");
    stand_in.written = library_text(GetParam(), u"forward");
    stand_in.fills_buffer = true;
    testing::internal::CaptureStdout();
    const int cut = dispatch_command(run, line);
    const std::string printed = testing::internal::GetCapturedStdout();
    const bool cut_written = fs::exists(dir / "w_a.srw");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    EXPECT_EQ(whole, 1);
    EXPECT_TRUE(written);
    EXPECT_EQ(cut, 0);
    EXPECT_NE(printed.find("the ORCA library's export text has no end within its buffer\n"),
              std::string::npos)
        << printed;
    EXPECT_FALSE(cut_written);
}

INSTANTIATE_TEST_SUITE_P(BothWidths, ReadBack,
                         ::testing::Values(OrcaTextForm::ansi, OrcaTextForm::utf16),
                         [](const auto& form) {
                             return std::string(wide(form.param) ? "Wide" : "Narrow");
                         });

}  // namespace
