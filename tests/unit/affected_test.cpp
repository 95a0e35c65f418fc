#include "entries/affected.h"
#include "entries/run_changes.h"
#include "support/utf16le_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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

// The scan keeps each word once, folded, in the order first met: words
// that share their bytes in part (a prefix, a suffix, the same first eight
// bytes, a key's worth and one more) are told apart, a word is found again
// in other letter case and wherever it falls in the text.
TEST(Affected, DistinctWordsKeepsEachWordOnceInTheOrderMet) {
    struct Case {
        std::string text;
        std::string words;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {" \r\n(),. ", ""},
        {"W_Main", "w_main"},
        {"w_main w_main", "w_main"},
        {"open(W_MAIN)\r\nw_main", "open w_main"},
        {"cab ab abc b CAB", "cab ab abc b"},
        {"u_window u_windows u_windowS u_windo", "u_window u_windows u_windo"},
        {"n_bench_00001 n_bench_00002 N_BENCH_00001", "n_bench_00001 n_bench_00002"},
        {"abcdefgh abcdefghi abcdefgh abcdefghijklmnop abcdefghijklmnopq abcdefghijklmnop",
         "abcdefgh abcdefghi abcdefghijklmnop abcdefghijklmnopq"},
        {"s_point-1 s_point 1 -1", "s_point-1 s_point 1 -1"},
        {"x$ x# x% x x$", "x$ x# x% x"},
        {"w_men\xc3\xbc W_MEN\xc3\xbc w_men\xc3\x9c \xe4\xb8\xad",
         "w_men\xc3\xbc w_men\xc3\x9c \xe4\xb8\xad"},
        {"end type\r\nend", "end type"},
    };
    for (const Case& c : cases) EXPECT_EQ(distinct_words(c.text), c.words) << c.text;
}

// Many words, most of them new, in texts of every shape: the scan gives
// what splitting the text and keeping each word's first meeting gives.
TEST(Affected, DistinctWordsOfRandomTextsAreTheTextsWordsOnce) {
    const std::string alphabets[] = {"aAbB_-$1 \r\n(.\xc3\xbc\x80", "ab ", "aB1 -"};
    std::mt19937 random(32);
    for (int round = 0; round < 300; ++round) {
        const std::string& alphabet = alphabets[round % 3];
        std::string text(random() % 2000, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        if (round % 4 == 0)  // long words, some of them alike for their first bytes
            for (std::size_t at = 0; at + 24 < text.size(); at += 30)
                text.replace(at, 20, "abcdefghijklmnopqrst", random() % 20 + 1);
        std::vector<std::string> met;
        std::string word;
        for (std::size_t at = 0; at <= text.size(); ++at) {
            const bool in_word = at < text.size() &&
                                 (std::isalnum(static_cast<unsigned char>(text[at])) ||
                                  std::string_view("_$#%-").find(text[at]) != std::string::npos ||
                                  static_cast<unsigned char>(text[at]) >= 0x80);
            if (in_word) {
                word.push_back(
                    static_cast<char>(std::tolower(static_cast<unsigned char>(text[at]))));
                continue;
            }
            if (!word.empty() && std::find(met.begin(), met.end(), word) == met.end())
                met.push_back(word);
            word.clear();
        }
        std::string expected;
        for (const std::string& each : met) expected += (expected.empty() ? "" : " ") + each;
        ASSERT_EQ(distinct_words(text), expected) << round << ": " << text;
    }
}

}  // namespace

namespace {

bool holds_word(const std::string& words, const std::string& word) {
    return (" " + words + " ").find(" " + word + " ") != std::string::npos;
}

// The wide library's source is read as UTF-16LE: runs beyond ASCII, a
// surrogate pair among them, come out as the same words as from UTF-8.
TEST(RunChanges, AWideSourceGivesTheWordsOfItsText) {
    RunChanges changes;
    const std::string library = "/nowhere/run_changes_test.pbl";
    note_entry_read(changes, library, "u_wide", 6,
                    utf16le(u"global type u_wide from w_men\u00fc\r\n"
                            u"// \U0001F600x W_Main\u00e9 \u4e2d\u6587 u_x\r\n"),
                    true);
    const ReadSource* read = source_read_in_run(changes, library, "u_wide", 6);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->readable);
    EXPECT_EQ(read->ancestry.ancestor, "w_men\xc3\xbc");
    for (const char* word : {"w_men\xc3\xbc", "w_main\xc3\xa9", "\xe4\xb8\xad\xe6\x96\x87", "u_x"})
        EXPECT_TRUE(holds_word(read->words, word)) << word << " in " << read->words;

    note_entry_read(changes, library, "u_bad", 6, utf16le(u"x \xd800 y"), true);
    read = source_read_in_run(changes, library, "u_bad", 6);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->readable);
}

// ASCII is copied four units at a time: a unit beyond it at any place of
// such a block, at the end of the source, or an odd last byte.
TEST(RunChanges, AWideSourceIsReadWhereverItsUnitsBeyondAsciiFall) {
    RunChanges changes;
    const std::string library = "/nowhere/run_changes_blocks.pbl";
    for (std::size_t padding = 0; padding < 8; ++padding) {
        const std::u16string ancestor = std::u16string(padding, u'a') + u"\u00e9";
        for (const std::u16string& end : {std::u16string(u"\r\nend type\r\n"), std::u16string()}) {
            SCOPED_TRACE(testing::Message() << padding << (end.empty() ? " at the end" : ""));
            note_entry_read(changes, library, "u_blocks", 6,
                            utf16le(u"global type u_blocks from " + ancestor + end), true);
            const ReadSource* read = source_read_in_run(changes, library, "u_blocks", 6);
            ASSERT_NE(read, nullptr);
            EXPECT_TRUE(read->readable);
            EXPECT_EQ(read->ancestry.ancestor, std::string(padding, 'a') + "\xc3\xa9");
        }
    }
    note_entry_read(changes, library, "u_odd", 6, utf16le(u"global type u_odd") + "g", true);
    const ReadSource* read = source_read_in_run(changes, library, "u_odd", 6);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->readable);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t USER_OBJECT = 6;  // "uo"

// A pending file as a run left it, beside a library of a folder of its own:
// the fixture's record of the run keeps what it read of each library.
class PendingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tarvik_pending_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        library_ = (dir_ / "a.pbl").string();
        pending_ = pending_file_of(library_);
    }
    void TearDown() override {
        // Which closes the file, as Windows removes no open file.
        forget_changes(changes_, library_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    void write_pending(const std::string& text) const {
        std::ofstream(pending_, std::ios::binary) << text;
    }
    std::string pending() const {
        std::ifstream in(pending_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> changed_names() {
        std::vector<std::string> names;
        for (const ChangedEntry& entry : changed_entries(changes_, library_))
            names.push_back(entry.name);
        return names;
    }

    RunChanges changes_;
    fs::path dir_;
    std::string library_;
    std::string pending_;
};

// A run stopped while it wrote a line leaves a part of it, which names no
// change that was made (a prefix of one name may spell another): it is not
// read, and the next line written does not join it.
TEST_F(PendingFileTest, ALastLineWithoutItsEndIsNotReadNorJoined) {
    struct Case {
        const char* left;  // what the stopped run left
        std::vector<std::string> read;
    };
    const Case cases[] = {
        {"uo u_a\nuo u_b\nuo u_a", {"u_a", "u_b"}},
        {"uo u_b\r\nuo u_a\r", {"u_b"}},
        {"uo u_b\nuo", {"u_b"}},
        {"uo u_a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        TearDown();
        SetUp();
        write_pending(c.left);
        EXPECT_EQ(changed_names(), c.read);
        ASSERT_TRUE(note_entry_changing(changes_, library_, "U_C", USER_OBJECT));
        ASSERT_TRUE(note_entry_changing(changes_, library_, "u_d", USER_OBJECT));
        std::string whole;
        for (const std::string& name : c.read) whole += "uo " + name + "\n";
        EXPECT_EQ(pending(), whole + "uo u_c\nuo u_d\n");
    }
}

// Every other change is one line more, in the order made; the file is not
// written again, so what was there stays as it was.
TEST_F(PendingFileTest, AChangeAppendsOneLine) {
    write_pending("uo u_z\r\nnot a line\n");
    ASSERT_TRUE(note_entry_changing(changes_, library_, "u_b", USER_OBJECT));
    ASSERT_TRUE(note_entry_changing(changes_, library_, "u_a", USER_OBJECT));
    ASSERT_TRUE(note_entry_changing(changes_, library_, "U_B", USER_OBJECT));
    ASSERT_TRUE(note_entry_changing(changes_, library_, "u_z", USER_OBJECT));
    EXPECT_EQ(pending(), "uo u_z\r\nnot a line\nuo u_b\nuo u_a\n");
    EXPECT_EQ(changed_names(), (std::vector<std::string>{"u_a", "u_b", "u_z"}));
}

// What a stopped run left of a line alone is removed with the rest once
// regenerated, and a change after that starts the file anew.
TEST_F(PendingFileTest, ForgettingRemovesAFileOfAPartLineOnly) {
    write_pending("uo u_");
    EXPECT_TRUE(changed_names().empty());
    forget_changes(changes_, library_);
    EXPECT_FALSE(fs::exists(pending_));
    ASSERT_TRUE(note_entry_changing(changes_, library_, "u_a", USER_OBJECT));
    EXPECT_EQ(pending(), "uo u_a\n");
    forget_changes(changes_, library_);
    EXPECT_FALSE(fs::exists(pending_));
}

}  // namespace
