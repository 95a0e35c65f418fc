// The target-file reader: statements, values and escapes as the handlers
// receive them, and the directory that library names are relative to.
#include "target/target_file.h"

#include "platform/platform.h"
#include "target/target_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Feeds target-file text to the scanner and checks which keyword and value pairs reach the
// handler, in order. Most cases go character by character through scan_text, where record appends
// each pair to the Recorder passed as user_data and may stop the reading by giving 0. The path
// tests call the helpers for directories and library names directly. The fixture tests at the end
// write real files and run read_target_file with the same handler, which adds line-end conversion,
// the file's directory and printed messages.
struct Value {
    int keyword;
    std::string text;
    bool operator==(const Value&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Value. With it a failed comparison shows entries such as 1:"app" in place of raw bytes.
void PrintTo(const Value& value, std::ostream* out) {
    *out << value.keyword << ":\"" << value.text << '"';
}

struct Recorder {
    std::vector<Value> values;
    // Overwritten by each call, so it holds the directory of the last one and stays empty when the
    // handler was never called.
    std::string directory;
    std::size_t stop_at = 0;  // 1-based call that gives 0; 0 for none
};

// Matches the handler signature of the scanner. The cast is unchecked, so user_data must point to
// a Recorder.
int record(int keyword, const std::string& value, const std::string& target_directory,
           void* user_data) {
    Recorder& recorder = *static_cast<Recorder*>(user_data);
    recorder.values.push_back({keyword, value});
    recorder.directory = target_directory;
    // The value is stored before the count is compared, so the call that stops the reading is
    // recorded too: with stop_at 2 the list ends with two values. The size is at least 1 here, so
    // a stop_at of 0 never matches.
    return recorder.values.size() == recorder.stop_at ? 0 : 1;
}

// Feeds `text` as the characters of a file; false when a handler stopped it.
bool scan_text(const std::string& text, Recorder& recorder) {
    // The scan is given a pointer to this string, which therefore has to outlive it.
    static const std::string directory = "dir";
    TargetScan scan;
    scan.handler = record;
    scan.target_directory = &directory;
    scan.user_data = &recorder;
    for (char c : text) {
        // Without the cast a byte above 127 would turn negative where char is signed: E9 would
        // arrive as -23, not 233.
        if (!scan_target_char(scan, static_cast<unsigned char>(c))) return false;
    }
    // Nothing tells the scanner that the text has ended, so true also comes back when the text
    // breaks off inside a value; that value is just not handed on.
    return true;
}

// For texts that must be read to their end; a stopped reading fails the calling test but still
// gives the values gathered so far.
std::vector<Value> values_of(const std::string& text) {
    Recorder recorder;
    EXPECT_TRUE(scan_text(text, recorder));
    return recorder.values;
}

// Short forms for the tables below, where a row then reads like {{N, "app"}, {L, "a.pbl"}}.
constexpr int L = KEYWORD_LIBLIST;
constexpr int N = KEYWORD_APPNAME;
constexpr int A = KEYWORD_APPLIB;

struct ScanCase {
    const char* what;
    std::string text;
    std::vector<Value> values;
};

// Shows a row by its description when a test is listed or fails, not by its members.
void PrintTo(const ScanCase& test, std::ostream* out) { *out << test.what; }

class TargetScanTest : public ::testing::TestWithParam<ScanCase> {};

// Runs once for each row of both suites below, each time with a new scan and recorder.
TEST_P(TargetScanTest, HandsOnTheValues) {
    EXPECT_EQ(values_of(GetParam().text), GetParam().values);
}

// Longer than the 261 characters a value keeps, so the last 39 must be dropped.
const std::string LONG_VALUE(300, 'v');

// In a liblist, each ';' hands on what was gathered and the closing quote hands on the rest, which
// is why "a;" gives "a" and an empty value. A backslash is dropped and the character behind it
// kept unless it forms an escape, so "..\lib\a.pbl" becomes "..liba.pbl", and "\;" is a semicolon
// that does not split. After a NUL the rest is ignored up to the next ';'. That row passes the
// length 15, since the string would otherwise end at its NUL.
INSTANTIATE_TEST_SUITE_P(
    Statements, TargetScanTest,
    ::testing::Values(
        ScanCase{"the three keywords",
                 "appname \"app\";\napplib \"app.pbl\";\nLibList \"a.pbl;b.pbl\";\n",
                 {{N, "app"}, {A, "app.pbl"}, {L, "a.pbl"}, {L, "b.pbl"}}},
        ScanCase{"keywords in any case", "APPNAME \"x\"\nLiBlIsT \"y\"\n", {{N, "x"}, {L, "y"}}},
        ScanCase{"a quote right behind the keyword", "appname\"x\"", {{N, "x"}}},
        ScanCase{"a digit ends a keyword", "appname1 \"x\"", {{N, "x"}}},
        ScanCase{"a longer word is no keyword and its line goes",
                 "appnames \"x\"\nappname \"y\"", {{N, "y"}}},
        ScanCase{"other statements are passed over",
                 "Save Format v3.0(19990112)\r\n@begin Projects\n@end;\n"
                 "type \"pb\";\nappname \"a\"",
                 {{N, "a"}}},
        ScanCase{"a trailing ';' gives an empty last value", "liblist \"a;\"", {{L, "a"}, {L, ""}}},
        ScanCase{"an empty list gives one empty value", "liblist \"\"", {{L, ""}}},
        ScanCase{"the rest of the line after the closing quote goes",
                 "appname \"a\" applib \"b\"\napplib \"c\"", {{N, "a"}, {A, "c"}}},
        ScanCase{"a keyword takes the next quote, even on a later line",
                 "appname\napplib \"x\"", {{N, "x"}}},
        ScanCase{"a value keeps its line ends", "liblist \"a\nb;c\"", {{L, "a\nb"}, {L, "c"}}},
        ScanCase{"escapes", "liblist \"a\\\\b\\n\\r\\t\\\"\\;\\q\"", {{L, "a\\b\n\r\t\";q"}}},
        ScanCase{"a single backslash goes", "liblist \"..\\lib\\a.pbl\"", {{L, "..liba.pbl"}}},
        ScanCase{"values keep 261 characters", "appname \"" + LONG_VALUE + "\"",
                 {{N, std::string(261, 'v')}}},
        ScanCase{"a value ends at a NUL byte", std::string("liblist \"a\0b;c\"", 15),
                 {{L, "a"}, {L, "c"}}},
        ScanCase{"bytes above 127 are ordinary", "\xe9\xff appname \"\xe4\xf6\"\nliblist \"\x80\"",
                 {{N, "\xe4\xf6"}, {L, "\x80"}}},
        ScanCase{"an unterminated value is dropped", "liblist \"a;b", {{L, "a"}}},
        ScanCase{"a backslash at the end drops the value", "liblist \"a\\", {}},
        ScanCase{"a keyword at the end is dropped", "appname", {}},
        ScanCase{"a very long keyword is still no keyword",
                 std::string(1000, 'a') + " \"x\"\nappname \"y\"", {{N, "y"}}}));

// `units` as the readers spell names: the system's 8-bit form.
std::string system_spelling(std::u16string_view units) {
    // The expected bytes are computed because they depend on the system: U+00F3 is C3 B3 in UTF-8
    // but the single byte F3 in code page 1252. A system that cannot spell the characters fails
    // the check here.
    std::string text;
    std::size_t bad_at = 0;
    EXPECT_TRUE(platform::utf16_to_system(units, text, bad_at));
    return text;
}

// "\u" and four hexadecimal digits is the character of that code; "\u"
// without them is a "u" followed by what was read, as before.
INSTANTIATE_TEST_SUITE_P(
    CodeEscapes, TargetScanTest,
    ::testing::Values(
        ScanCase{"a code escape",
                 R"(liblist "conciliaci\u00f3n.pbl;\u00D3\u00e9")",
                 {{L, "conciliaci" + system_spelling(u"\u00f3") + "n.pbl"},
                  {L, system_spelling(u"\u00d3\u00e9")}}},
        ScanCase{"escapes around one",
                 R"(liblist "\\\u00e9\t\u0041\\u0041")",
                 {{L, "\\" + system_spelling(u"\u00e9") + "\tA\\u0041"}}},
        ScanCase{"fewer than four digits",
                 R"(liblist "a\u12;b\uzz;c\u00f\";d\u")",
                 {{L, "au12"}, {L, "buzz"}, {L, "cu00f\""}, {L, "du"}}},
        ScanCase{"a capital U is no escape", R"(liblist "\U00e9")", {{L, "U00e9"}}},
        ScanCase{"an escaped NUL ends the value", R"(liblist "a\u0000b;c")", {{L, "a"}, {L, "c"}}},
        ScanCase{"an escape at the end of the file is dropped", R"(liblist "a\u00e)", {}}));

// A high and a low surrogate written as two escapes make one character: D83D and DE00 give 10000 +
// F400 + 200 = 1F600 in hexadecimal. A half without its partner stops the reading.
TEST(TargetScan, SurrogateEscapesPairOrTheReadingStops) {
    std::string spelled;
    std::size_t bad_at = 0;
    // Checked only where the system's 8-bit form can spell the character.
    if (platform::utf16_to_system(u"\U0001F600", spelled, bad_at)) {
        EXPECT_EQ(values_of(R"(appname "\ud83d\ude00")"), (std::vector<Value>{{N, spelled}}));
    }
    static const std::string directory = "dir";
    for (const char* text : {"liblist \"a;\nb\\ud83d;c\"", "liblist \"a;\nb\\ude00\\ud83d\""}) {
        Recorder recorder;
        // Set up by hand and not through scan_text, because the error is read from the scan
        // afterwards.
        TargetScan scan;
        scan.handler = record;
        scan.target_directory = &directory;
        scan.user_data = &recorder;
        bool going_on = true;
        for (const char* c = text; *c != '\0' && going_on; ++c)
            going_on = scan_target_char(scan, static_cast<unsigned char>(*c));
        EXPECT_FALSE(going_on) << text;
        EXPECT_EQ(scan.error.fault, WideTextFault::UNPAIRED_SURROGATE) << text;
        EXPECT_EQ(scan.error.line, 2u) << text;
        // The value before the fault was already handed on; the one that contains it never is.
        EXPECT_EQ(recorder.values, (std::vector<Value>{{L, "a"}})) << text;
    }
}

TEST(TargetScan, AHandlerThatFailsStopsTheReading) {
    Recorder recorder;
    recorder.stop_at = 2;
    EXPECT_FALSE(scan_text("liblist \"a;b;c\"\nappname \"d\"", recorder));
    EXPECT_EQ(recorder.values, (std::vector<Value>{{L, "a"}, {L, "b"}}));
}

// The path is cut at its last separator, of either kind, and an empty result becomes ".". Only
// that one separator goes, so a doubled one leaves its first half behind.
TEST(TargetPaths, DirectoryOf) {
    struct Case {
        const char* path;
        const char* directory;
    } cases[] = {
        {"app.pbt", "."},        {"sub\\app.pbt", "sub"},  {"a/b\\app.pbt", "a/b"},
        {"\\app.pbt", "."},      {"/app.pbt", "."},        {"x\\\\app.pbt", "x\\"},
        {"sub/", "sub"},         {"", "."},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        directory_of(path);
        EXPECT_EQ(path, c.directory) << c.path;
    }
}

TEST(TargetPaths, StripTrailingSeparatorRemovesOne) {
    struct Case {
        const char* path;
        const char* stripped;
    } cases[] = {{"src\\", "src"}, {"src/", "src"}, {"src\\\\", "src\\"}, {"src", "src"}, {"", ""}};
    for (const Case& c : cases) {
        std::string path = c.path;
        strip_trailing_separator(path);
        EXPECT_EQ(path, c.stripped) << c.path;
    }
}

// A value counts as absolute when it starts with a separator or with a drive and a separator.
// "C:x.pbd" has no separator after the colon, so it is joined to the directory like a relative
// name.
TEST(TargetPaths, AnAbsoluteLibraryValueIsTakenAsItStands) {
    struct Case {
        const char* directory;
        const char* value;
        const char* path;
    } cases[] = {
        {".", "app.pbl", ".\\app.pbl"},
        {"sub", "..\\common\\x.pbl", "sub\\..\\common\\x.pbl"},
        {".", "C:\\Program Files (x86)\\Vendor\\pbdom.pbd",
         "C:\\Program Files (x86)\\Vendor\\pbdom.pbd"},
        {"sub", "d:/runtime/pbdom.pbd", "d:/runtime/pbdom.pbd"},
        {"sub", "\\\\server\\share\\x.pbd", "\\\\server\\share\\x.pbd"},
        {"sub", "/opt/vendor/x.pbd", "/opt/vendor/x.pbd"},
        {"sub", "C:x.pbd", "sub\\C:x.pbd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(target_library_path(c.directory, c.value), c.path) << c.value;
}

class TargetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("tarvik_target_" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error code remove_all reports a failure there instead of throwing, so a folder
        // that cannot be removed does not fail the test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        fs::path path = dir_ / name;
        // Binary mode writes CR LF and byte 26 unchanged, and the stream closes at the end of the
        // statement, before the path is used.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    fs::path dir_;
};

TEST_F(TargetFileTest, ReadsAsTextAndPassesTheFilesDirectory) {
    // Byte 26 falls inside the liblist value, so neither "x" nor "y" is handed on, yet the reading
    // still counts as successful.
    std::string path = write("app.pbt", "appname \"a\r\nb\";\r\nliblist \"x\x1a;y\"");
    Recorder recorder;
    EXPECT_EQ(read_target_file(path, false, ImportEncoding::SYSTEM, record, &recorder), 1);
    // CR LF reads as LF, and byte 26 ends the text.
    EXPECT_EQ(recorder.values, (std::vector<Value>{{N, "a\nb"}}));
    EXPECT_EQ(fs::path(recorder.directory), dir_);
}

TEST_F(TargetFileTest, AStoppedReadingGivesZero) {
    std::string path = write("app.pbt", "liblist \"a;b\"");
    Recorder recorder;
    recorder.stop_at = 1;
    EXPECT_EQ(read_target_file(path, false, ImportEncoding::SYSTEM, record, &recorder), 0);
    EXPECT_EQ(recorder.values.size(), 1u);
}

TEST_F(TargetFileTest, AnEscapeThatCannotBeSpelledIsRefusedWithItsLine) {
    std::string path = write("app.pbt", "appname \"a\"\r\nliblist \"x.pbl;\\udc00.pbl\"");
    Recorder recorder;
    // The reason is printed to standard output and not returned, so the output is captured around
    // the call.
    testing::internal::CaptureStdout();
    int result = read_target_file(path, false, ImportEncoding::SYSTEM, record, &recorder);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(recorder.values, (std::vector<Value>{{N, "a"}, {L, "x.pbl"}}));
    EXPECT_NE(printed.find("unpaired surrogate in file \"" + path + "\", line 2"),
              std::string::npos)
        << printed;
}

TEST_F(TargetFileTest, AMissingFileGivesZeroWithoutACall) {
    Recorder recorder;
    testing::internal::CaptureStdout();
    // The file is never created, so the reading has to end before the handler gets a call.
    int result = read_target_file((dir_ / "missing.pbt").string(), false, ImportEncoding::SYSTEM,
                                  record, &recorder);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(recorder.values.empty());
    EXPECT_NE(printed.find("can't find target file"), std::string::npos) << printed;
}

}  // namespace
