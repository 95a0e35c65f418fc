// The option mask of import_source_file against a stand-in ORCA library
// whose import results each case chooses: what is imported, deleted,
// printed and given back.
#include "source/import.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/run.h"
#include "engine/commands.h"
#include "orca/binding.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "support/fake_library.h"

namespace fs = std::filesystem;

namespace {

// What the stand-in library was asked, and what it answers.
struct StandIn {
    // Answers each import whose type is not 11; binary_result answers type 11. Zero stands for
    // success in the cases below.
    std::int32_t source_result = 0;
    std::int32_t binary_result = 0;
    // One line for each import or delete, in the order they came, so comparing the whole vector
    // checks the order as well as the calls.
    std::vector<std::string> calls;
};
// The library's entry points are plain function pointers without room for an object, so the fakes
// share this global. It has to be reset before each run, or calls of an earlier case would count
// for the next.
StandIn stand_in;

// Records the call first and then answers with the result chosen for its type. A missing comment
// is recorded as NULL without quotes, which keeps it apart from an empty comment, recorded as "".
std::int32_t TARVIK_WINAPI fake_import(OrcaHandle, const char*, const char* name,
                                       std::int32_t type, const char* comment, const char* source,
                                       std::int32_t length, OrcaCompileCallback callback,
                                       void* user_data) {
    // The source is taken by its length and not up to a terminator, so a length that is off by one
    // byte shows up in the recorded line.
    stand_in.calls.push_back("import " + std::string(name) + " " + std::to_string(type) + " " +
                             (comment ? "\"" + std::string(comment) + "\"" : "NULL") + " " +
                             std::string(source, static_cast<std::size_t>(length)));
    std::int32_t result = type == 11 ? stand_in.binary_result : stand_in.source_result;
    // The message reaches the callback before the import returns, and it lives only in this block,
    // so the callback must not keep the pointer. Other failures give no message here; in the table
    // below -11 is the compile error and -1 some other error.
    if (result == ORCA_COMPILE_ERROR) {
        OrcaCompileMessage message{1, "C0001", "compile message", 1, 1};
        callback(&message, user_data);
    }
    return result;
}

std::int32_t TARVIK_WINAPI fake_delete(OrcaHandle, const char* library, const char* name,
                                       std::int32_t type) {
    // Deletes are recorded with the library path, which imports leave out, and they succeed
    // whatever is asked.
    stand_in.calls.push_back("delete " + std::string(library) + " " + name + " " +
                             std::to_string(type));
    return 0;
}

void TARVIK_WINAPI fake_error(OrcaHandle, char* buffer, std::int32_t size) {
    // The text carries no line end; the LF expected behind "error text" in the cases is added by
    // the code under test.
    std::snprintf(buffer, static_cast<std::size_t>(size), "error text");
}

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tarvik_import_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        // The library only has to exist as a file, because the fake functions never open it.
        // Without it each import would end at the missing library.
        std::ofstream(dir_ / "a.pbl") << "";
        stand_in = StandIn{};
        // The fixture's members are built before SetUp runs, so these assignments come after the
        // construction of session_ and replace the three entries the tests depend on.
        orca.compile_entry_import = fake_import;
        orca.library_entry_delete = fake_delete;
        orca.session_get_error = fake_error;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    // Writes the same export file again for each case, cutting off the old contents. With a binary
    // section, the marker follows directly behind the last line end of the source.
    std::string write_source(bool with_binary) {
        std::string text = "$PBExportHeader$u_x.sru\r\n$PBExportComments$note\r\nsrc\r\n";
        if (with_binary) text += "Start of PowerBuilder Binary Data Section";
        std::ofstream(path("u_x.sru"), std::ios::binary) << text;
        return path("u_x.sru");
    }

    // Runs one import; gives its result and fills `printed`.
    int run(const std::string& source, const std::string& library, int options,
            std::string& printed) {
        ScriptRun script_run;
        // The capture covers just the import, so nothing the test prints itself gets into
        // `printed`.
        testing::internal::CaptureStdout();
        int result = import_source_file(script_run, source.c_str(), library.c_str(), options);
        // Text still waiting in the stdio buffer must be written out before the capture is read.
        std::fflush(stdout);
        printed = testing::internal::GetCapturedStdout();
        return result;
    }

    FakeLibrarySession session_;
    fs::path dir_;
};

TEST_F(ImportTest, TheOptionsDecideWhatIsImportedDeletedAndPrinted) {
    // With a binary section behind it, the source is passed without its final LF: the file holds
    // "src\r\n" and the library gets "src\r". Without one, SOURCE_ALONE keeps both characters.
    const std::string SOURCE = "import u_x 6 \"note\" src\r";
    const std::string SOURCE_ALONE = "import u_x 6 \"note\" src\r\n";
    // The binary part is imported as a second entry of the same name, with type 11, no comment,
    // and the marker itself as the start of its data.
    const std::string BINARY = "import u_x 11 NULL Start of PowerBuilder Binary Data Section";
    // The options add up from bits. 1 prints compile messages, 2 deletes what a failed import
    // left, and 4 counts a compile error as success. So 5 with -11 prints and gives 1, while 2
    // with -11 stays silent, deletes and gives 0. An error other than a compile error is printed
    // without bit 1 and is not forgiven by bit 4. Where the binary is imported too, its result
    // decides; with 2, a failed source ends the import before the binary, and a failed binary
    // takes both entries back, binary first.
    struct Case {
        const char* label;
        int options;
        bool with_binary;
        std::int32_t source_result;
        std::int32_t binary_result;
        int result;
        std::vector<std::string> calls;  // "delete" calls name the library as `L`
        const char* printed;
    } cases[] = {
        {"imported", 5, false, 0, 0, 1, {SOURCE_ALONE}, ""},
        {"compile error reported", 5, false, -11, 0, 1, {SOURCE_ALONE},
         "compile message\nerror text\n"},
        {"compile error silent", 4, false, -11, 0, 1, {SOURCE_ALONE}, ""},
        {"compile error is failure", 1, false, -11, 0, 0, {SOURCE_ALONE},
         "compile message\nerror text\n"},
        {"compile error taken back", 2, false, -11, 0, 0, {SOURCE_ALONE, "delete L u_x 6"}, ""},
        {"other error taken back", 2, false, -1, 0, 0, {SOURCE_ALONE, "delete L u_x 6"},
         "error text\n"},
        {"other error", 4, false, -1, 0, 0, {SOURCE_ALONE}, "error text\n"},
        {"both imported", 5, true, 0, 0, 1, {SOURCE, BINARY}, ""},
        {"binary fails", 5, true, 0, -1, 0, {SOURCE, BINARY}, "error text\n"},
        {"binary decides", 5, true, -1, 0, 1, {SOURCE, BINARY}, "error text\n"},
        {"binary decides silently", 4, true, -11, 0, 1, {SOURCE, BINARY}, ""},
        {"failed source, no binary", 2, true, -11, 0, 0, {SOURCE, "delete L u_x 6"}, ""},
        {"binary taken back", 2, true, 0, -1, 0,
         {SOURCE, BINARY, "delete L u_x 11", "delete L u_x 6"}, "error text\n"},
        {"binary compile error", 2, true, 0, -11, 0,
         {SOURCE, BINARY, "delete L u_x 11", "delete L u_x 6"}, ""},
    };
    const std::string library = path("a.pbl");
    for (const Case& c : cases) {
        // The answers must be in place before the import runs, and the empty list drops the calls
        // of the case before.
        stand_in = StandIn{c.source_result, c.binary_result, {}};
        std::string printed;
        EXPECT_EQ(run(write_source(c.with_binary), library, c.options, printed), c.result)
            << c.label;
        std::vector<std::string> calls = c.calls;
        // The temporary path is known only at run time. "delete L" has 8 characters, so substr(8)
        // keeps " u_x 6" and the full library path goes in front of it.
        for (std::string& call : calls)
            if (call.rfind("delete L ", 0) == 0) call = "delete " + library + call.substr(8);
        EXPECT_EQ(stand_in.calls, calls) << c.label;
        EXPECT_EQ(printed, c.printed) << c.label;
    }
}

// Bit 8 turns a missing file or library from failure, 0, into the result 8. Once it is set, the
// message appears only together with bit 1: 12 is silent, but 13 and 9 report. Without bit 8 the
// message is printed even when bit 1 is not set.
TEST_F(ImportTest, MissingFilesArePassedOverOnlyWhenAllowed) {
    const std::string source = write_source(false);
    struct Case {
        const char* label;
        bool library_missing;
        int options;
        int result;
        const char* printed;  // %s: the missing path
    } cases[] = {
        {"library", true, 4, 0, "can't find library \"%s\".\n"},
        {"library passed over", true, 12, 8, ""},
        {"library passed over, reported", true, 13, 8, "can't find library \"%s\".\n"},
        {"file", false, 2, 0, "can't find file \"%s\".\n"},
        {"file passed over", false, 12, 8, ""},
        {"file passed over, reported", false, 9, 8, "can't find file \"%s\".\n"},
    };
    for (const Case& c : cases) {
        stand_in = StandIn{};
        // Only one of the two files is missing in each case, so the message can come from that one
        // alone.
        std::string library = c.library_missing ? path("missing.pbl") : path("a.pbl");
        std::string file = c.library_missing ? source : path("missing.sru");
        std::string printed;
        EXPECT_EQ(run(file, library, c.options, printed), c.result) << c.label;
        EXPECT_TRUE(stand_in.calls.empty()) << c.label;
        std::string expected = c.printed;
        // The placeholder is replaced by a plain search, not by printf, so a percent sign in the
        // path would do no harm.
        if (std::size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, c.library_missing ? library : file);
        EXPECT_EQ(printed, expected) << c.label;
    }
}

// A file the reader refuses reaches no library, and the reason is named.
TEST_F(ImportTest, ARefusedFileImportsNothing) {
    std::ofstream(path("bad.sru"), std::ios::binary) << "$PBExportHeader$u_x.sru\r\n$$HEX0$$";
    std::string printed;
    EXPECT_EQ(run(path("bad.sru"), path("a.pbl"), 5, printed), 0);
    EXPECT_TRUE(stand_in.calls.empty());
    EXPECT_EQ(printed, "malformed $$HEX run in file \"" + path("bad.sru") + "\", line 2\n");
}

// A command reads the TARVIK_* variables once, when it starts: a change
// while it runs (here by the library, at the first import) reaches only
// the next command.
std::int32_t TARVIK_WINAPI import_changing_line_ends(OrcaHandle session, const char* library,
                                                     const char* name, std::int32_t type,
                                                     const char* comment, const char* source,
                                                     std::int32_t length,
                                                     OrcaCompileCallback callback,
                                                     void* user_data) {
    // The change comes before the call is recorded, so it is already in effect when the command
    // goes on to its second file.
    platform::set_env("TARVIK_IMPORT_LINE_ENDS", "crlf");
    return fake_import(session, library, name, type, comment, source, length, callback, user_data);
}

TEST_F(ImportTest, TheVariablesAreReadOnceWhenTheCommandStarts) {
    // Both files end their lines in LF alone, which makes the result depend on the variable: they
    // are imported under "any" and refused under "crlf".
    for (const char* name : {"u_a", "u_b"}) {
        std::ofstream(path((std::string(name) + ".sru").c_str()), std::ios::binary)
            << "$PBExportHeader$" << name << ".sru\n$PBExportComments$note\nsrc\n";
    }
    std::string saved;
    // The variable belongs to the whole process, so its old state is kept and put back for the
    // tests that follow.
    const bool was_set = platform::get_env("TARVIK_IMPORT_LINE_ENDS", saved);
    ASSERT_TRUE(platform::set_env("TARVIK_IMPORT_LINE_ENDS", "any"));
    // Takes the place of the plain fake that SetUp installed; SetUp puts that one back for the
    // next test.
    orca.compile_entry_import = import_changing_line_ends;
    // The pattern matches both files, so one command makes two imports and the variable changes
    // between them.
    const std::string line = "import " + path("u_*.sru") + ", " + path("a.pbl");
    ScriptRun run;
    testing::internal::CaptureStdout();
    const int first = dispatch_command(run, line);
    // The calls of both commands collect in one list. This count marks where the first ended, so
    // an equal count at the end shows that the second imported nothing.
    const std::size_t imported = stand_in.calls.size();
    const int second = dispatch_command(run, line);
    testing::internal::GetCapturedStdout();
    // Restored before the expectations, so a failed one cannot leave the changed value behind.
    platform::set_env("TARVIK_IMPORT_LINE_ENDS", was_set ? saved.c_str() : nullptr);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(imported, 2u);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(stand_in.calls.size(), imported);
}

}  // namespace
