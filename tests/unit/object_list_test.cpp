// Reading PBG object lists: which lines name objects, and the paths handed
// to the handler.
#include "source/object_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Call {
    std::string object_path;
    std::string library_path;
    int options;
    bool operator==(const Call&) const = default;
};

std::vector<Call> calls;
int stop_at_call = 0;  // the handler fails on this call (1-based); 0: never

int record_call(const char* object_path, const char* library_path, int options) {
    calls.push_back({object_path, library_path, options});
    return static_cast<int>(calls.size()) == stop_at_call ? 0 : 1;
}

class ObjectListTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        stop_at_call = 0;
        dir_ = fs::temp_directory_path() /
               ("tarvik_object_list_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Writes the PBG file `name` in the test directory; gives its path.
    std::string pbg(const std::string& text, const std::string& name = "app.pbg") {
        fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The file names of the objects the handler received.
    static std::vector<std::string> objects() {
        std::vector<std::string> names;
        for (const Call& call : calls)
            names.push_back(call.object_path.substr(call.object_path.find_last_of("\\/") + 1));
        return names;
    }

    fs::path dir_;
};

TEST_F(ObjectListTest, ListsTheQuotedFileNamesBetweenTheMarkers) {
    std::string path = pbg(
        "Save Format v3.0(19990112)\r\n"
        "@begin Libraries\r\n"
        " \"app\\\\app.pbl\" \"\";\r\n"
        "@end;\r\n"                                      // before the list: ignored
        "\"early.srw\" \"app.pbl\";\r\n"
        "  @BEGIN objects \t\r\n"
        " \"app\\\\w_main.srw\" \"app\\\\app.pbl\";\r\n"
        "\"sub/dir/n_one.sru\";\r\n"
        "\"plain.srf\"\r\n"
        "\"unclosed.srw\r\n"
        "x \"not first.srw\"\r\n"
        "\"\xe9t\xe9.srd\"\r\n"
        "@end ;\r\n"                                     // inner spacing: not the end
        "\t@END;  \r\n"
        "\"after.srw\";\r\n");
    ASSERT_EQ(read_object_list(path.c_str(), false, "libs", record_call, 12), 1);
    EXPECT_EQ(objects(), (std::vector<std::string>{"w_main.srw", "n_one.sru", "plain.srf",
                                                   "\xe9t\xe9.srd"}));
    for (const Call& call : calls) {
        EXPECT_EQ(call.library_path, "libs\\app.pbl");
        EXPECT_EQ(call.options, 12);
    }
}

TEST_F(ObjectListTest, WithoutBeginNothingIsListedAndWithoutEndTheFileEnds) {
    std::string no_begin = pbg("\"a.srw\"\n@begin Object\n\"b.srw\"\n", "x.pbg");
    EXPECT_EQ(read_object_list(no_begin.c_str(), false, "", record_call, 4), 1);
    EXPECT_TRUE(calls.empty());

    std::string no_end = pbg("@begin Objects\n\"a.srw\"\n\"b.srw\"", "y.pbg");
    EXPECT_EQ(read_object_list(no_end.c_str(), false, "", record_call, 4), 1);
    EXPECT_EQ(objects(), (std::vector<std::string>{"a.srw", "b.srw"}));
}

// A line ends at a NUL byte, as it does for the C library's string functions.
TEST_F(ObjectListTest, ANulByteEndsALine) {
    std::string path = pbg(std::string("@begin Objects\n\"a.srw\0\"\n\"b\0.srw\"\n", 33));
    EXPECT_EQ(read_object_list(path.c_str(), false, "", record_call, 4), 1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ObjectListTest, AFailingHandlerStopsTheList) {
    std::string path = pbg("@begin Objects\n\"a.srw\"\n\"b.srw\"\n\"c.srw\"\n@end;\n");
    stop_at_call = 2;
    EXPECT_EQ(read_object_list(path.c_str(), false, "", record_call, 4), 0);
    EXPECT_EQ(objects(), (std::vector<std::string>{"a.srw", "b.srw"}));
}

TEST_F(ObjectListTest, AFileThatCannotBeOpenedFails) {
    const std::string missing = (dir_ / "missing.pbg").string();
    EXPECT_EQ(read_object_list(missing.c_str(), false, "", record_call, 4), 0);
    EXPECT_TRUE(calls.empty());
}

// A line of more than 4095 characters is read as several: a quote at the
// start of the second piece starts an object line of its own.
TEST_F(ObjectListTest, LongLinesAreReadInPieces) {
    std::string path = pbg("@begin Objects\n" + std::string(4095, ' ') + "\"piece.srw\"\n" +
                           std::string(5000, 'x') + "\n\"next.srw\"\n");
    EXPECT_EQ(read_object_list(path.c_str(), false, "", record_call, 4), 1);
    EXPECT_EQ(objects(), (std::vector<std::string>{"piece.srw", "next.srw"}));
}

TEST(ObjectListPaths, TheLibraryIsNamedAfterThePbgFileInTheLibraryDirectory) {
    struct Case {
        const char* pbg_path;
        const char* library_directory;
        const char* library_path;
        const char* object_path;
    } cases[] = {
        {"app.pbg", "", ".\\app.pbl", "o.srw"},
        {"app.pbg", "libs", "libs\\app.pbl", "o.srw"},
        {"app.pbg", "libs\\", "libs\\app.pbl", "o.srw"},
        {"app.pbg", "libs/", "libs/\\app.pbl", "o.srw"},
        {"src/app.pbg", "libs", "libs\\app.pbl", "src/o.srw"},
        {"src\\ui\\app.PBG", "libs", "libs\\app.PBl", "src\\ui\\o.srw"},
        {"src/app.txt", "libs", "libs\\app.txl", "src/o.srw"},
    };
    for (const Case& c : cases) {
        calls.clear();
        stop_at_call = 0;
        // The reader opens the file first; a missing one names no paths,
        // so the file is made where the case puts it.
        fs::path base = fs::temp_directory_path() /
                        ("tarvik_object_paths_" + std::to_string(std::random_device{}()));
        fs::create_directories(base);
        fs::path saved = fs::current_path();
        fs::current_path(base);
        std::string on_disk = c.pbg_path;
        for (char& ch : on_disk)
            if (ch == '\\') ch = '/';
        fs::create_directories(fs::path(on_disk).parent_path().empty()
                                   ? fs::path(".")
                                   : fs::path(on_disk).parent_path());
        std::ofstream(on_disk, std::ios::binary) << "@begin Objects\n\"x\\o.srw\"\n";
        EXPECT_EQ(read_object_list(c.pbg_path, false, c.library_directory, record_call, 4), 1);
        fs::current_path(saved);
        fs::remove_all(base);
        ASSERT_EQ(calls.size(), 1u) << c.pbg_path;
        EXPECT_EQ(calls[0].library_path, c.library_path) << c.pbg_path;
        EXPECT_EQ(calls[0].object_path, c.object_path) << c.pbg_path;
    }
}

}  // namespace
