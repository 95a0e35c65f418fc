// The platform layer as scripts see it. Every expectation here holds for the
// Windows services themselves, so the same cases check both implementations.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Path comparisons go through this, so one expected string with forward slashes fits whichever
// separator the platform layer returns. The parameter is a copy, so the caller's string keeps its
// separators.
std::string with_slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Binary mode puts the bytes on disk exactly as given. A text-mode stream on Windows would write
// "\n" as "\r\n", and the cases about line ends would then test other bytes than they list. The
// stream closes on return, so a test can read the file at once.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Works inside a fresh directory that is also the current directory, and
// puts the old current directory back afterwards.
class TempDirTest : public ::testing::Test {
protected:
    // The old directory must be saved before the change, or TearDown would have nowhere to return
    // to. A failed ASSERT here makes GoogleTest skip the test body, so no test creates its
    // relative files in some other directory; TearDown still runs.
    void SetUp() override {
        std::random_device random;
        // The random number keeps test processes that run at the same time, and directories left
        // by an aborted run, from sharing files.
        dir_ = fs::temp_directory_path() / ("tarvik_platform_" + std::to_string(random()));
        fs::create_directories(dir_);
        saved_dir_ = platform::current_dir();
        ASSERT_TRUE(platform::set_current_dir(dir_.string().c_str()));
    }

    void TearDown() override {
        // Leaving comes before removing, because Windows does not delete a directory that is a
        // process's current one. The error_code overload of remove_all keeps a failed cleanup from
        // throwing.
        platform::set_current_dir(saved_dir_.c_str());
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path dir_;
    std::string saved_dir_;
};

// ---- file search ---------------------------------------------------------

struct FindCase {
    const char* pattern;
    // Sorted means std::sort's byte order: '.' before letters and capitals before small letters,
    // so "README" comes before "beta.txt". An empty list also stands for an expected return value
    // of false.
    std::vector<std::string> names;  // sorted; empty when nothing matches
};

// GoogleTest finds PrintTo through the argument's namespace, so it has to stay beside its type.
// Without it, a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const FindCase& test, std::ostream* out) { *out << test.pattern; }

class FindFilesTest : public TempDirTest {
protected:
    // The base SetUp has to run first because it sets dir_. The names are picked to tell rules
    // apart: mixed case, a name without a dot, and "beta" and "boota", which differ in how many
    // characters stand between 'b' and "ta".
    void SetUp() override {
        TempDirTest::SetUp();
        for (const char* name : {"Alpha.TXT", "beta.txt", "boota.txt", "gamma.dat", "README"}) {
            write_file(dir_ / name, "x");
        }
        fs::create_directory(dir_ / "Sub");
    }
};

// The parameter is added here and not in FindFilesTest, so that plain TEST_F cases can use the
// same set of files.
class FindPatternTest : public FindFilesTest, public ::testing::WithParamInterface<FindCase> {};

// The order in which a directory is listed depends on the file system; sorting a copy of the names
// makes the comparison independent of it.
std::vector<std::string> sorted_names(const std::vector<platform::FoundFile>& found) {
    std::vector<std::string> names;
    for (const platform::FoundFile& file : found) names.push_back(file.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_P(FindPatternTest, FindsTheMatchingNames) {
    const FindCase& test = GetParam();
    // The stale entry shows that a search replaces the old contents of the vector. It has to
    // vanish even when nothing matches, since those cases expect an empty list.
    std::vector<platform::FoundFile> found = {{"stale", false}};
    EXPECT_EQ(platform::find_files(test.pattern, found), !test.names.empty());
    EXPECT_EQ(sorted_names(found), test.names);
}

// The entries "." and ".." belong to the result, as in a Windows directory listing, so an
// implementation on a directory iterator that leaves them out has to add them.
const std::vector<std::string> EVERY_NAME = {".",         "..",        "Alpha.TXT", "README",
                                             "Sub",       "beta.txt",  "boota.txt", "gamma.dat"};

INSTANTIATE_TEST_SUITE_P(
    Patterns, FindPatternTest,
    ::testing::Values(FindCase{"*.txt", {"Alpha.TXT", "beta.txt", "boota.txt"}},
                      FindCase{"*.TxT", {"Alpha.TXT", "beta.txt", "boota.txt"}},
                      FindCase{"B*A.TXT", {"beta.txt", "boota.txt"}},
                      FindCase{"b?ta.txt", {"beta.txt"}},
                      FindCase{"b??ta.txt", {"boota.txt"}},
                      FindCase{"*.*", EVERY_NAME},
                      FindCase{"*", EVERY_NAME},
                      FindCase{"*a*", {"Alpha.TXT", "README", "beta.txt", "boota.txt", "gamma.dat"}},
                      FindCase{"readme", {"README"}},
                      FindCase{"ALPHA.txt", {"Alpha.TXT"}},
                      FindCase{"README.*", {"README"}},
                      FindCase{"*.dat", {"gamma.dat"}},
                      FindCase{"*.none", {}},
                      FindCase{"missing.txt", {}}));

TEST_F(FindFilesTest, ReportsDirectories) {
    std::vector<platform::FoundFile> found;
    // The search asks for "sub" but must give back "Sub": the result carries the spelling stored
    // on disk, not the one in the pattern.
    ASSERT_TRUE(platform::find_files("sub", found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Sub");
    EXPECT_TRUE(found[0].is_directory);
    ASSERT_TRUE(platform::find_files("gamma.dat", found));
    EXPECT_FALSE(found[0].is_directory);
}

// A case-sensitive file system may hold both spellings; Windows would see
// one file, and the exact spelling is the one it would open.
TEST_F(FindFilesTest, ANameWithoutWildcardsFindsOneFile) {
    write_file(dir_ / "Twin.txt", "1");
    write_file(dir_ / "twin.txt", "2");
    // Counting the entries shows which kind of file system the test runs on. Where case is
    // ignored, the second write goes into the first file and the count is 1; otherwise both files
    // exist and it is 2.
    std::size_t spellings = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
        std::string name = entry.path().filename().string();
        spellings += name == "Twin.txt" || name == "twin.txt";
    }
    std::vector<platform::FoundFile> found;
    // This spelling equals neither file name, so with two candidates the test only demands that
    // one comes back, not which.
    ASSERT_TRUE(platform::find_files("TWIN.TXT", found));
    EXPECT_EQ(found.size(), 1u);
    ASSERT_TRUE(platform::find_files("twin.txt", found));
    ASSERT_EQ(found.size(), 1u);
    // With a single file the name on disk need not be "twin.txt", so the exact spelling is checked
    // only when both files exist.
    if (spellings == 2) {
        EXPECT_EQ(found[0].name, "twin.txt");
    }
}

// Results hold the bare name without the directory part. The directory may be relative or absolute
// and use either separator, and the ".X" pattern shows that case is still ignored there.
TEST_F(FindFilesTest, SearchesTheDirectoryPartOfThePattern) {
    write_file(dir_ / "Sub" / "one.x", "1");
    std::vector<platform::FoundFile> found;
    ASSERT_TRUE(platform::find_files("Sub\\*.x", found));
    EXPECT_EQ(sorted_names(found), std::vector<std::string>{"one.x"});
    std::string absolute = dir_.string() + "/Sub/*.X";
    ASSERT_TRUE(platform::find_files(absolute.c_str(), found));
    EXPECT_EQ(sorted_names(found), std::vector<std::string>{"one.x"});
}

TEST_F(FindFilesTest, FailsWithATextForAMissingDirectory) {
    std::vector<platform::FoundFile> found;
    EXPECT_FALSE(platform::find_files("no_such_dir\\*.*", found));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(platform::last_error_text().empty());
}

// ---- text-mode reading -----------------------------------------------------

std::string read_text(const char* path) {
    platform::TextFile file;
    int error_number = 0;
    // GoogleTest's ASSERT macros need a function that returns void, so this one, which returns the
    // text, uses EXPECT.
    EXPECT_TRUE(platform::open_text(file, path, error_number));
    std::string text;
    // The character stays an int until it has been compared with EOF; narrowed to a char first,
    // the byte 0xFF could pass for the end.
    for (int c = platform::text_getc(file); c != EOF; c = platform::text_getc(file)) {
        text += static_cast<char>(c);
    }
    // The repeated read matters most after a 0x1A byte, where more bytes follow in the file and
    // must not surface.
    EXPECT_EQ(platform::text_getc(file), EOF) << "the end stays the end";
    return text;
}

struct TextCase {
    std::string bytes;
    std::string text;
};

// PrintToString escapes control characters, so "\r" and 0x1A stay visible in the name of a failing
// case.
void PrintTo(const TextCase& test, std::ostream* out) {
    *out << ::testing::PrintToString(test.bytes);
}

class TextModeTest : public TempDirTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextModeTest, ReadsAsWindowsTextMode) {
    write_file(dir_ / "script.tvk", GetParam().bytes);
    EXPECT_EQ(read_text("script.tvk"), GetParam().text);
}

// Only a "\r" directly before "\n" is dropped: in "\r\r\n" the first stays and the result is
// "\r\n". The byte 0x1A ends the text, and a "\r" just before it is kept. The literal is split
// after "\x1a" because the 'a' of "after" would otherwise count as another hex digit. The case
// with a NUL passes its lengths, 12 bytes in and 11 out, since a plain literal would stop at the
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TextModeTest,
    ::testing::Values(TextCase{"", ""},
                      TextCase{"a\r\nb\r\n", "a\nb\n"},
                      TextCase{"a\nb", "a\nb"},
                      TextCase{"no final newline", "no final newline"},
                      TextCase{"lone\rcr", "lone\rcr"},
                      TextCase{"\r\r\n", "\r\n"},
                      TextCase{"ends in cr\r", "ends in cr\r"},
                      TextCase{"cut\x1a" "after\r\n", "cut"},
                      TextCase{"cr then cut\r\x1a" "x", "cr then cut\r"},
                      TextCase{"\x1a", ""},
                      TextCase{std::string("nul\0inside\r\n", 12), std::string("nul\0inside\n", 11)}));

TEST_F(TempDirTest, OpenTextReportsTheErrorNumber) {
    platform::TextFile file;
    int error_number = 0;
    EXPECT_FALSE(platform::open_text(file, "missing.tvk", error_number));
    EXPECT_EQ(error_number, ENOENT);
    EXPECT_FALSE(platform::open_text(file, "no_dir\\missing.tvk", error_number));
    EXPECT_EQ(error_number, ENOENT);
    // A directory has to fail with EACCES, as in the Windows C runtime. On Linux fopen can open a
    // directory for reading, so a successful open alone does not prove that the path is a file.
    fs::create_directory(dir_ / "folder");
    EXPECT_FALSE(platform::open_text(file, "folder", error_number));
    EXPECT_EQ(error_number, EACCES);
    EXPECT_FALSE(platform::last_error_text().empty());
}

TEST_F(TempDirTest, MakeDirectoriesMakesEachMissingFolder) {
    // One path mixes both separators and ends in one; neither may produce a folder with a
    // backslash in its name or an empty last component.
    EXPECT_TRUE(platform::make_directories("ws\\app.pbl.src/sub\\"));
    EXPECT_TRUE(fs::is_directory(dir_ / "ws" / "app.pbl.src" / "sub"));
    EXPECT_TRUE(platform::make_directories("ws/app.pbl.src"));  // there already
    // The bytes C3 BC are UTF-8 for U+00FC, so the folder must appear under that one character and
    // not under two.
    EXPECT_TRUE(platform::make_directories_utf8("ws/Men\xC3\xBC"));
    EXPECT_TRUE(fs::is_directory(dir_ / "ws" / fs::path(u8"Men\u00FC")));
    // The temporary stream closes at the end of the statement, so a finished ordinary file blocks
    // the path before the next call tries to create a folder below it.
    std::ofstream(dir_ / "in_the_way") << "x";
    EXPECT_FALSE(platform::make_directories("in_the_way\\out"));
    EXPECT_FALSE(platform::last_error_text().empty());
    EXPECT_FALSE(fs::exists(dir_ / "in_the_way" / "out"));
}

// ---- environment -------------------------------------------------------------

struct ExpandCase {
    const char* text;
    const char* expanded;
};

void PrintTo(const ExpandCase& test, std::ostream* out) { *out << '"' << test.text << '"'; }

class ExpandEnvTest : public ::testing::TestWithParam<ExpandCase> {
protected:
    // The variables are set once for the whole suite. The third is removed explicitly in case the
    // process inherited it. Set to empty and not set are different states: the first expands to
    // nothing, the second leaves its reference as written.
    static void SetUpTestSuite() {
        platform::set_env("TARVIK_TEST_SET", "value");
        platform::set_env("TARVIK_TEST_EMPTY", "");
        platform::set_env("TARVIK_TEST_UNSET", nullptr);
    }
    static void TearDownTestSuite() {
        platform::set_env("TARVIK_TEST_SET", nullptr);
        platform::set_env("TARVIK_TEST_EMPTY", nullptr);
    }
};

TEST_P(ExpandEnvTest, ExpandsLikeWindows) {
    EXPECT_EQ(platform::expand_env(GetParam().text), GetParam().expanded);
}

// Percent signs pair up from left to right, and a pair whose name is unknown is copied with both
// its signs. In "50% of %TARVIK_TEST_SET%" the first pair encloses " of ", so the known name after
// it has only one sign left and stays as text. For the same reason "%%TARVIK_TEST_SET%%" is two
// empty names around plain text.
INSTANTIATE_TEST_SUITE_P(
    References, ExpandEnvTest,
    ::testing::Values(ExpandCase{"", ""},
                      ExpandCase{"plain text", "plain text"},
                      ExpandCase{"100%", "100%"},
                      ExpandCase{"%", "%"},
                      ExpandCase{"%%", "%%"},
                      ExpandCase{"%TARVIK_TEST_UNSET%", "%TARVIK_TEST_UNSET%"},
                      ExpandCase{"%TARVIK_TEST_SET%", "value"},
                      ExpandCase{"%TARVIK_TEST_SET%%TARVIK_TEST_SET%", "valuevalue"},
                      ExpandCase{"a%TARVIK_TEST_SET%b", "avalueb"},
                      ExpandCase{"%%TARVIK_TEST_SET%%", "%%TARVIK_TEST_SET%%"},
                      ExpandCase{"%TARVIK_TEST_UNSET%TARVIK_TEST_SET%", "%TARVIK_TEST_UNSET%TARVIK_TEST_SET%"},
                      ExpandCase{"[%TARVIK_TEST_EMPTY%]", "[]"},
                      ExpandCase{"50% of %TARVIK_TEST_SET%", "50% of %TARVIK_TEST_SET%"}));

TEST(SetEnv, RejectsBadNamesAndRemovesWithNull) {
    EXPECT_FALSE(platform::set_env("", "x"));
    EXPECT_FALSE(platform::last_error_text().empty());
    // An '=' separates name and value in the environment, so a name that contains one could not be
    // told apart from its value.
    EXPECT_FALSE(platform::set_env("A=B", "x"));
    ASSERT_TRUE(platform::set_env("TARVIK_TEST_REMOVED", "here"));
    EXPECT_EQ(platform::expand_env("%TARVIK_TEST_REMOVED%"), "here");
    ASSERT_TRUE(platform::set_env("TARVIK_TEST_REMOVED", nullptr));
    EXPECT_EQ(platform::expand_env("%TARVIK_TEST_REMOVED%"), "%TARVIK_TEST_REMOVED%");
}

// Windows' own expansion stops at 32K characters; this one goes on.
TEST(ExpandEnv, AResultBeyond32KIsWhole) {
    // Each value stays below the 32767 characters that Windows allows for one variable, while the
    // expansion comes to 2 * 30000 + 2 = 60002 characters.
    const std::string value(30000, 'v');
    ASSERT_TRUE(platform::set_env("TARVIK_TEST_LONG", value.c_str()));
    EXPECT_EQ(platform::expand_env("<%TARVIK_TEST_LONG%%TARVIK_TEST_LONG%>"),
              "<" + value + value + ">");
    platform::set_env("TARVIK_TEST_LONG", nullptr);
}

// ---- INI files ---------------------------------------------------------------

struct ProfileCase {
    const char* section;
    const char* key;
    // The size includes the terminating NUL: 5 leaves room for "abcd" out of "abcdefghij", and 1
    // leaves room for nothing.
    std::size_t buffer_size;
    const char* value;
};

void PrintTo(const ProfileCase& test, std::ostream* out) {
    *out << '[' << test.section << "] " << test.key << " in " << test.buffer_size;
}

class ProfileStringTest : public TempDirTest, public ::testing::WithParamInterface<ProfileCase> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The file holds repeats on purpose: "Name" occurs twice in its section, and the section
        // itself returns later in another case with a key found nowhere else.
        write_file(dir_ / "settings.ini",
                   "; a comment line\r\n"
                   "[General]\r\n"
                   "Name = Alpha  \r\n"
                   "  Padded\t=\t spaced out \t\r\n"
                   "Quoted = \"  kept blanks  \"\r\n"
                   "Single='one'\r\n"
                   "Mixed = \"half'\r\n"
                   "Empty =\r\n"
                   "Long = abcdefghij\r\n"
                   "Name = Second key\r\n"
                   ";Hidden = commented\r\n"
                   "[Other]\r\n"
                   "Key=other value\r\n"
                   "[general]\r\n"
                   "Name = Second section\r\n"
                   "OnlyLater = unseen\r\n");
    }
};

TEST_P(ProfileStringTest, ReadsLikeWindows) {
    const ProfileCase& test = GetParam();
    // A full path is needed here, because a bare "settings.ini" would be looked up in the Windows
    // directory.
    std::string file = (dir_ / "settings.ini").string();
    EXPECT_EQ(platform::profile_string(file.c_str(), test.section, test.key, test.buffer_size),
              test.value);
}

// The first match wins for sections as well as keys: "Name" gives "Alpha", and OnlyLater gives ""
// because the second [general] is never searched. Blanks around a value go, then one matching pair
// of quotes, so blanks inside the quotes survive; the unequal quotes of "half' stay. A missing
// key, a missing section and an empty value give the same "".
INSTANTIATE_TEST_SUITE_P(
    Lookups, ProfileStringTest,
    ::testing::Values(ProfileCase{"General", "Name", 256, "Alpha"},
                      ProfileCase{"GENERAL", "name", 256, "Alpha"},
                      ProfileCase{"general", "padded", 256, "spaced out"},
                      ProfileCase{"General", "Quoted", 256, "  kept blanks  "},
                      ProfileCase{"General", "Single", 256, "one"},
                      ProfileCase{"General", "Mixed", 256, "\"half'"},
                      ProfileCase{"General", "Empty", 256, ""},
                      ProfileCase{"General", "Long", 256, "abcdefghij"},
                      ProfileCase{"General", "Long", 5, "abcd"},
                      ProfileCase{"General", "Long", 1, ""},
                      ProfileCase{"General", "Hidden", 256, ""},
                      ProfileCase{"other", "KEY", 256, "other value"},
                      ProfileCase{"Other", "Name", 256, ""},
                      ProfileCase{"general", "OnlyLater", 256, ""},
                      ProfileCase{"Missing", "Name", 256, ""},
                      ProfileCase{"General", "Missing", 256, ""}));

TEST_F(TempDirTest, ProfileStringOfAMissingFileIsEmpty) {
    EXPECT_EQ(platform::profile_string("no_dir\\none.ini", "General", "Name", 256), "");
}

struct ProfilePathCase {
    const char* file;
    // Null and the empty string both mean that there is no such directory, and the file name is
    // then used unchanged.
    const char* windows_dir;
    const char* path;
};

void PrintTo(const ProfilePathCase& test, std::ostream* out) {
    *out << test.file << " with " << (test.windows_dir ? test.windows_dir : "(none)");
}

class ProfilePathTest : public ::testing::TestWithParam<ProfilePathCase> {};

TEST_P(ProfilePathTest, BareNamesLiveInTheWindowsDirectory) {
    const ProfilePathCase& test = GetParam();
    // The directory is passed in as an argument, so the rule can be checked with either style of
    // path on either system.
    EXPECT_EQ(platform::detail::profile_file_path(test.file, test.windows_dir), test.path);
}

// A separator is added only where the directory does not end in one: "/win" and "/win/" both give
// "/win/app.ini". A name that has a separator of its own, even just ".\\", is left as it is.
INSTANTIATE_TEST_SUITE_P(
    WindowsDirectory, ProfilePathTest,
    ::testing::Values(ProfilePathCase{"app.ini", "/win", "/win/app.ini"},
                      ProfilePathCase{"app.ini", "/win/", "/win/app.ini"},
                      ProfilePathCase{"app.ini", "C:\\WINDOWS\\", "C:\\WINDOWS\\app.ini"},
                      ProfilePathCase{"app.ini", nullptr, "app.ini"},
                      ProfilePathCase{"app.ini", "", "app.ini"},
                      ProfilePathCase{"conf/app.ini", "/win", "conf/app.ini"},
                      ProfilePathCase{".\\app.ini", "/win", ".\\app.ini"}));

// ---- full paths --------------------------------------------------------------

struct FullPathCase {
    const char* path;
    bool from_root;      // expected = root + tail, else current directory + tail
    const char* tail;
};

void PrintTo(const FullPathCase& test, std::ostream* out) { *out << test.path; }

class FullPathTest : public TempDirTest, public ::testing::WithParamInterface<FullPathCase> {};

TEST_P(FullPathTest, FoldsDotsWithoutTouchingTheDisk) {
    const FullPathCase& test = GetParam();
    // Cases with from_root start with a slash or backslash, and the full path of that one
    // character is the root itself. In the other cases this string is not used.
    std::string root(1, test.path[0]);  // the drive root on Windows, "/" elsewhere
    std::string base = test.from_root ? with_slashes(platform::full_path(root.c_str()))
                                      : with_slashes(platform::current_dir()) + "/";
    std::string expected = base + test.tail;
    // The base ends in a slash for joining, but the full path of "." is the current directory
    // without one. A root keeps its slash, since that is part of its name.
    if (!test.from_root && *test.tail == '\0') expected.pop_back();
    EXPECT_EQ(with_slashes(platform::full_path(test.path)), expected);
}

// Folding works on the text alone: "no_such\\dir\\.." becomes "no_such" although neither folder
// exists. A trailing separator is kept, and ".." at the root stays there, so "/x/../.." gives the
// root.
INSTANTIATE_TEST_SUITE_P(
    Paths, FullPathTest,
    ::testing::Values(FullPathCase{"a", false, "a"},
                      FullPathCase{"a/b/../c", false, "a/c"},
                      FullPathCase{"a\\.\\b", false, "a/b"},
                      FullPathCase{"no_such\\dir\\..\\file.txt", false, "no_such/file.txt"},
                      FullPathCase{".", false, ""},
                      FullPathCase{"a\\", false, "a/"},
                      FullPathCase{"/x/y/../z", true, "x/z"},
                      FullPathCase{"\\x\\.\\y", true, "x/y"},
                      FullPathCase{"/x/../..", true, ""}));

TEST_F(TempDirTest, FullPathOfParentDropsTheLastComponent) {
    std::string cwd = with_slashes(platform::current_dir());
    // Cutting at the last slash turns "/tmp/t" into "/tmp". This holds because the test directory
    // lies inside another directory and not directly under the root.
    EXPECT_EQ(with_slashes(platform::full_path("..")), cwd.substr(0, cwd.rfind('/')));
}

// ---- backslash paths handed to the system ------------------------------------

TEST_F(TempDirTest, AcceptsBackslashPaths) {
    fs::create_directories(dir_ / "Sub" / "Deeper");
    write_file(dir_ / "Sub" / "file.bin", "\r\n");

    EXPECT_TRUE(platform::path_exists("Sub\\file.bin"));
    EXPECT_TRUE(platform::path_exists("Sub\\Deeper"));
    EXPECT_FALSE(platform::path_exists("Sub\\nothing"));

    FILE* stream = platform::open_file("Sub\\file.bin", "rb");
    ASSERT_NE(stream, nullptr);
    // A stream in text mode on Windows would deliver '\n' here, having dropped the '\r'.
    EXPECT_EQ(std::fgetc(stream), '\r') << "export files read as bytes";
    // The stream has to be closed before the deletion below, because Windows normally refuses to
    // delete a file that is still open.
    std::fclose(stream);

    EXPECT_TRUE(platform::delete_file("Sub\\file.bin"));
    EXPECT_FALSE(platform::path_exists("Sub\\file.bin"));
    EXPECT_FALSE(platform::delete_file("Sub\\file.bin"));
    EXPECT_FALSE(platform::last_error_text().empty());

    ASSERT_TRUE(platform::set_current_dir("Sub\\Deeper"));
    std::string cwd = with_slashes(platform::current_dir());
    // Only the last ten characters, the length of "Sub/Deeper", are compared, since the system may
    // report the part before them in another spelling, for instance with a symbolic link resolved.
    EXPECT_EQ(cwd.substr(cwd.size() - 10), "Sub/Deeper");
    EXPECT_FALSE(platform::set_current_dir("no\\such\\dir"));
}

TEST_F(TempDirTest, OpenFileFailsForMissingFiles) {
    EXPECT_EQ(platform::open_file("missing.bin", "rb"), nullptr);
    EXPECT_FALSE(platform::last_error_text().empty());
}

// ---- libraries, commands, time -------------------------------------------------

TEST(Library, MissingLibraryFailsWithAText) {
    EXPECT_EQ(platform::open_library("tarvik_no_such_library.dll"), nullptr);
    EXPECT_FALSE(platform::last_error_text().empty());
    // Closing must accept the null handle that a failed open gives, so callers can close without a
    // check.
    platform::close_library(nullptr);
}

TEST(RunCommand, ZeroOnlyForExitStatusZero) {
    EXPECT_EQ(platform::run_command("exit 0"), 0);
    // The value for a failing command is left open; callers may compare the result with 0 but not
    // read the exit status 3 out of it.
    EXPECT_NE(platform::run_command("exit 3"), 0);
}

TEST(LocalTime, FieldsAreInRange) {
    platform::LocalTime now = platform::local_time();
    // The year is the full one and months count from 1, unlike struct tm, whose years count from
    // 1900 and whose months start at 0.
    EXPECT_GE(now.year, 2000);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
    EXPECT_TRUE(now.minute >= 0 && now.minute <= 59);
    EXPECT_TRUE(now.second >= 0 && now.second <= 59);
    EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);
}

// The record both systems' handlers note into: the first interrupt names
// the run's end, a later one tells the handler to end the process.
TEST(Interrupts, TheFirstIsKeptAndALaterOneAsksForTheEnd) {
    // The record belongs to the whole process, so it is cleared before the checks and again at the
    // end; a note left behind would make later tests in this process look interrupted.
    platform::detail::forget_interrupts();
    EXPECT_FALSE(platform::interrupted());
    // Without an interrupt the name is an empty string and not null, so it can be printed or
    // compared directly.
    EXPECT_STREQ(platform::interrupt_name(), "");
    EXPECT_TRUE(platform::detail::note_interrupt("Ctrl-Break"));
    EXPECT_TRUE(platform::interrupted());
    EXPECT_FALSE(platform::detail::note_interrupt("SIGTERM"));
    EXPECT_STREQ(platform::interrupt_name(), "Ctrl-Break");
    platform::detail::forget_interrupts();
    EXPECT_FALSE(platform::interrupted());
}

}  // namespace
