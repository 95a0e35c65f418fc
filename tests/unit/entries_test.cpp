// Entry types, the two walkers and regenerateall's turns, against a fake ORCA
// library whose directory and results each test scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/run.h"
#include "entries/entry_types.h"
#include "entries/regenerate.h"
#include "entries/selection.h"
#include "orca/binding.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "support/fake_library.h"

namespace fs = std::filesystem;

namespace {

// ---- a scripted ORCA library -------------------------------------------------

struct FakeEntry {
    std::string name;
    std::int32_t type;
};

// What a test scripts and what the fake functions log. Results are keyed by entry name alone, so
// entries of the same name in two libraries would share one list.
struct FakeLibrary {
    std::map<std::string, std::vector<FakeEntry>> directories;
    // Results of successive regenerations of one entry; the last one repeats.
    std::map<std::string, std::vector<std::int32_t>> regenerate_results;
    // Directory listings are logged along with regenerations, so interrupt_at_call counts both:
    // with one library listed first, call 2 is the first regeneration.
    std::vector<std::string> calls;
    // The call (counted from 1) during which an interrupt comes; 0: none.
    std::size_t interrupt_at_call = 0;
};
// The library's functions are plain function pointers, so they reach the running test's script
// through this global. It points into the fixture and is valid only between SetUp and TearDown.
FakeLibrary* fake = nullptr;

// An interrupt noted as a signal handler would; the test ends with none.
void interrupt_now() { platform::detail::note_interrupt("SIGTERM"); }
// Declared at the top of a test or a loop round, it clears the noted interrupt on every way out, a
// failed ASSERT included. A left-over interrupt would stop the next walk as well.
struct InterruptsForgotten {
    ~InterruptsForgotten() { platform::detail::forget_interrupts(); }
};

std::int32_t TARVIK_WINAPI fake_directory(OrcaHandle, const char* library, char*, std::int32_t,
                                          OrcaDirCallback callback, void* user_data) {
    fake->calls.push_back(std::string("dir ") + library);
    auto found = fake->directories.find(library);
    // A library no test has scripted fails without a single callback, though the attempt is
    // already logged.
    if (found == fake->directories.end()) return -2;
    for (const FakeEntry& entry : found->second) {
        // The record lives for one round of the loop and its name points into the script, so the
        // pointer to it must not be kept after the callback. The loop always runs to the last
        // entry; a walk that ends early has to ignore the rest itself.
        OrcaDirEntry record{};
        record.entry_name = entry.name.c_str();
        record.entry_type = entry.type;
        callback(&record, user_data);
    }
    return 0;
}

std::int32_t TARVIK_WINAPI fake_regenerate(OrcaHandle, const char* library, const char* name,
                                           std::int32_t, OrcaCompileCallback, void*) {
    fake->calls.push_back(std::string("regenerate ") + library + " " + name);
    // The log already holds this call, so its size is the call's number. The interrupted call
    // still gives its scripted result, which shows that the caller stops between entries and not
    // within one.
    if (fake->calls.size() == fake->interrupt_at_call) interrupt_now();
    // Looking up a name without a script creates an empty list, which means success at every try.
    std::vector<std::int32_t>& results = fake->regenerate_results[name];
    if (results.empty()) return 0;
    std::int32_t result = results.front();
    // Results are used up from the front but the last one stays: {-11, 0} fails once and then
    // succeeds however often it is tried.
    if (results.size() > 1) results.erase(results.begin());
    return result;
}

void TARVIK_WINAPI fake_get_error(OrcaHandle, char* buffer, std::int32_t) {
    std::snprintf(buffer, ORCA_TEXT_SIZE, "fake error");
}

class FakeOrcaTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &library_;
        orca.library_directory = fake_directory;
        orca.compile_entry_regenerate = fake_regenerate;
        orca.session_get_error = fake_get_error;
    }
    void TearDown() override { fake = nullptr; }
    // Adds to the list without clearing it, so a test that runs several cases must empty the list
    // itself.
    void use_list(std::vector<std::string> libraries) {
        for (std::string& path : libraries) run_.session.library_list.push_back({path, 1, ""});
    }
    // Runs regenerateall and gives what it printed.
    std::string regenerate_all(int expected_result) {
        ParamList none;
        testing::internal::CaptureStdout();
        int result = regenerate_all_command(run_, none);
        std::string out = testing::internal::GetCapturedStdout();
        // The captured output goes into the failure message, as it would otherwise be lost from
        // the log.
        EXPECT_EQ(result, expected_result) << out;
        return out;
    }

    FakeLibrarySession session_;
    FakeLibrary library_;
    ScriptRun run_;
};

// ---- entry types --------------------------------------------------------------

TEST(EntryTypes, NamesAreExactAndFailuresListEveryName) {
    // These indexes are the type codes the scripted directories use further down: 2 is fn, 6 is
    // uo, 7 is win.
    EXPECT_EQ(entry_type_index("app"), 0);
    EXPECT_EQ(entry_type_index("win"), 7);
    EXPECT_EQ(entry_type_index("bin"), 11);
    // Case, a longer word, an empty name and trailing white space each make a name wrong; nothing
    // is trimmed. The message ends at its full stop, without a line break.
    for (const char* wrong : {"APP", "Win", "window", "", "win ", "bin\n"}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(entry_type_index(wrong), -1) << wrong;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "wrong type \"" + std::string(wrong) +
                      "\".\n\tavailable types: app, dw, fn, menu, query, struct, uo, win, "
                      "pipe, prj, proxy, bin.");
    }
}

TEST(EntryTypes, LettersCoverEveryTypeButBin) {
    // Letters and names share their indexes, so bin must stay last: being the one type without a
    // letter, it leaves the letter string one shorter than the name list.
    EXPECT_EQ(std::string(ENTRY_TYPE_LETTERS).size() + 1, ENTRY_TYPE_NAMES.size());
    EXPECT_EQ(entry_type_letter(7), 'w');
    // 12 is the first index behind bin; an index out of range gives null at either end.
    EXPECT_EQ(entry_type_name(12), nullptr);
    EXPECT_EQ(entry_type_name(-1), nullptr);
}

// ---- file walker --------------------------------------------------------------

class FileWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("tarvik_walk_" + std::to_string(random()));
        // A directory named like a library, there to show that the file walker hands on
        // directories that match the pattern too.
        fs::create_directories(dir_ / "sub" / "inner.pbl");
        for (const char* name : {"b.pbl", "A.pbl", "c.pbd", "sub/x.pbl"})
            std::ofstream(dir_ / name).put('\n');
        // The tests use relative patterns, so the process moves into the new directory. TearDown
        // moves back before removing it, since Windows does not remove a process's current
        // directory.
        saved_ = platform::current_dir();
        ASSERT_TRUE(platform::set_current_dir(dir_.string().c_str()));
    }
    void TearDown() override {
        platform::set_current_dir(saved_.c_str());
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::string saved_;
    ScriptRun run_;
};

// Handlers are plain functions without state of their own, so they record here; each test that
// looks at it clears it first.
std::vector<std::string> seen;
int remember(ScriptRun&, ParamList& params) {
    seen.push_back(params[1]);
    return 1;
}
int fail_second(ScriptRun&, ParamList& params) {
    seen.push_back(params[1]);
    // The size is taken after adding, so the first call succeeds and the second fails.
    return seen.size() < 2 ? 1 : 0;
}

// A found path is the pattern up to its last separator, kept as written, plus the name as it
// stands on disk: "./sub\X.pbl" gives "./sub\x.pbl". Matching ignores case, and "*" also yields
// "." and "..".
TEST_F(FileWalkTest, HandsFoundPathsBehindThePatternsDirectoryAndRestoresTheSlot) {
    struct Case {
        const char* pattern;
        std::vector<std::string> paths;
    } cases[] = {
        {"*.pbl", {"A.pbl", "b.pbl"}},
        {"a.PBL", {"A.pbl"}},
        {"sub\\*.pbl", {"sub\\inner.pbl", "sub\\x.pbl"}},
        {"sub/*", {"sub/.", "sub/..", "sub/inner.pbl", "sub/x.pbl"}},
        {"./sub\\X.pbl", {"./sub\\x.pbl"}},
    };
    for (const Case& c : cases) {
        seen.clear();
        ParamList params = {"other", c.pattern};
        // The last argument is the slot that holds the pattern. The walker puts each path there
        // for the handler and must put the pattern back at the end.
        EXPECT_EQ(for_each_file(run_, remember, params, 1), 1) << c.pattern;
        EXPECT_EQ(seen, c.paths) << c.pattern;
        EXPECT_EQ(params[1], c.pattern);
    }
}

TEST_F(FileWalkTest, StopsAtTheFirstFailingHandler) {
    seen.clear();
    // This pattern matches three files, A.pbl, b.pbl and c.pbd, so two calls prove that the third
    // was left out.
    ParamList params = {"", "*.pb?"};
    EXPECT_EQ(for_each_file(run_, fail_second, params, 1), 0);
    EXPECT_EQ(seen.size(), 2u);
}

int interrupt_at_second(ScriptRun&, ParamList& params) {
    seen.push_back(params[1]);
    if (seen.size() == 2) interrupt_now();
    // Success is returned even when interrupted, so only the walker's own check can end the walk.
    return 1;
}

// An interrupt gives 0 just as a failed handler does; c.pbd is the file that must not be reached.
TEST_F(FileWalkTest, AnInterruptStopsTheWalkBeforeTheNextFileWithoutAWord) {
    InterruptsForgotten forgotten;
    seen.clear();
    ParamList params = {"", "*.pb?"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(for_each_file(run_, interrupt_at_second, params, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(seen, (std::vector<std::string>{"A.pbl", "b.pbl"}));
}

TEST_F(FileWalkTest, APatternWithoutMatchesSaysSo) {
    ParamList params = {"", "none*.pbl"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(for_each_file(run_, remember, params, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "no files found for \"none*.pbl\"\n");
}

// ---- entry walker ---------------------------------------------------------------

std::vector<std::string> handled;
// Slots 1 and 2 hold the current entry's name and type name during the call. The second call
// fails.
int record_entry(ScriptRun&, ParamList& params) {
    handled.push_back(params[1] + "/" + params[2]);
    return handled.size() < 2 ? 1 : 0;
}
int accept_entry(ScriptRun&, ParamList& params) {
    handled.push_back(params[1] + "/" + params[2]);
    return 1;
}

TEST_F(FakeOrcaTest, AWalkStopsAtTheSecondOfFiveEntriesAndRestoresItsSlots) {
    library_.directories["a.pbl"] = {{"e1", 7}, {"e2", 6}, {"e3", 2}, {"e4", 2}, {"e5", 2}};
    handled.clear();
    ParamList params = {"a.pbl", "", ""};
    // The three numbers are the slots of library, name and type. Empty name and type slots let
    // every entry pass, and both must be empty again even after an early stop.
    EXPECT_EQ(for_each_entry(run_, record_entry, params, 0, 1, 2), 0);
    EXPECT_EQ(handled, (std::vector<std::string>{"e1/win", "e2/uo"}));
    EXPECT_EQ(params, (ParamList{"a.pbl", "", ""}));
}

// An empty filter accepts all, and names differ by case: "x" finds x/win and x/fn but not X.
// Handling no entry still counts as success, unlike a file pattern without matches.
TEST_F(FakeOrcaTest, AWalkFiltersByExactNameAndByType) {
    library_.directories["a.pbl"] = {{"x", 7}, {"X", 7}, {"x", 2}, {"y", 2}};
    struct Case {
        const char* name;
        const char* type;
        std::vector<std::string> handled;
    } cases[] = {
        {"x", "", {"x/win", "x/fn"}},
        {"", "fn", {"x/fn", "y/fn"}},
        {"X", "", {"X/win"}},
        {"z", "Fn", {}},  // no entry passes the name filter: the type is never looked at
    };
    for (const Case& c : cases) {
        handled.clear();
        ParamList params = {"a.pbl", c.name, c.type};
        EXPECT_EQ(for_each_entry(run_, accept_entry, params, 0, 1, 2), 1) << c.name << c.type;
        EXPECT_EQ(handled, c.handled) << c.name << c.type;
    }
}

// Code 42 has no name to put in the type slot, so the walk fails before the handler is called, and
// "fine" is not handled although its own type is known.
TEST_F(FakeOrcaTest, AnUnknownTypeCodeFromTheLibraryStopsTheWalk) {
    library_.directories["a.pbl"] = {{"odd", 42}, {"fine", 2}};
    handled.clear();
    ParamList params = {"a.pbl", "", ""};
    testing::internal::CaptureStdout();
    EXPECT_EQ(for_each_entry(run_, accept_entry, params, 0, 1, 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "entry \"odd\" has the unknown type 42\n");
    EXPECT_TRUE(handled.empty());
}

int interrupt_at_second_entry(ScriptRun&, ParamList& params) {
    handled.push_back(params[1]);
    if (handled.size() == 2) interrupt_now();
    return 1;
}

// The slots are restored after an interrupt too, just as after a failing handler.
TEST_F(FakeOrcaTest, AnInterruptStopsAnEntryWalkBeforeTheNextEntryWithoutAWord) {
    InterruptsForgotten forgotten;
    library_.directories["a.pbl"] = {{"e1", 7}, {"e2", 6}, {"e3", 2}};
    handled.clear();
    ParamList params = {"a.pbl", "", ""};
    testing::internal::CaptureStdout();
    EXPECT_EQ(for_each_entry(run_, interrupt_at_second_entry, params, 0, 1, 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(handled, (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ(params, (ParamList{"a.pbl", "", ""}));
}

// ---- regenerateall ------------------------------------------------------------------

TEST_F(FakeOrcaTest, RegenerateAllTriesTheLaterFailureFirst) {
    // "late" compiles only after "early" has been regenerated in a turn.
    use_list({"a.pbl"});
    library_.directories["a.pbl"] = {{"early", 6}, {"late", 6}};
    library_.regenerate_results["early"] = {-11, 0};
    library_.regenerate_results["late"] = {-11, -11, 0};
    EXPECT_EQ(regenerate_all(1),
              "turn 1\n\tearly.sru\nturn count=1\nturn 2\n\tlate.sru\nturn count=1\n"
              "turn 3\nturn count=0\n");
    EXPECT_EQ(library_.calls,
              (std::vector<std::string>{"dir a.pbl", "regenerate a.pbl early",
                                        "regenerate a.pbl late", "regenerate a.pbl late",
                                        "regenerate a.pbl early", "regenerate a.pbl late"}));
}

TEST_F(FakeOrcaTest, RegenerateAllFailsWhenAnEntryEndsOnAnotherError) {
    // An error other than "does not compile" is shown in each turn; the turns
    // go on while others succeed, and the command fails at the end.
    use_list({"a.pbl"});
    library_.directories["a.pbl"] = {{"broken", 2}, {"base", 6}, {"child", 6}};
    // After the first pass "broken" gives -4 in every turn. It stays among the kept entries, being
    // tried last each time, and so its error is printed behind the success of "base" in turn 1 and
    // of "child" in turn 2. Turn 3 has no success and ends the loop.
    library_.regenerate_results["broken"] = {-11, -4};
    library_.regenerate_results["base"] = {-11, 0};
    library_.regenerate_results["child"] = {-11, -11, 0};
    EXPECT_EQ(regenerate_all(0),
              "turn 1\n\tbase.sru\nfake error\nturn count=1\n"
              "turn 2\n\tchild.sru\nfake error\nturn count=1\n"
              "turn 3\nfake error\nturn count=0\n");
}

TEST_F(FakeOrcaTest, RegenerateAllRecoversFromATransientErrorInATurn) {
    use_list({"a.pbl"});
    library_.directories["a.pbl"] = {{"flaky", 2}, {"base", 6}};
    // Fails to compile in the first pass, gives another error in turn 1 and succeeds in turn 2.
    // Only how an entry ends decides the command's result, so this one is 1.
    library_.regenerate_results["flaky"] = {-11, -4, 0};
    library_.regenerate_results["base"] = {-11, 0};
    EXPECT_EQ(regenerate_all(1),
              "turn 1\n\tbase.sru\nfake error\nturn count=1\n"
              "turn 2\n\tflaky.srf\nturn count=1\nturn 3\nturn count=0\n");
}

// In the first pass an error other than -11 ends the command at once: no turn begins, "skipped" is
// not tried and b.pbl is not even listed.
TEST_F(FakeOrcaTest, RegenerateAllStopsTheFirstPassAtAnotherError) {
    use_list({"a.pbl", "b.pbl"});
    library_.directories["a.pbl"] = {{"one", 2}, {"bad", 2}, {"skipped", 2}};
    library_.directories["b.pbl"] = {{"never", 2}};
    library_.regenerate_results["bad"] = {-4};
    EXPECT_EQ(regenerate_all(0), "\tone.srf\nfake error\n");
    EXPECT_EQ(library_.calls, (std::vector<std::string>{"dir a.pbl", "regenerate a.pbl one",
                                                        "regenerate a.pbl bad"}));
}

// The interrupt comes during the given call; what was printed up to it
// stays, and no later regeneration is tried.
TEST_F(FakeOrcaTest, RegenerateAllStopsBetweenEntriesOnceInterrupted) {
    struct Case {
        std::size_t interrupt_at_call;
        const char* printed;
        std::size_t calls;
    } cases[] = {
        {2, "\tone.srf\n", 2},                        // in the first pass
        {4, "\tone.srf\nturn 1\n", 4},                // at its last entry
        {5, "\tone.srf\nturn 1\n\tbase.sru\n", 5},  // in a turn
    };
    for (const Case& c : cases) {
        InterruptsForgotten forgotten;
        run_.session.library_list.clear();
        // Assigned in place, so the global pointer stays good; the emptied log makes the call
        // numbers start at 1 again for each case.
        library_ = {};
        use_list({"a.pbl"});
        library_.directories["a.pbl"] = {{"one", 2}, {"child", 6}, {"base", 6}};
        library_.regenerate_results["child"] = {-11, -11, 0};
        library_.regenerate_results["base"] = {-11, 0};
        library_.interrupt_at_call = c.interrupt_at_call;
        EXPECT_EQ(regenerate_all(0), c.printed) << c.interrupt_at_call;
        EXPECT_EQ(library_.calls.size(), c.calls) << c.interrupt_at_call;
    }
}

}  // namespace
