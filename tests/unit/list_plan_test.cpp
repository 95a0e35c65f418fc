// The plan of an import driven by object lists, made without an ORCA
// library: which steps each place a list may be in gives, what they say,
// and the order ancestry puts them in.
#include "source/list_plan.h"

#include "base/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These tests build import plans from object lists in a temporary directory and compare the steps
// as lines of text. The planning functions append steps and lists to a ListPlan, order_plan may
// then rearrange the steps, and described() turns them into strings by looking up the lists they
// refer to. No import is run, so most of the listed files need not exist. The fixture makes its
// directory the current one, since the paths in the tests are relative, and it checks for
// located() that planning prints nothing.
const char* const LIST = "@begin Objects\n\"u_a.sru\"\n\"w_b.srw\"\n@end;\n";

// A file the check's earlier lines make: only "made.pbg".
bool made_earlier(const ScriptRun&, const std::string& path) { return path == "src\\made.pbg"; }

// Sets only the name and the type, which is what the checks of a list's kept entries vary.
DirEntry entry(const char* name, std::int32_t type) {
    DirEntry entry;
    entry.name = name;
    entry.entry_type = type;
    return entry;
}

// Each step as one line: its kind, what it says or imports.
std::vector<std::string> described(const ListPlan& plan) {
    std::vector<std::string> lines;
    for (const PlanStep& step : plan.steps) {
        switch (step.kind) {
            case StepKind::NAME_LIST: lines.push_back("name " + step.text); break;
            case StepKind::PASS_OVER: lines.push_back("pass " + step.text); break;
            case StepKind::FAIL: lines.push_back("fail " + step.text); break;
            case StepKind::IMPORT: {
                // A step holds indexes, not names: step.list picks the list within the plan and
                // step.object the file within that list. They must still fit after order_plan has
                // moved the steps, and the ordering tests would show a wrong pairing here.
                const PlannedList& list = plan.lists[step.list];
                lines.push_back("import " + list.objects[step.object] + " into " +
                                list.library_path);
                break;
            }
            // This step concerns a whole library, so there is no object to look up.
            case StepKind::KEEP_LISTED:
                lines.push_back("keep " + plan.lists[step.list].library_path);
                break;
        }
    }
    return lines;
}

class ListPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current directory belongs to the process, so it is saved here and restored in
        // TearDown for the tests that follow.
        saved_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("tarvik_list_plan_" + std::to_string(std::random_device{}()));
        // Creates the test directory and its "src" in one call; the step into it below needs it to
        // exist.
        fs::create_directories(dir_ / "src");
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The directory is left before it is removed, because Windows does not remove the current
        // directory of a process.
        fs::current_path(saved_);
        std::error_code ignored;
        // Closed folders are opened again first, since remove_all could not list and empty them
        // otherwise.
        for (const fs::path& closed : closed_)
            fs::permissions(closed, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }

    static void write(const std::string& path, const std::string& text) {
        // Creates the folders above the file as needed, so a case can name a nested path without
        // listing its folders.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Closes `folder` to reading; false when folder modes do not bind this
    // user (root), so the test cannot show it.
    bool close_folder(const std::string& folder) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::none);
        // Stored as a full path, because TearDown uses it after the current directory has changed
        // back.
        closed_.push_back(dir_ / folder);
        std::error_code refused;
        // Opening the folder is the real test of the permissions: an error means they hold, and no
        // error means the caller has to skip.
        fs::directory_iterator probe(folder, refused);
        return static_cast<bool>(refused);
    }

    // The plan of the library `value` of a target, its sources in "src",
    // made without a line of output.
    ListPlan located(const std::string& value, const ListReading& reading) {
        ListPlan plan;
        std::string printed;
        {
            // The inner block ends the capture before `printed` is compared.
            CapturedOutput captured(printed);
            // "lib" is the directory for the libraries, so the value "a.pbl" gives the library
            // "lib\a.pbl" while its sources are looked for in "src".
            plan_located_list(plan, reading, locate_object_list("src", value), "lib");
        }
        EXPECT_EQ(printed, "");
        return plan;
    }

    fs::path saved_;
    fs::path dir_;
    std::vector<fs::path> closed_;
};

// The other members keep their defaults; a test that needs them sets them on the returned value.
ListReading reading_with(bool missing_ok, bool sync = false) {
    ListReading reading;
    reading.missing_ok = missing_ok;
    reading.sync = sync;
    return reading;
}

// One arrangement on the disk with the steps it should give. `files` and `folders` are created
// before planning, and `found` is the expected found_list, which stays false when the plan only
// fails or passes over.
struct PlaceCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path, text
    std::vector<std::string> folders;
    bool missing_ok;
    std::vector<std::string> steps;
    bool found;
};

// Joins the fixture's directory handling with the parameter, so each case starts in an empty
// directory of its own.
class ListPlaceTest : public ListPlanTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ListPlaceTest, GivesTheStepsOfThePlace) {
    const PlaceCase& c = GetParam();
    for (const auto& [path, text] : c.files) write(path, text);
    for (const std::string& folder : c.folders) fs::create_directories(folder);
    const ListPlan plan = located("a.pbl", reading_with(c.missing_ok));
    EXPECT_EQ(described(plan), c.steps);
    // The library counts even when no list was found for it.
    EXPECT_EQ(plan.libraries, 1);
    EXPECT_EQ(plan.found_list, c.found);
}

// The files are looked for beside the list that names them and keep the list's order, behind a
// step that names the list.
const std::vector<std::string> IMPORTS_BESIDE{"name src\\a.pbg",
                                              "import src\\u_a.sru into lib\\a.pbl",
                                              "import src\\w_b.srw into lib\\a.pbl"};

// A list inside the folder limits the import to what it names, so w_unlisted.srw is left out. A
// folder without a list gives its export files instead: U_A.SRU is accepted in upper case and
// notes.txt is ignored. When nothing usable is found, the result is a name step and a failure, or
// under "any" a single pass step.
INSTANTIATE_TEST_SUITE_P(
    Places, ListPlaceTest,
    ::testing::Values(
        PlaceCase{"pbg_file", {{"src/a.pbg", LIST}}, {}, false, IMPORTS_BESIDE, true},
        PlaceCase{"pbg_file_any", {{"src/a.pbg", LIST}}, {}, true, IMPORTS_BESIDE, true},
        PlaceCase{"folder_with_its_pbg",
                  {{"src/a.pbl.src/a.pbg", "@begin Objects\n\"u_a.sru\"\n@end;\n"},
                   {"src/a.pbl.src/w_unlisted.srw", "x"}},
                  {},
                  false,
                  {"name src\\a.pbl.src\\a.pbg", "import src\\a.pbl.src\\u_a.sru into lib\\a.pbl"},
                  true},
        PlaceCase{"folder_without_its_pbg",
                  {{"src/a.pbl.src/w_b.srw", "x"},
                   {"src/a.pbl.src/U_A.SRU", "x"},
                   {"src/a.pbl.src/notes.txt", "x"}},
                  {},
                  false,
                  {"name src\\a.pbl.src", "import src\\a.pbl.src\\U_A.SRU into lib\\a.pbl",
                   "import src\\a.pbl.src\\w_b.srw into lib\\a.pbl"},
                  true},
        PlaceCase{"nowhere",
                  {},
                  {},
                  false,
                  {"name src\\a.pbg",
                   "fail can't find PBG file \"src\\a.pbg\" or folder \"src\\a.pbl.src\"\n"},
                  false},
        PlaceCase{"nowhere_any", {}, {}, true, {"pass no PBG file \"src\\a.pbg\""}, false},
        PlaceCase{"empty_folder",
                  {},
                  {"src/a.pbl.src"},
                  false,
                  {"name src\\a.pbl.src",
                   "fail no PBG file or export file in folder \"src\\a.pbl.src\"\n"},
                  false},
        PlaceCase{"empty_folder_any",
                  {},
                  {"src/a.pbl.src"},
                  true,
                  {"pass no PBG file or export file in folder \"src\\a.pbl.src\""},
                  false},
        PlaceCase{"not_a_folder_any",
                  {{"src/a.pbl.src", "x"}},
                  {},
                  true,
                  {"pass \"src\\a.pbl.src\" is not a folder"},
                  false}),
    [](const ::testing::TestParamInfo<PlaceCase>& tested) {
        // GoogleTest allows only letters, digits and underscores in these names, so the case names
        // have to keep to them.
        return std::string(tested.param.name);
    });

// What cannot be read may hold the list: "any" does not pass it over.
TEST_F(ListPlanTest, AFolderThatCannotBeReadFailsEvenUnderAny) {
    // The file is written while the folder is still open. It holds a perfectly good export file,
    // so the failure can only come from the permissions.
    write("src/a.pbl.src/u_a.sru", "x");
    if (!close_folder("src/a.pbl.src")) GTEST_SKIP() << "folder permissions do not bind this user";
    for (bool missing_ok : {false, true}) {
        const std::vector<std::string> steps =
            described(located("a.pbl", reading_with(missing_ok)));
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps[0], "name src\\a.pbl.src");
        // rfind with position 0 tests for a prefix. The rest of the message is the system's own
        // reason, whose wording differs between platforms.
        EXPECT_EQ(steps[1].rfind("fail can't read folder \"src\\a.pbl.src\": ", 0), 0u) << steps[1];
        // Leaving out the first letter matches both "Permission" and "permission".
        EXPECT_NE(steps[1].find("ermission"), std::string::npos) << steps[1];
    }
}

TEST_F(ListPlanTest, AFolderAboveThatCannotBeReadIsTheOneNamed) {
    // The wanted folder exists, but the closed one above it hides it. The message has to name
    // src\sub, the folder whose permissions stand in the way, and not the one inside it.
    write("src/sub/a.pbl.src/u_a.sru", "x");
    if (!close_folder("src/sub")) GTEST_SKIP() << "folder permissions do not bind this user";
    const std::vector<std::string> steps = described(located("sub\\a.pbl", reading_with(true)));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].rfind("fail can't read folder \"src\\sub\": ", 0), 0u) << steps[1];
}

TEST_F(ListPlanTest, APbgFileThatIsMissingIsNamedAndFailsOrIsPassedOver) {
    ListPlan plan;
    std::string printed;
    {
        CapturedOutput captured(printed);
        // Both calls add to the same plan: the first gives a name step and a failure, the second
        // just a pass step, and neither takes the other's steps away.
        plan_pbg_file(plan, reading_with(false), "src\\gone.pbg", "lib");
        plan_pbg_file(plan, reading_with(true), "src\\gone.pbg", "lib");
    }
    EXPECT_EQ(printed, "");
    EXPECT_EQ(described(plan),
              (std::vector<std::string>{"name src\\gone.pbg",
                                        "fail can't open PBG file \"src\\gone.pbg\"\n",
                                        "pass no PBG file \"src\\gone.pbg\""}));
    EXPECT_FALSE(plan.found_list);
}

// --check: a list an earlier line makes is found, its contents unknown.
TEST_F(ListPlanTest, AListAnEarlierLineMakesHasNoSteps) {
    ListReading reading = reading_with(false);
    // The reading only points to this run, so the run has to outlive the planning.
    const ScriptRun run;
    reading.made_earlier = made_earlier;
    reading.checked_run = &run;
    // The value "made.pbl" leads to src\made.pbg, the one path made_earlier accepts. No such file
    // is on the disk, so without that answer the plan would fail.
    const ListPlan plan = located("made.pbl", reading);
    EXPECT_TRUE(plan.steps.empty());
    EXPECT_TRUE(plan.found_list);
    EXPECT_TRUE(plan.files.unknown);
}

// Under any the lists' files are counted for the command's last line.
TEST_F(ListPlanTest, UnderAnyTheListedFilesAreCounted) {
    write("src/a.pbg", LIST);
    const ListPlan plan = located("a.pbl", reading_with(true));
    // Two counts the names in the list; neither u_a.sru nor w_b.srw was written to the disk.
    EXPECT_EQ(plan.files.named, 2u);
    EXPECT_EQ(plan.files.first_list, "src\\a.pbg");
    EXPECT_EQ(plan.files.first_directory, "src");
}

// Under sync a list's library keeps what its files are named after, and
// loses the rest once its objects are imported.
TEST_F(ListPlanTest, UnderSyncEachLibraryKeepsWhatItsListNames) {
    write("src/a.pbg", LIST);
    const ListPlan plan = located("a.pbl", reading_with(false, true));
    // The removal has to be the last step, after the imports of its list.
    EXPECT_EQ(described(plan).back(), "keep lib\\a.pbl");
    const ListedEntries& keeps = plan.lists[0].keeps;
    // Names match without regard to case, but the type has to match as well. The file u_a.sru
    // stands for type 6, so U_A of type 6 stays, while u_a of type 7 would be removed.
    EXPECT_TRUE(keeps.lists(entry("U_A", 6)));
    EXPECT_TRUE(keeps.lists(entry("w_b", 7)));
    EXPECT_FALSE(keeps.lists(entry("u_a", 7)));
}

// The same plan in both orders: as made, or the lists first, then every
// object after its ancestor across the lists, then the removals.
TEST_F(ListPlanTest, AncestryOrderPutsListsFirstThenImportsByAncestryThenRemovals) {
    // The child is in the first list and its ancestor in the second, so the order of the lists is
    // the wrong one for ancestry.
    write("src/a.pbg", "@begin Objects\n\"w_child.srw\"\n@end;\n");
    write("src/b.pbg", "@begin Objects\n\"w_base.srw\"\n@end;\n");
    // The ancestor is read from the "from" part of this line, so these sources, unlike those of
    // most other tests, have to exist.
    write("src/w_child.srw", "$PBExportHeader$w_child.srw\r\nglobal type w_child from w_base\r\n");
    write("src/w_base.srw", "$PBExportHeader$w_base.srw\r\nglobal type w_base from window\r\n");
    ListPlan plan;
    plan_pbg_file(plan, reading_with(false, true), "src\\a.pbg", "lib");
    plan_pbg_file(plan, reading_with(false, true), "src\\b.pbg", "lib");
    const std::vector<std::string> listed = described(plan);
    EXPECT_EQ(listed,
              (std::vector<std::string>{
                  "name src\\a.pbg", "import src\\w_child.srw into lib\\a.pbl", "keep lib\\a.pbl",
                  "name src\\b.pbg", "import src\\w_base.srw into lib\\b.pbl", "keep lib\\b.pbl"}));
    // Without ancestry order the plan must stay exactly as it was made, each library finished
    // before the next one begins.
    order_plan(plan, false);
    EXPECT_EQ(described(plan), listed);
    // w_base moves ahead of w_child although it goes into another library, and both removals wait
    // until the last import is done.
    order_plan(plan, true);
    EXPECT_EQ(described(plan), (std::vector<std::string>{"name src\\a.pbg", "name src\\b.pbg",
                                                         "import src\\w_base.srw into lib\\b.pbl",
                                                         "import src\\w_child.srw into lib\\a.pbl",
                                                         "keep lib\\a.pbl", "keep lib\\b.pbl"}));
}

// A failure met in reading the lists comes before any import in ancestry order.
TEST_F(ListPlanTest, AncestryOrderMeetsAFailureBeforeAnyImport) {
    write("src/a.pbg", LIST);
    // This list gives three steps, a name and two imports; the missing one below adds a name and a
    // failure, five in all.
    ListPlan plan = located("a.pbl", reading_with(false));
    plan_located_list(plan, reading_with(false), locate_object_list("src", "b.pbl"), "lib");
    order_plan(plan, true);
    const std::vector<std::string> steps = described(plan);
    ASSERT_EQ(steps.size(), 5u);
    // Both name steps come first, which puts the failure at index 2 and the first import at index
    // 3.
    EXPECT_EQ(steps[2], "fail can't find PBG file \"src\\b.pbg\" or folder \"src\\b.pbl.src\"\n");
    EXPECT_EQ(steps[3].rfind("import ", 0), 0u);
}

TEST_F(ListPlanTest, AFailureOfTheFileNamingTheListsEndsThePlan) {
    ListPlan plan;
    // The message becomes the only step and is kept as given, with its line end and without a name
    // step before it.
    plan_failure(plan, "can't find target file \"app.pbt\".\n");
    EXPECT_EQ(described(plan),
              (std::vector<std::string>{"fail can't find target file \"app.pbt\".\n"}));
}

}  // namespace
