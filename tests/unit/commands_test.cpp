/*
 * Checks how a command line is matched to a command's name and that the command table suits a
 * lookup in which the first matching row wins.
 */
#include "engine/commands.h"

#include <string>

#include <gtest/gtest.h>

TEST(MatchCommand, NeedsTheWholeNameFollowedByABlankOrTheEnd) {
    struct Case {
        const char* line;
        const char* name;
        // Offset of the first character behind the blanks: 8 when two blanks, a tab and a blank
        // follow "echo", the line's length when nothing follows.
        std::optional<std::size_t> params_at;
    } cases[] = {
        {"echo hi", "echo", 5},
        {"echo\thi", "echo", 5},
        {"echo", "echo", 4},
        {"echo  \t x", "echo", 8},
        {"echox", "echo", std::nullopt},
        {"ECHO x", "echo", std::nullopt},
        {"ech", "echo", std::nullopt},
        {"import move a,b", "import move", 12},
        {"import  move a,b", "import move", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(match_command(c.line, c.name), c.params_at) << c.line;
}

// The first matching row wins, so longer names must come before the shorter
// names they begin with.
TEST(CommandTable, LongerNamesStandBeforeTheirPrefixes) {
    auto table = command_table();
    ASSERT_EQ(table.size(), 30u);
    EXPECT_STREQ(table[0].name, "session begin");
    for (std::size_t i = 0; i < table.size(); ++i) {
        for (std::size_t j = i + 1; j < table.size(); ++j) {
            // The added blank limits this to whole words, as in matching; rfind from position 0
            // finds it only at the start of the later name.
            std::string earlier = std::string(table[i].name) + " ";
            std::string later = table[j].name;
            EXPECT_NE(later.rfind(earlier, 0), 0u)
                << table[i].name << " shadows " << table[j].name;
        }
    }
}

TEST(CommandTable, EveryCommandHasAHandler) {
    for (const CommandEntry& entry : command_table())
        EXPECT_NE(entry.handler, nullptr) << entry.name;
}
