#include "base/params.h"


#include <gtest/gtest.h>

#include "platform/platform.h"

TEST(ParamCount, CountsUnescapedCommas) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"", 0},       {" \t ", 0},      {"a", 1},     {"a,b", 2},   {",", 2},
        {"a%,b", 1},   {"a%%,b", 2},     {"a,,c,d", 4}, {"x%", 1},   {"%", 1},
        {" a , b ", 2}, {"a%%%,b", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(param_count(c.text), c.expected) << c.text;
}

TEST(ParamLocate, FindsEachParameterAndNothingBeyond) {
    EXPECT_EQ(param_locate("a,bb,c", 1), 0u);
    EXPECT_EQ(param_locate("a,bb,c", 3), 5u);
    EXPECT_EQ(param_locate("a%,b,c", 2), 5u);
    EXPECT_FALSE(param_locate("a,b", 3).has_value());
    EXPECT_EQ(param_length("bb,c"), 2u);
    EXPECT_EQ(param_length("b%,b,c"), 4u);
    EXPECT_EQ(param_length("tail"), 4u);
}

TEST(ParamUnescape, DecodesEscapesAndTrims) {
    struct Case {
        const char* raw;
        const char* expected;
    } cases[] = {
        {"100%%", "100%"},
        {"100%", "100"},
        {"%PATH%", "ATH"},
        {"a%,b", "a,b"},
        {"%n%r%t", "\n\r\t"},
        {"  x  ", "x"},
        {"x %t", "x"},       // an escaped tab behind a blank is trailing too
        {"x%t", "x\t"},      // but not on its own
        {"%t x", "\t x"},    // an escaped tab survives the leading skip
        {"% x", "x"},        // an unknown pair vanishes whole
        {"a %%", "a %"},     // an escaped text character closes the run
        {"a %,", "a ,"},
        {"x %t%t", "x"},     // escaped blanks never close it
        {"x %n", "x \n"},
        {"a%% ", "a%"},
        {"", ""},
        {"\t \t", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(param_unescape(c.raw), c.expected) << c.raw;
}

TEST(ParamGet, ExpandsVariablesAfterUnescaping) {
    ASSERT_TRUE(platform::set_env("TARVIK_TEST_VALUE", " a, b "));
    EXPECT_EQ(param_get("%%TARVIK_TEST_VALUE%%,x", 1), " a, b ");
    EXPECT_EQ(param_get("x, %%TARVIK_TEST_NEVER_SET%%", 2), "%TARVIK_TEST_NEVER_SET%");
    EXPECT_EQ(param_get("a,,c", 2), "");
    EXPECT_FALSE(param_get("a,b", 3).has_value());
}
