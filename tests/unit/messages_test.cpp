#include "base/messages.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// fail() is what a failing handler gives: the location prefix, once a line
// is being run, then the message, whatever its length, and 0.
TEST(Fail, PrintsTheLocationAndTheMessageAndGivesZero) {
    const std::string long_name(600, 'n');
    struct Case {
        int line_number;
        const char* name;
        std::string printed;
    } cases[] = {
        {0, long_name.c_str(), "can't open file \"" + long_name + "\"\n"},
        {12, "x", "build.tvk (12) : can't open file \"x\"\n"},
    };
    ScriptPosition position;
    position.script_name = "build.tvk";
    locate_messages_at(&position);
    for (const Case& c : cases) {
        position.line_number = c.line_number;
        testing::internal::CaptureStdout();
        const int result = fail("can't open file \"%s\"\n", c.name);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.line_number;
        EXPECT_EQ(result, 0);
    }
    locate_messages_at(nullptr);
}

}  // namespace
