// Writing export files: entry names that may become file names, the header
// and comment escapes, write failures, and reading back what was written.
#include "source/export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "source/export_file.h"

namespace fs = std::filesystem;

namespace {

// These tests hand names, paths and text to the export functions and compare the exact results,
// byte for byte where a file is written. The name and path rules are checked from tables without
// touching the disk. The tests that write files use a fixture which gives each test its own
// directory, and most of them go through written(), which closes the file before it reads the
// bytes back. One test passes those bytes on to read_export_file, so the writer and the reader
// must agree on the format.
TEST(SafeEntryFileName, RefusesNamesThatLeaveTheDirectoryOrAreNoFileNames) {
    // Device names are refused in either case, and also with an extension or a trailing blank
    // behind them, as "aux.x" and "prn " show. Only the digits 1 and 9 are tried as refusals,
    // while "com10" and "lpt0" are ordinary names.
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"w_main", true},
        {"n_cst_\xe9t\xe9", true},        // bytes above 127
        {"a.b", true},
        {"con_window", true},
        {"com10", true},
        {"lpt0", true},
        {"", true},
        {"..", false},
        {"a..b", false},
        {"../w_main", false},
        {"..\\w_main", false},
        {"sub/w_main", false},
        {"sub\\w_main", false},
        {"/etc/passwd", false},
        {"c:w_main", false},                // a drive, or a stream beside a file
        {"w_main:stream", false},
        {"w*", false},
        {"w?", false},
        {"w\"", false},
        {"w<", false},
        {"w>", false},
        {"w|", false},
        {"w\ttab", false},
        {"w\nline", false},
        {"\x1f", false},
        {"con", false},
        {"CON", false},
        {"Nul", false},
        {"aux.x", false},
        {"prn ", false},
        {"com1", false},
        {"LPT9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_safe_entry_file_name(c.name), c.safe) << c.name;
}

// The type picks the extension, for example 7 gives .srw and 11 gives .bin. Just one separator
// goes: "out//" becomes "out/", and the path then gets its own backslash behind that. An empty
// directory adds no separator at all.
TEST(ExportFilePath, OneTrailingSeparatorIsDroppedFromTheDirectoryItself) {
    struct Case {
        const char* directory;
        std::int32_t type;
        const char* path;
        const char* directory_after;
    } cases[] = {
        {"out", 7, "out\\w_one.srw", "out"},
        {"out/", 7, "out\\w_one.srw", "out"},
        {"out\\", 6, "out\\w_one.sru", "out"},
        {"out//", 0, "out/\\w_one.sra", "out/"},
        {"", 10, "w_one.srx", ""},
        {"", 11, "w_one.bin", ""},
        {"out", 11, "out\\w_one.bin", "out"},
        {"/", 7, "/w_one.srw", "/"},      // the root stays the root
        {"\\", 7, "\\w_one.srw", "\\"},
    };
    for (const Case& c : cases) {
        // The function changes the directory it is given, so each case needs its own modifiable
        // string.
        std::string directory = c.directory;
        EXPECT_EQ(export_file_path(directory, "w_one", c.type), c.path) << c.directory;
        EXPECT_EQ(directory, c.directory_after) << c.directory;
    }
}

class ExportWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps test runs that share the temporary directory apart.
        dir_ = fs::temp_directory_path() /
               ("tarvik_export_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        // With an error code, a removal that fails does not throw out of the teardown.
        fs::remove_all(dir_, ignored);
    }

    // What write_export_text puts into a file.
    std::string written(const char* name, std::int32_t type, const char* comments,
                        const std::string& text) {
        std::string path = (dir_ / "out.sr").string();
        // Binary mode matters: a text stream on Windows would turn each LF into CR LF and spoil
        // the comparison.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        EXPECT_TRUE(write_export_text(file, name, type, comments, text));
        // Closing flushes the stream's buffer, so the reader below sees the whole file.
        std::fclose(file);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

// An empty comment leaves out the whole comments line. Tab, LF and CR become ~t, ~n and ~r, but a
// plain ~ is not doubled.
TEST_F(ExportWriteTest, WritesTheHeaderTheEscapedCommentAndTheText) {
    struct Case {
        const char* comments;
        const char* file;
    } cases[] = {
        {"", "$PBExportHeader$w_main.srw\r\nsource\r\n"},
        {"plain ~ text",
         "$PBExportHeader$w_main.srw\r\n$PBExportComments$plain ~ text\r\nsource\r\n"},
        {"a\tb\nc\rd", "$PBExportHeader$w_main.srw\r\n$PBExportComments$a~tb~nc~rd\r\nsource\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written("w_main", 7, c.comments, "source\r\n"), c.file) << c.comments;
}

TEST_F(ExportWriteTest, EveryLetteredTypeReadsBack) {
    // The loop stops before 11, the type that the path table above names .bin.
    for (std::int32_t type = 0; type <= 10; ++type) {
        std::string bytes = written("entry", type, "a\tcomment", "text\r\n");
        std::string path = (dir_ / "back.sr").string();
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before it is read.
        std::ofstream(path, std::ios::binary) << bytes;
        ExportDocument document;
        ASSERT_EQ(read_export_file(path.c_str(), document), 1) << type;
        EXPECT_EQ(document.entry_name, "entry");
        EXPECT_EQ(document.entry_type, type);
        EXPECT_EQ(document.comments, "a~tcomment");  // the escape stays as written
        EXPECT_STREQ(document.entry_text, "text\r\n");
    }
}

// A full disk: the text does not fit into the stream's buffer, so the
// failure shows in the write itself.
TEST_F(ExportWriteTest, ReportsAFailedWrite) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    // 1 << 20 is 1,048,576 characters, far more than a stdio buffer usually holds.
    std::string text(1 << 20, 'x');
    EXPECT_FALSE(write_export_text(full, "w_main", 7, "", text));
    std::fclose(full);
}

}  // namespace
