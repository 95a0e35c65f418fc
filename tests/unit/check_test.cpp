// The pieces of --check that stand without a script file: muted output, the
// reading of one command line, the PBR walk that names every missing
// resource, and the check's record in its run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/command_check.h"
#include "base/messages.h"
#include "base/run.h"
#include "build/build_commands.h"
#include "engine/commands.h"

namespace {

TEST(MutedOutput, SilencesEveryPrintUntilTheLastOneEnds) {
    testing::internal::CaptureStdout();
    print_msg("before\n");
    {
        MutedOutput outer;
        print_msg("muted\n");
        {
            MutedOutput inner;
            fail("muted too\n");
        }
        print_msg("still muted\n");
    }
    print_msg("after\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "before\nafter\n");
}

// Lines whose commands need no file: what is reported is the command, the
// session and the count, each as the run says it, the session and the count
// both when both are wrong.
TEST(CheckCommandLine, ReportsTheCommandTheSessionAndTheCount) {
    const char* no_session = "session not started. use command \"session begin\".\n";
    struct Case {
        const char* line;
        bool session_open;
        int result;
        std::string printed;
    } cases[] = {
        {"echo hello", true, 1, ""},
        {"build app full", true, 1, ""},
        {"regenerateall", true, 1, ""},
        {"echo hello", false, 0, no_session},
        {"sesion end", true, 0, "unknown command: sesion end\n"},
        {"echo a, b", true, 0, "wrong parm count=2 for command \"echo\"\n"},
        {"timestamp now", false, 0,
         std::string(no_session) + "wrong parm count=1 for command \"timestamp\"\n"},
        {"import move a", true, 0, "wrong parm count=1 for command \"import move\"\n"},
    };
    for (const Case& c : cases) {
        ScriptRun run;
        testing::internal::CaptureStdout();
        const int result = check_command_line(run, c.line, c.session_open);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.line;
        EXPECT_EQ(result, c.result) << c.line;
    }
}

bool never_present(const std::string&, const void*) { return false; }

// The run stops at the first missing resource; --check names every one.
TEST(CheckPbrResources, NamesTheFirstMissingResourceOrEveryOne) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "tarvik_check_test.pbr";
    {
        std::ofstream pbr(path, std::ios::binary);
        pbr << "one.bmp\r\ntwo.bmp\r\n";
    }
    const std::string name = path.string();
    const std::string first =
        "can't find resource \"one.bmp\" specified in PBR file \"" + name + "\".\n";
    const std::string second =
        "can't find resource \"two.bmp\" specified in PBR file \"" + name + "\".\n";
    for (bool every : {false, true}) {
        testing::internal::CaptureStdout();
        const int result = check_pbr_resources(name, false, never_present, nullptr, every);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), every ? first + second : first);
        EXPECT_EQ(result, 0);
    }
    std::filesystem::remove(path);
}

// What --check learns of the files a line makes, or of a "sys" line, is the
// run's own: another run, as the next --check of a script, knows nothing of it.
TEST(CheckRecord, BelongsToItsRun) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / "tarvik_check_record").string();
    const std::string made = folder + "/made.pbl";
    const std::string exported = folder + "/out";
    ScriptRun first;
    check_note_made(first, made);
    check_note_unforeseen(first, exported);
    ScriptRun second;
    EXPECT_TRUE(checked_path_present(first, made));
    EXPECT_TRUE(checked_path_present(first, exported + "/w_main.srw"));
    EXPECT_FALSE(checked_path_present(second, made));
    EXPECT_FALSE(checked_path_present(second, exported + "/w_main.srw"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(check_library(second, made), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "library \"" + made + "\" not found\n");
    second.check.anything_unforeseen = true;
    EXPECT_TRUE(checked_path_present(second, folder + "/anything"));
}

}  // namespace
