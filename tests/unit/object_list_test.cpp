// Reading object lists: which lines of a PBG file name objects, the paths
// it gives, and the export files of a folder in name order.
#include "source/object_list.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ObjectListTest : public ::testing::Test {
protected:
    void SetUp() override {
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

    // The file names of the objects listed.
    static std::vector<std::string> objects(const ObjectList& list) {
        std::vector<std::string> names;
        for (const std::string& object : list.objects)
            names.push_back(object.substr(object.find_last_of("\\/") + 1));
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
    ObjectList list;
    ASSERT_EQ(read_object_list(path.c_str(), false, ImportEncoding::SYSTEM, "libs", list), 1);
    EXPECT_EQ(objects(list), (std::vector<std::string>{"w_main.srw", "n_one.sru", "plain.srf",
                                                       "\xe9t\xe9.srd"}));
    EXPECT_EQ(list.library_path, "libs\\app.pbl");
}

TEST_F(ObjectListTest, WithoutBeginNothingIsListedAndWithoutEndTheFileEnds) {
    std::string no_begin = pbg("\"a.srw\"\n@begin Object\n\"b.srw\"\n", "x.pbg");
    ObjectList list;
    EXPECT_EQ(read_object_list(no_begin.c_str(), false, ImportEncoding::SYSTEM, "", list), 1);
    EXPECT_TRUE(list.objects.empty());

    std::string no_end = pbg("@begin Objects\n\"a.srw\"\n\"b.srw\"", "y.pbg");
    EXPECT_EQ(read_object_list(no_end.c_str(), false, ImportEncoding::SYSTEM, "", list), 1);
    EXPECT_EQ(objects(list), (std::vector<std::string>{"a.srw", "b.srw"}));
}

// A line ends at a NUL byte, as it does for the C library's string functions.
TEST_F(ObjectListTest, ANulByteEndsALine) {
    std::string path = pbg(std::string("@begin Objects\n\"a.srw\0\"\n\"b\0.srw\"\n", 33));
    ObjectList list;
    EXPECT_EQ(read_object_list(path.c_str(), false, ImportEncoding::SYSTEM, "", list), 1);
    EXPECT_TRUE(list.objects.empty());
}

TEST_F(ObjectListTest, AFileThatCannotBeOpenedFails) {
    const std::string missing = (dir_ / "missing.pbg").string();
    ObjectList list;
    EXPECT_EQ(read_object_list(missing.c_str(), false, ImportEncoding::SYSTEM, "", list), 0);
    EXPECT_TRUE(list.objects.empty());
}

// A line of more than 4095 characters is read as several: a quote at the
// start of the second piece starts an object line of its own.
TEST_F(ObjectListTest, LongLinesAreReadInPieces) {
    std::string path = pbg("@begin Objects\n" + std::string(4095, ' ') + "\"piece.srw\"\n" +
                           std::string(5000, 'x') + "\n\"next.srw\"\n");
    ObjectList list;
    EXPECT_EQ(read_object_list(path.c_str(), false, ImportEncoding::SYSTEM, "", list), 1);
    EXPECT_EQ(objects(list), (std::vector<std::string>{"piece.srw", "next.srw"}));
}

// `units` as the readers spell names: the system's 8-bit form.
std::string system_spelling(std::u16string_view units) {
    std::string text;
    std::size_t bad_at = 0;
    EXPECT_TRUE(platform::utf16_to_system(units, text, bad_at));
    return text;
}

// Inside the quotes two backslashes are one and "\u" with four hexadecimal
// digits is a character; every other backslash parts the path as before.
TEST_F(ObjectListTest, EscapesInTheQuotesAreRead) {
    struct Case {
        const char* quoted;
        std::string name;
    } cases[] = {
        {R"(w_rep_conciliaci\u00f3n.srw)",
         "w_rep_conciliaci" + system_spelling(u"\u00f3") + "n.srw"},
        {R"(\u00D3\u00e9.srw)", system_spelling(u"\u00d3\u00e9") + ".srw"},
        {R"(common\\ancestors\\uo_privs.sru)", "uo_privs.sru"},
        {R"(dir\\u00f3.sru)", "u00f3.sru"},  // a backslash, then plain text
        {R"(dir\u00f.sru)", "u00f.sru"},     // three digits: no escape
        {R"(dir\U00f3.sru)", "U00f3.sru"},   // a capital U: no escape
        {R"(a\b.sru)", "b.sru"},
        {R"(sub\u005cu_x.sru)", "u_x.sru"},  // an escaped backslash parts the path too
        {R"(\u0041.srw)", "A.srw"},
        {R"(a\u0000b.srw)", "a"},  // a NUL ends the name
    };
    for (const Case& c : cases) {
        const std::string path =
            pbg(std::string("@begin Objects\n\"") + c.quoted + "\" \"x.pbl\";\n");
        ObjectList list;
        ASSERT_EQ(read_object_list(path.c_str(), false, ImportEncoding::SYSTEM, "", list), 1)
            << c.quoted;
        EXPECT_EQ(objects(list), std::vector<std::string>{c.name}) << c.quoted;
    }
}

// A character beyond U+FFFF is two escapes, a pair of surrogates; one
// alone is no character, and the list is refused, naming its line.
TEST_F(ObjectListTest, SurrogateEscapesPairOrTheListIsRefused) {
    std::string spelled;
    std::size_t bad_at = 0;
    const std::string path = pbg("@begin Objects\n\"\\ud83d\\ude00.srw\"\n");
    ObjectList list;
    testing::internal::CaptureStdout();
    const int result = read_object_list(path.c_str(), false, ImportEncoding::SYSTEM, "", list);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (platform::utf16_to_system(u"\U0001F600", spelled, bad_at)) {
        EXPECT_EQ(result, 1) << printed;
        EXPECT_EQ(objects(list), std::vector<std::string>{spelled + ".srw"});
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_NE(printed.find("line 2, has characters the system's 8-bit form lacks"),
                  std::string::npos)
            << printed;
    }

    const std::string unpaired = pbg("@begin Objects\n\"a.srw\"\n\"\\ud83d.srw\"\n", "u.pbg");
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_object_list(unpaired.c_str(), true, ImportEncoding::SYSTEM, "", list), 0);
    const std::string refused = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(list.objects.empty());
    EXPECT_NE(refused.find("unpaired surrogate in file \"" + unpaired + "\", line 3"),
              std::string::npos)
        << refused;
}

TEST(ListedFiles, NoneFoundFailsNamingTheFirstListThatNamesAFile) {
    ListedFiles files;
    note_listed_files(files, ObjectList{"l\\a.pbl", {}}, "empty.pbg");
    note_listed_files(files, ObjectList{"l\\b.pbl", {"src\\b1.sru", "src\\b2.sru"}}, "src\\b.pbg");
    note_listed_files(files, ObjectList{"l\\c.pbl", {"c1.sru"}}, "c.pbg");
    EXPECT_EQ(files.named, 3u);
    EXPECT_EQ(files.first_list, "src\\b.pbg");
    EXPECT_EQ(files.first_directory, "src");
    files.missing = 2;
    EXPECT_EQ(fail_when_no_listed_file_found(files), 1);
    files.missing = 3;
    testing::internal::CaptureStdout();
    EXPECT_EQ(fail_when_no_listed_file_found(files), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "no file the lists name was found: those of \"src\\b.pbg\" were looked for in "
                  "\"src\""),
              std::string::npos);
    files.unknown = true;  // a list the check cannot read yet may hold them
    EXPECT_EQ(fail_when_no_listed_file_found(files), 1);

    ListedFiles here;
    note_listed_files(here, ObjectList{"l\\a.pbl", {"a1.sru"}}, "a.pbg");
    EXPECT_EQ(here.first_directory, ".");
    ListedFiles nothing_named;
    EXPECT_EQ(fail_when_no_listed_file_found(nothing_named), 1);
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
        ObjectList list;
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
        EXPECT_EQ(read_object_list(c.pbg_path, false, ImportEncoding::SYSTEM, c.library_directory, list), 1);
        fs::current_path(saved);
        fs::remove_all(base);
        ASSERT_EQ(list.objects.size(), 1u) << c.pbg_path;
        EXPECT_EQ(list.library_path, c.library_path) << c.pbg_path;
        EXPECT_EQ(list.objects[0], c.object_path) << c.pbg_path;
    }
}

// A folder's list: its export files only, whatever the letter case of the
// extension, in the order Windows lists names (compared as capitals).
TEST_F(ObjectListTest, AFoldersExportFilesAreItsListInNameOrder) {
    for (const char* name : {"w_b.srw", "D_a.SRD", "n_c.sru", "app.pbg", "notes.txt", "x.sr",
                             "y.srz", "_first.srs", "Z.srf"})
        std::ofstream(dir_ / name) << "x";
    fs::create_directories(dir_ / "sub.srw");
    std::vector<std::string> objects;
    ASSERT_TRUE(list_export_folder(dir_.string(), objects));
    std::vector<std::string> names;
    for (const std::string& object : objects) {
        EXPECT_EQ(object.substr(0, dir_.string().size() + 1), dir_.string() + "\\");
        names.push_back(object.substr(dir_.string().size() + 1));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"D_a.SRD", "n_c.sru", "w_b.srw", "Z.srf",
                                               "_first.srs"}));
    EXPECT_FALSE(list_export_folder((dir_ / "missing").string(), objects));
}

}  // namespace
