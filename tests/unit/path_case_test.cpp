// Paths spelled in other letter case, against a scratch tree. Windows finds
// such paths itself; where the file system tells case apart, the platform
// layer must find them the same way, so these run only there.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string read_all(FILE* stream) {
    std::string text;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
    std::fclose(stream);
    return text;
}

std::string read_through_layer(const char* path) {
    FILE* stream = platform::open_file(path, "rb");
    return stream != nullptr ? read_all(stream) : "<cannot open>";
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh current directory holding
//   Src/Tutorial/PFCTutor.pbt   Src/Tutorial/Objects/u_a.sru
//   Twin/a.txt   twin/a.txt   twin/A.txt
class PathCaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("tarvik_case_" + std::to_string(random()));
        fs::create_directories(dir_);
        saved_dir_ = platform::current_dir();
        ASSERT_TRUE(platform::set_current_dir(dir_.string().c_str()));
        write_file("Probe", "");
        if (fs::exists("PROBE")) GTEST_SKIP() << "the file system ignores letter case itself";
        write_file("Src/Tutorial/PFCTutor.pbt", "target");
        write_file("Src/Tutorial/Objects/u_a.sru", "object");
        write_file("Twin/a.txt", "upper folder");
        write_file("twin/a.txt", "lower folder");
        write_file("twin/A.txt", "lower folder, upper name");
        platform::AmbiguousPath stale;
        platform::take_ambiguous_path(stale);
    }

    void TearDown() override {
        platform::set_current_dir(saved_dir_.c_str());
        std::error_code ignored;
        fs::permissions(dir_ / "closed", fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }

    fs::path dir_;
    std::string saved_dir_;
};

struct SpellingCase {
    const char* given;
    const char* found;  // as this layer hands it to the system
    const char* text;   // what reading it gives
    bool exists = true;
};

void PrintTo(const SpellingCase& test, std::ostream* out) { *out << test.given; }

class SpellingTest : public PathCaseTest, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(SpellingTest, FindsEachPartAsOnDisk) {
    const SpellingCase& test = GetParam();
    EXPECT_EQ(platform::found_path(test.given), test.found);
    EXPECT_EQ(platform::path_exists(test.given), test.exists);
    EXPECT_EQ(read_through_layer(test.given), test.text);
    platform::AmbiguousPath note;
    EXPECT_FALSE(platform::take_ambiguous_path(note));
}

INSTANTIATE_TEST_SUITE_P(
    PathCase, SpellingTest,
    ::testing::Values(
        SpellingCase{"Src/Tutorial/PFCTutor.pbt", "Src/Tutorial/PFCTutor.pbt", "target"},
        SpellingCase{"src\\tutorial\\pfctutor.pbt", "Src/Tutorial/PFCTutor.pbt", "target"},
        SpellingCase{"SRC\\TUTORIAL\\PFCTUTOR.PBT", "Src/Tutorial/PFCTutor.pbt", "target"},
        SpellingCase{"./SRC//tutorial/../TUTORIAL/objects/U_A.SRU",
                     "./Src/Tutorial/../Tutorial/Objects/u_a.sru", "object"},
        SpellingCase{"src/tutorial/", "Src/Tutorial/", "<cannot open>"},
        // The exact spelling wins in each part.
        SpellingCase{"Twin/a.txt", "Twin/a.txt", "upper folder"},
        SpellingCase{"twin/a.txt", "twin/a.txt", "lower folder"},
        SpellingCase{"twin/A.txt", "twin/A.txt", "lower folder, upper name"},
        SpellingCase{"Twin/A.TXT", "Twin/a.txt", "upper folder"},
        // Missing parts stay as spelled, behind those found.
        SpellingCase{"src/nothing/PFCTutor.pbt", "Src/nothing/PFCTutor.pbt", "<cannot open>",
                     false},
        SpellingCase{"SRC/Tutorial/none.pbt", "Src/Tutorial/none.pbt", "<cannot open>", false}));

TEST_F(PathCaseTest, AbsolutePathsAndSearchPatterns) {
    const std::string absolute = dir_.string() + "/SRC/tutorial/pfctutor.PBT";
    EXPECT_EQ(platform::found_path(absolute.c_str()), dir_.string() + "/Src/Tutorial/PFCTutor.pbt");
    std::vector<platform::FoundFile> found;
    ASSERT_TRUE(platform::find_files("src\\TUTORIAL\\*.PBT", found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "PFCTutor.pbt");
    ASSERT_TRUE(platform::set_current_dir("SRC\\tutorial\\OBJECTS"));
    EXPECT_EQ(read_through_layer("U_A.SRU"), "object");
}

// Every spelling of one file gives one identity; files that are told apart
// by their letter case keep theirs.
TEST_F(PathCaseTest, OneIdentityForEverySpellingOfAFile) {
    const std::string file = dir_.string() + "/Src/Tutorial/PFCTutor.pbt";
    for (const char* spelling : {"SRC/tutorial/pfctutor.PBT", ".\\src\\TUTORIAL\\PFCTutor.pbt",
                                 "Src/Tutorial/Objects/../PFCTutor.pbt"})
        EXPECT_EQ(platform::path_identity(spelling), file) << spelling;
    EXPECT_NE(platform::path_identity("twin/a.txt"), platform::path_identity("twin/A.txt"));
}

// Twin and twin both differ from TWIN only in letter case: nothing is
// guessed, the call fails and the path is noted once.
TEST_F(PathCaseTest, SeveralNamesAndNoExactOneAreRefused) {
    EXPECT_EQ(platform::open_file("TWIN\\a.txt", "rb"), nullptr);
    platform::AmbiguousPath note;
    ASSERT_TRUE(platform::take_ambiguous_path(note));
    EXPECT_EQ(note.path, "TWIN\\a.txt");
    EXPECT_EQ(note.part, "TWIN");
    EXPECT_EQ(note.matches, (std::vector<std::string>{"Twin", "twin"}));
    EXPECT_FALSE(platform::take_ambiguous_path(note));

    EXPECT_FALSE(platform::path_exists("twin/a.TXT"));
    ASSERT_TRUE(platform::take_ambiguous_path(note));
    EXPECT_EQ(note.part, "a.TXT");
    EXPECT_EQ(note.matches, (std::vector<std::string>{"A.txt", "a.txt"}));

    EXPECT_EQ(platform::open_file("TWIN/new.txt", "wb"), nullptr);
    EXPECT_TRUE(platform::take_ambiguous_path(note));
    EXPECT_EQ(names_in("Twin"), std::vector<std::string>{"a.txt"});
}

// A new file is named as spelled, in the folder as found; writing to a name
// in other case writes into the file that is there.
TEST_F(PathCaseTest, WritingReachesTheFolderAndFileFound) {
    FILE* stream = platform::open_file("SRC\\TUTORIAL\\New.TXT", "wb");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    stream = platform::open_file("src/tutorial/pfctutor.PBT", "wb");
    ASSERT_NE(stream, nullptr);
    std::fputs("rewritten", stream);
    std::fclose(stream);
    EXPECT_EQ(names_in("Src/Tutorial"),
              (std::vector<std::string>{"New.TXT", "Objects", "PFCTutor.pbt"}));
    EXPECT_EQ(read_through_layer("Src/Tutorial/PFCTutor.pbt"), "rewritten");
}

// The folders read are kept, yet what changes in them, by this process or
// another, is seen.
TEST_F(PathCaseTest, KeptFoldersFollowTheirChanges) {
    EXPECT_FALSE(platform::path_exists("SRC/Tutorial/LATER.txt"));
    FILE* stream = platform::open_file("src/tutorial/Later.txt", "wb");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    EXPECT_EQ(platform::found_path("SRC/Tutorial/LATER.txt"), "Src/Tutorial/Later.txt");

    ASSERT_TRUE(platform::replace_file("Src/Tutorial/Later.txt", "src/TUTORIAL/Renamed.txt"));
    EXPECT_FALSE(platform::path_exists("SRC/Tutorial/later.TXT"));
    EXPECT_TRUE(platform::path_exists("SRC/Tutorial/RENAMED.TXT"));
    ASSERT_TRUE(platform::delete_file("SRC/Tutorial/renamed.txt"));
    EXPECT_FALSE(platform::path_exists("SRC/Tutorial/RENAMED.TXT"));

    write_file("Src/Tutorial/Outside.txt", "made elsewhere");
    EXPECT_EQ(read_through_layer("src/tutorial/OUTSIDE.TXT"), "made elsewhere");
    // Gone between the look-up and the open: a plain failure.
    EXPECT_EQ(platform::found_path("src/tutorial/OUTSIDE.TXT"), "Src/Tutorial/Outside.txt");
    fs::remove("Src/Tutorial/Outside.txt");
    EXPECT_EQ(platform::open_file("src/tutorial/OUTSIDE.TXT", "rb"), nullptr);
    EXPECT_FALSE(platform::path_exists("src/tutorial/OUTSIDE.TXT"));
    EXPECT_FALSE(platform::last_error_text().empty());

    // A folder found before and renamed since is not reached by its old name.
    EXPECT_TRUE(platform::path_exists("SRC/Tutorial/PFCTUTOR.pbt"));
    fs::rename("Src", "Moved");
    EXPECT_FALSE(platform::path_exists("SRC/Tutorial/PFCTUTOR.pbt"));
    EXPECT_TRUE(platform::path_exists("MOVED/Tutorial/PFCTUTOR.pbt"));
}

struct BadPathCase {
    const char* label;
    std::string path;
};

void PrintTo(const BadPathCase& test, std::ostream* out) { *out << test.label; }

class BadPathTest : public PathCaseTest, public ::testing::WithParamInterface<BadPathCase> {};

// Each fails as a missing file does, with a text, and never hangs.
TEST_P(BadPathTest, FailsLikeAMissingFile) {
    const std::string& path = GetParam().path;
    EXPECT_FALSE(platform::path_exists(path.c_str()));
    EXPECT_EQ(platform::open_file(path.c_str(), "rb"), nullptr);
    EXPECT_EQ(platform::open_file(path.c_str(), "wb"), nullptr);
    EXPECT_FALSE(platform::last_error_text().empty());
    std::vector<platform::FoundFile> found;
    EXPECT_FALSE(platform::find_files((path + "/*").c_str(), found));
}

std::string repeated(const std::string& part, int count) {
    std::string path;
    for (int i = 0; i < count; ++i) path += part;
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    PathCase, BadPathTest,
    ::testing::Values(BadPathCase{"hundreds of parts", "SRC" + repeated("/TUTORIAL", 400)},
                      BadPathCase{"thousands of characters",
                                  "src/" + std::string(5000, 'X') + "/x"},
                      BadPathCase{"hundreds of missing parts", repeated("nothing/", 600) + "x"},
                      BadPathCase{"dots only", repeated("../", 300) + "SRC/none"}));

TEST_F(PathCaseTest, NamesThatAreNotUtf8) {
    write_file("Src/\xff\xfeName\x80.txt", "bytes");
    EXPECT_EQ(platform::found_path("src/\xff\xfeNAME\x80.TXT"), "Src/\xff\xfeName\x80.txt");
    EXPECT_EQ(read_through_layer("SRC\\\xff\xfenAME\x80.txt"), "bytes");
    EXPECT_FALSE(platform::path_exists("src/\xff\xfdName\x80.txt"));
}

// A folder that cannot be read is a folder whose names are unknown: the
// path fails as a missing one, and one spelled exactly still works.
TEST_F(PathCaseTest, AFolderThatCannotBeRead) {
    write_file("closed/Inner.txt", "inside");
    fs::permissions("closed", fs::perms::owner_exec);
    std::error_code refused;
    fs::directory_iterator probe("closed", refused);
    if (!refused) GTEST_SKIP() << "folder permissions do not bind this user";
    EXPECT_EQ(read_through_layer("closed/Inner.txt"), "inside");
    EXPECT_FALSE(platform::path_exists("CLOSED/inner.txt"));
    EXPECT_FALSE(platform::path_exists("closed/inner.txt"));
    EXPECT_EQ(platform::open_file("closed/INNER.txt", "rb"), nullptr);
    platform::AmbiguousPath note;
    EXPECT_FALSE(platform::take_ambiguous_path(note));
}

}  // namespace

// The comparison --check uses for the files earlier lines make: the one the
// look-up above makes between a name on disk and a name spelled.
struct NameMatchCase {
    const char* found;
    const char* wanted;
    platform::NameMatch match;
};

class NameMatchTest : public ::testing::TestWithParam<NameMatchCase> {};

TEST_P(NameMatchTest, ComparesAsTheLookUp) {
    if (GetParam().match == platform::NameMatch::OTHER_CASE &&
        platform::match_name("A", "a") == platform::NameMatch::SAME)
        GTEST_SKIP() << "names in other letter case are one name here";
    EXPECT_EQ(platform::match_name(GetParam().found, GetParam().wanted), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameMatchTest,
    ::testing::Values(NameMatchCase{"app.pbl", "app.pbl", platform::NameMatch::SAME},
                      NameMatchCase{"App.PBL", "app.pbl", platform::NameMatch::OTHER_CASE},
                      NameMatchCase{"/w/Src/LIBS", "/w/src/libs", platform::NameMatch::OTHER_CASE},
                      NameMatchCase{"app.pbl", "app.pbd", platform::NameMatch::DIFFERENT},
                      NameMatchCase{"app.pbl", "app.pbl ", platform::NameMatch::DIFFERENT},
                      // Only ASCII letters fold, as in the look-up's own matching.
                      NameMatchCase{"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9",
                                    platform::NameMatch::DIFFERENT}));
