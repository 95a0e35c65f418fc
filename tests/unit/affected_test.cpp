#include "entries/affected.h"
#include "entries/run_changes.h"
#include "support/utf16le_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// A small application: an ancestor line, a global function and a structure
// with their users, a cycle of mentions, and an application object.
struct Fixture {
    const char* name;
    const char* source;  // nullptr: cannot be read
    bool application = false;
};

const std::vector<Fixture> APPLICATION = {
    {"app", "global type app from application\r\nopen(w_main)\r\n", true},
    {"w_base", "global type w_base from window\r\n"},
    {"w_main", "global type w_main from w_base\r\n"},
    {"w_main_ext", "global type w_main_ext from W_BASE\r\n"},
    {"w_leaf", "global type w_leaf from window\r\n"},
    {"w_opens_leaf", "global type w_opens_leaf from window\r\nopen(W_Leaf)\r\n"},
    {"f_format", "global function string f_format (date d)\r\n"},
    {"u_calls", "global type u_calls from nonvisualobject\r\nls = f_format(today())\r\n"},
    {"s_point", "global type s_point from structure\r\n"},
    {"u_uses", "global type u_uses from nonvisualobject\r\ns_point-1 p\r\n"},
    {"u_ping", "global type u_ping from nonvisualobject\r\nu_pong x\r\n"},
    {"u_pong", "global type u_pong from nonvisualobject\r\nu_ping y\r\n"},
    {"d_list", "release 10;\r\ntable(column=(name=w_main_extra))\r\n"},
};

std::vector<std::string> affected_names(const std::vector<Fixture>& fixtures,
                                        const std::vector<std::string>& changed,
                                        const std::vector<NamedEntry>& gone = {}) {
    std::vector<NamedEntry> entries;
    for (const Fixture& fixture : fixtures) entries.push_back({fixture.name, fixture.application});
    MentionIndex index = mention_index(entries, gone);
    std::vector<std::size_t> changed_entries;
    for (std::size_t entry = 0; entry < fixtures.size(); ++entry) {
        if (fixtures[entry].source)
            note_source(index, entry, fixtures[entry].source);
        else
            note_unreadable_source(index, entry);
        for (const std::string& name : changed)
            if (name == fixtures[entry].name) changed_entries.push_back(entry);
    }
    std::vector<std::string> names;
    for (std::size_t entry : affected_entries(index, changed_entries))
        names.push_back(fixtures[entry].name);
    return names;
}

using Names = std::vector<std::string>;

TEST(Affected, ChangedEntriesAndWhatNamesThemOverAndOver) {
    struct Case {
        const char* what;
        Names changed;
        Names affected;
    };
    const std::vector<Case> cases = {
        {"nothing changed", {}, {}},
        {"a leaf and what names it, in other letter case", {"w_leaf"}, {"w_leaf", "w_opens_leaf"}},
        {"an ancestor's whole line; w_main in w_main_ext and w_main_extra does not count",
         {"w_base"},
         {"app", "w_base", "w_main", "w_main_ext"}},
        {"a global function's callers", {"f_format"}, {"f_format", "u_calls"}},
        {"a structure's users, the name a dash-separated part", {"s_point"}, {"s_point", "u_uses"}},
        {"a cycle of mentions ends", {"u_ping"}, {"u_ping", "u_pong"}},
        {"an entry that names nothing of the others", {"d_list"}, {"d_list"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(affected_names(APPLICATION, c.changed), c.affected) << c.what;
}

TEST(Affected, TheApplicationObjectReachesEveryEntry) {
    EXPECT_EQ(affected_names(APPLICATION, {"app"}).size(), APPLICATION.size());
    EXPECT_EQ(affected_names(APPLICATION, {}, {{"old_app", true}}).size(), APPLICATION.size());
}

TEST(Affected, AGoneEntryReachesWhatStillNamesIt) {
    // The list's own f_format (another type, or another library's) names itself.
    EXPECT_EQ(affected_names(APPLICATION, {}, {{"F_FORMAT", false}}),
              Names({"f_format", "u_calls"}));
    EXPECT_EQ(affected_names(APPLICATION, {}, {{"w_opens_leaf", false}}), Names({"w_opens_leaf"}));
    EXPECT_EQ(affected_names(APPLICATION, {}, {{"f_nobody_names", false}}), Names());
}

TEST(Affected, AnUnreadableSourceNamesEverythingOnceSomethingChanged) {
    std::vector<Fixture> fixtures = APPLICATION;
    fixtures.push_back({"u_unread", nullptr});
    fixtures.push_back({"u_names_unread", "u_unread z\r\n"});
    EXPECT_EQ(affected_names(fixtures, {"d_list"}),
              Names({"d_list", "u_unread", "u_names_unread"}));
    EXPECT_EQ(affected_names(fixtures, {}), Names());
}

TEST(Affected, NamesBeyondAsciiAndWordCharacters) {
    const std::vector<Fixture> fixtures = {
        {"w_menü", "global type w_menü from window\r\n"},
        {"u_a", "open(w_menü)\r\n"},
        {"u_b", "open(w_men)\r\n"},
        {"u_c$", "global type u_c$ from nonvisualobject\r\n"},
        {"u_d", "x = u_c$ + u_c#\r\n"},
        {"u_e", "x = u_c\r\n"},
    };
    EXPECT_EQ(affected_names(fixtures, {"w_menü"}), Names({"w_menü", "u_a"}));
    EXPECT_EQ(affected_names(fixtures, {"u_c$"}), Names({"u_c$", "u_d"}));
}

}  // namespace

namespace {

bool holds_word(const std::string& words, const std::string& word) {
    return (" " + words + " ").find(" " + word + " ") != std::string::npos;
}

// The wide library's source is read as UTF-16LE: runs beyond ASCII, a
// surrogate pair among them, come out as the same words as from UTF-8.
TEST(RunChanges, AWideSourceGivesTheWordsOfItsText) {
    const std::string library = "/nowhere/run_changes_test.pbl";
    note_entry_read(library, "u_wide", 6,
                    utf16le(u"global type u_wide from w_men\u00fc\r\n"
                            u"// \U0001F600x W_Main\u00e9 \u4e2d\u6587 u_x\r\n"),
                    true);
    const ReadSource* read = source_read_in_run(library, "u_wide", 6);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->readable);
    EXPECT_EQ(read->ancestry.ancestor, "w_men\xc3\xbc");
    for (const char* word : {"w_men\xc3\xbc", "w_main\xc3\xa9", "\xe4\xb8\xad\xe6\x96\x87", "u_x"})
        EXPECT_TRUE(holds_word(read->words, word)) << word << " in " << read->words;

    note_entry_read(library, "u_bad", 6, utf16le(u"x \xd800 y"), true);
    read = source_read_in_run(library, "u_bad", 6);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->readable);
}

}  // namespace
