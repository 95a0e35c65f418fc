// Result codes and the error texts a session keeps for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "orcaref_testing.h"

namespace {

using namespace orcaref_testing;

// Drives the exports into failing and checks both the numeric result and the text the session then
// holds. The fixture lays out one good library, a file in a foreign format and a folder named like
// a library, and the tests use these by relative path. Most failures are rows of a table whose
// calls run one after another on a single session, so a row must leave the libraries and the
// session as it found them. The remaining tests cover what a single row cannot: folder
// permissions, bytes on disk, buffer limits and two sessions side by side.
class Errors : public OrcarefTest {
protected:
    // An assertion failing in here keeps the test body from running, so the tests can rely on
    // "a.pbl" holding w_main as type 7.
    void SetUp() override {
        OrcarefTest::SetUp();
        ASSERT_EQ(create("a.pbl", "library a"), 0);
        ASSERT_EQ(import("a.pbl", "w_main", 7, window_source("w_main")), 0);
        write_file("foreign.pbl", "HDR*not an orcaref library at all");
        std::filesystem::create_directory("folder.pbl");
    }
};

// One failing call with its expected outcome. The call takes the handle as a parameter because the
// table is built during static initialization, before a test has a session to capture.
struct ErrorCase {
    const char* what;
    std::function<std::int32_t(OrcaHandle)> call;
    std::int32_t code;
    const char* text;
};

// One byte over the 255 that a comment may have, so the row using it sits exactly on the boundary.
const std::string LONG_COMMENT(256, 'c');
// The order matters in places. The row "list naming a folder" runs before "rebuild without list",
// which still expects -7, so a refused list must not become the session's list. In "bad rebuild
// type" no list is set either, yet -1 is expected: the argument is checked before the list.
const ErrorCase ERROR_CASES[] = {
    {"missing library",
     [](OrcaHandle s) {
         return PBORCA_LibraryDirectory(s, "gone.pbl", nullptr, 0, nullptr, nullptr);
     },
     -2, "library \"gone.pbl\" not found"},
    {"missing entry",
     [](OrcaHandle s) { return PBORCA_LibraryEntryDelete(s, "a.pbl", "w_gone", 7); }, -3,
     "entry \"w_gone\" (type 7) not found in library \"a.pbl\""},
    {"entry of another type",
     [](OrcaHandle s) {
         // The name exists, but as type 7. Asking for type 3 must miss, since an entry is found by
         // name and type together.
         return PBORCA_CompileEntryRegenerate(s, "a.pbl", "w_main", 3, nullptr, nullptr);
     },
     -3, "entry \"w_main\" (type 3) not found in library \"a.pbl\""},
    {"buffer too small",
     [](OrcaHandle s) {
         // The 43 bytes in the expected text are the 42 of the source plus the terminating NUL.
         char buffer[8];
         return PBORCA_LibraryEntryExport(s, "a.pbl", "w_main", 7, buffer, 8);
     },
     -6, "buffer of 8 bytes too small for entry \"w_main\" (type 7) (43 needed)"},
    {"existing library", [](OrcaHandle s) { return PBORCA_LibraryCreate(s, "a.pbl", nullptr); }, -5,
     "library \"a.pbl\" already exists"},
    {"directory that does not exist",
     [](OrcaHandle s) { return PBORCA_LibraryCreate(s, "no/such/dir/b.pbl", nullptr); }, -4,
     "cannot create library \"no/such/dir/b.pbl\": folder \"no/such/dir\" does not exist"},
    {"directory that does not exist, spelled with backslashes",
     [](OrcaHandle s) { return PBORCA_LibraryCreate(s, ".\\no\\b.pbl", nullptr); }, -4,
     "cannot create library \".\\no\\b.pbl\": folder \".\\no\" does not exist"},
    {"directory that is a file",
     [](OrcaHandle s) { return PBORCA_LibraryCreate(s, "foreign.pbl/b.pbl", nullptr); }, -4,
     "cannot create library \"foreign.pbl/b.pbl\": \"foreign.pbl\" is not a folder"},
    {"library that is a folder",
     [](OrcaHandle s) {
         return PBORCA_LibraryEntryDelete(s, "folder.pbl", "w_main", 7);
     },
     -2, "\"folder.pbl\" is a folder, not an orcaref library"},
    {"list naming a folder",
     [](OrcaHandle s) {
         // The first library is valid, so the refusal has to come from checking the later element,
         // and the text repeats the path as the caller spelled it, "./" included.
         const char* list[] = {"a.pbl", "./folder.pbl"};
         return PBORCA_SessionSetLibraryList(s, list, 2);
     },
     -2, "\"./folder.pbl\" is a folder, not an orcaref library"},
    {"application in a folder",
     [](OrcaHandle s) { return PBORCA_SessionSetCurrentAppl(s, "folder.pbl", "app"); }, -2,
     "\"folder.pbl\" is a folder, not an orcaref library"},
    {"bad magic",
     [](OrcaHandle s) {
         return PBORCA_CompileEntryImport(s, "foreign.pbl", "x", 7, nullptr, "x", 1, nullptr,
                                          nullptr);
     },
     -8, "\"foreign.pbl\" is not an orcaref library"},
    {"type out of range",
     [](OrcaHandle s) { return PBORCA_LibraryEntryDelete(s, "a.pbl", "w_main", 12); }, -1,
     "invalid entry type 12 for entry \"w_main\""},
    {"null entry name",
     [](OrcaHandle s) { return PBORCA_LibraryEntryDelete(s, "a.pbl", nullptr, 7); }, -1,
     "entry name is missing"},
    {"null library name",
     [](OrcaHandle s) { return PBORCA_LibraryDirectory(s, nullptr, nullptr, 0, nullptr, nullptr); },
     -1, "library name is missing"},
    {"negative source length",
     [](OrcaHandle s) {
         return PBORCA_CompileEntryImport(s, "a.pbl", "x", 7, nullptr, "x", -1, nullptr, nullptr);
     },
     -1, "invalid source of length -1 for entry \"x\""},
    {"comment over 255 bytes",
     [](OrcaHandle s) {
         return PBORCA_CompileEntryImport(s, "a.pbl", "x", 7, LONG_COMMENT.c_str(), "x", 1, nullptr,
                                          nullptr);
     },
     -1, "comment of entry \"x\" is longer than 255 bytes"},
    {"bad rebuild type",
     [](OrcaHandle s) { return PBORCA_ApplicationRebuild(s, 3, nullptr, nullptr); }, -1,
     "invalid rebuild type 3"},
    {"rebuild without list",
     [](OrcaHandle s) { return PBORCA_ApplicationRebuild(s, 0, nullptr, nullptr); }, -7,
     "no library list set"},
    {"list naming a missing library",
     [](OrcaHandle s) {
         const char* list[] = {"a.pbl", "gone.pbl"};
         return PBORCA_SessionSetLibraryList(s, list, 2);
     },
     -2, "library \"gone.pbl\" not found"},
    {"application in a missing library",
     [](OrcaHandle s) { return PBORCA_SessionSetCurrentAppl(s, "gone.pbl", "app"); }, -2,
     "library \"gone.pbl\" not found"},
    {"null version information", [](OrcaHandle s) { return PBORCA_SetExeInfo(s, nullptr); }, -1,
     "version information is missing"},
};

// The text is read straight after the failing call, because the next successful call clears it.
// That successful listing also gives the following row an empty text to start from, so a stale
// message cannot pass for a new one.
TEST_F(Errors, EachFailureHasItsCodeAndText) {
    for (const ErrorCase& error : ERROR_CASES) {
        SCOPED_TRACE(error.what);
        EXPECT_EQ(error.call(session_), error.code);
        EXPECT_EQ(error_text(), error.text);
        // Every success clears the text again.
        ASSERT_EQ(PBORCA_LibraryDirectory(session_, "a.pbl", nullptr, 0, nullptr, nullptr), 0);
        EXPECT_EQ(error_text(), "");
    }
}

TEST_F(Errors, ACreationTheFolderRefusesSaysSo) {
    std::filesystem::create_directory("closed");
    // Read and execute without write lets the folder be found and entered, so the creation gets
    // past the folder checks and fails on the write itself.
    std::filesystem::permissions("closed", std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_exec);
    // Root, and systems without such modes, write there all the same.
    const bool refused = !std::ofstream("closed/probe");
    if (refused) {
        EXPECT_EQ(create("closed/b.pbl"), -4);
        EXPECT_EQ(error_text(), "cannot create library \"closed/b.pbl\": permission denied");
    }
    // Write permission comes back before the skip, which leaves the function, and the checks above
    // are non-fatal so that this line is reached even when they fail. A folder left closed could
    // not be emptied by an ordinary user.
    std::filesystem::permissions("closed", std::filesystem::perms::owner_all);
    if (!refused) GTEST_SKIP() << "a folder closed to writing is written all the same";
}

TEST_F(Errors, BufferTooSmallLeavesAnEmptyString) {
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(PBORCA_LibraryEntryExport(session_, "a.pbl", "w_main", 7, buffer, 8), -6);
    EXPECT_STREQ(buffer, "");
    // The smallest size that succeeds: 42 characters and the NUL. The comparison goes through
    // c_str() to stop at that NUL, as the string itself stays 43 long.
    std::string exact(43, 'x');
    EXPECT_EQ(PBORCA_LibraryEntryExport(session_, "a.pbl", "w_main", 7, exact.data(), 43), 0);
    EXPECT_EQ(exact.c_str(), window_source("w_main"));
}

TEST_F(Errors, AForeignFileIsNeverRewritten) {
    // Taken before the attempts so the file can be compared byte for byte afterwards. Creation
    // gives -5 here, not -8, because an existing path is refused whatever it contains.
    const std::string before = read_file("foreign.pbl");
    EXPECT_EQ(import("foreign.pbl", "x", 7, "x"), -8);
    EXPECT_EQ(PBORCA_LibraryEntryDelete(session_, "foreign.pbl", "x", 7), -8);
    EXPECT_EQ(create("foreign.pbl"), -5);
    EXPECT_EQ(read_file("foreign.pbl"), before);
}

// The vendor's PBDs in a list: read as holding nothing, refused as before by
// every call that would change them or write from them.
TEST_F(Errors, AForeignDynamicLibraryIsReadEmptyAndNeverWritten) {
    // The names vary the case of both extensions, and "empty.pbd" covers a file of zero bytes,
    // which has no header to look at.
    for (const char* name : {"vendor.pbd", "VENDOR.PBD", "native.Dll", "empty.pbd"}) {
        SCOPED_TRACE(name);
        // The space after \x02 ends the escape; without it the "c" of "compiled" would be read as
        // another hex digit.
        const std::string bytes = std::string(name) == "empty.pbd" ? "" : "HDR*\x01\x02 compiled";
        write_file(name, bytes);
        ASSERT_EQ(set_list({"a.pbl", name}), 0);
        EXPECT_EQ(PBORCA_LibraryDirectory(session_, name, nullptr, 0, nullptr, nullptr), 0);
        EXPECT_TRUE(listing(name).empty());
        // The helper returns a failing code in angle brackets. -3 means the library was read and
        // the entry not found, where a refused format would give -8.
        EXPECT_EQ(exported(name, "w_main", 7), "<-3>");
        EXPECT_EQ(PBORCA_ApplicationRebuild(session_, 0, nullptr, nullptr), 0);

        const std::string refused = "\"" + std::string(name) + "\" is not an orcaref library";
        // Entry "x" does not exist in these files, yet -8 is expected rather than -3, so the
        // format must be checked before the entry is looked up. The copy uses an entry that does
        // exist in "a.pbl", which leaves the destination as the only reason to refuse.
        const std::function<std::int32_t()> writes[] = {
            [&] { return import(name, "x", 7, "x"); },
            [&] { return PBORCA_CompileEntryRegenerate(session_, name, "x", 7, nullptr, nullptr); },
            [&] { return PBORCA_LibraryEntryDelete(session_, name, "x", 7); },
            [&] { return PBORCA_LibraryEntryCopy(session_, "a.pbl", name, "w_main", 7); },
            [&] { return PBORCA_DynamicLibraryCreate(session_, name, nullptr, 0); },
        };
        for (const auto& write : writes) {
            EXPECT_EQ(write(), -8);
            EXPECT_EQ(error_text(), refused);
        }
        EXPECT_EQ(create(name), -5);
        // Compared after all the refused calls of this round, so a write by one of them would show
        // here.
        EXPECT_EQ(read_file(name), bytes);
    }
    // Its classes are unknown to orcaref: nothing compiles against them.
    EXPECT_EQ(import("a.pbl", "w_x", 7, window_source("w_x", "u_from_vendor")), -11);
    // Similar foreign content under a .pbl name is refused even for reading: the extension decides
    // whether a file counts as an empty library or as an error.
    EXPECT_EQ(PBORCA_LibraryDirectory(session_, "foreign.pbl", nullptr, 0, nullptr, nullptr), -8);
}

TEST_F(Errors, ErrorTextIsCutToTheCallersBuffer) {
    ASSERT_EQ(PBORCA_LibraryEntryDelete(session_, "a.pbl", "w_gone", 7), -3);
    // Six bytes hold five characters and the NUL, so the text starting with entry "w_gone" is cut
    // to "entry". The two calls after it, with size 0 and with a null buffer, must write nothing.
    char buffer[6] = "zzzzz";
    PBORCA_SessionGetError(session_, buffer, 6);
    EXPECT_STREQ(buffer, "entry");
    PBORCA_SessionGetError(session_, buffer, 0);
    PBORCA_SessionGetError(session_, nullptr, 6);
    EXPECT_STREQ(buffer, "entry");
}

TEST_F(Errors, EachSessionKeepsItsOwnText) {
    const OrcaHandle other = PBORCA_SessionOpen();
    ASSERT_EQ(PBORCA_LibraryCreate(other, "a.pbl", nullptr), -5);
    // This failure falls between the other session's failure and the reading of its text, so a
    // text shared by both sessions would be overwritten and the check would fail.
    ASSERT_EQ(PBORCA_LibraryDirectory(session_, "gone.pbl", nullptr, 0, nullptr, nullptr), -2);
    char buffer[64];
    PBORCA_SessionGetError(other, buffer, sizeof buffer);
    // Closed only after its text has been copied out, since a closed handle leaves the caller's
    // buffer untouched.
    PBORCA_SessionClose(other);
    EXPECT_STREQ(buffer, "library \"a.pbl\" already exists");
    EXPECT_EQ(error_text(), "library \"gone.pbl\" not found");
}

}  // namespace
