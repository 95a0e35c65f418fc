/*
 * Checks, case by case, how an object's name and its ancestor's are read from source text, and how
 * a list of such pairs is put in an order with ancestors ahead of descendants. The reading must
 * find the same line in plain text, in the bytes of an export file and in UTF-16LE bytes. Two
 * orderings take the same kind of list and return positions in it; they part ways where two
 * objects bear one name.
 */
#include "entries/ancestry.h"
#include "support/utf16le_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Name and ancestor are both expected empty when the text has no line that counts; a name beside
// an empty ancestor is a line without its "from" part.
struct SourceCase {
    const char* what;
    std::string text;
    const char* name;
    const char* ancestor;
};

TEST(Ancestry, ReadsTheFirstGlobalTypeLine) {
    // Words come back in the letter case of the text, as U_Base does. A "global type" line with no
    // name behind it is passed over, so the next one gives w_z and w_y.
    const std::vector<SourceCase> cases = {
        {"plain", "global type w_a from window\r\nend type\r\n", "w_a", "window"},
        {"LF line ends", "x\nglobal type w_a from w_b\nend type\n", "w_a", "w_b"},
        {"keywords in any case, blanks and tabs", "  GLOBAL\tType   u_x \t FROM\tU_Base  within x",
         "u_x", "U_Base"},
        {"the forward block's line comes first",
         "forward\r\nglobal type w_a from w_b\r\nend type\r\ntype cb from commandbutton within "
         "w_a\r\nend type\r\nend forward\r\nglobal type w_a from w_c\r\n",
         "w_a", "w_b"},
        {"no ancestor", "global type s_x\r\n", "s_x", ""},
        {"no such line", "release 10;\r\ndatawindow()\r\n", "", ""},
        {"a longer first word", "globals type w_a from w_b\r\n", "", ""},
        {"a type without name", "global type\r\nglobal type w_z from w_y", "w_z", "w_y"},
        {"no line end at the end", "global type w_a from w_b", "w_a", "w_b"},
        {"the ancestor's word whole", "global type a from b`c d", "a", "b`c"},
        {"empty", "", "", ""},
    };
    for (const SourceCase& c : cases) {
        const Ancestry ancestry = ancestry_of_source(c.text);
        EXPECT_EQ(ancestry.name, c.name) << c.what;
        EXPECT_EQ(ancestry.ancestor, c.ancestor) << c.what;
    }
}

TEST(Ancestry, ReadsEveryFormOfExportFile) {
    const std::string body = "$PBExportHeader$w_a.srw\r\nglobal type w_a from w_b\r\n";
    // The header line stands ahead of the type line in all four forms and must be stepped over,
    // whatever prefix or unit width comes first.
    for (const std::string& bytes : {body, "HA" + body, "\xef\xbb\xbf" + body,
                                     "\xff\xfe" + utf16le(u"$PBExportHeader$w_a.srw\r\n"
                                                          u"global type w_a from w_b\r\n")}) {
        const Ancestry ancestry = ancestry_of_export_bytes(bytes);
        EXPECT_EQ(ancestry.name, "w_a");
        EXPECT_EQ(ancestry.ancestor, "w_b");
    }
    // Units beyond ASCII arrive as UTF-8; an unpaired surrogate ends the text.
    EXPECT_EQ(ancestry_of_utf16_bytes(utf16le(u"global type w_\u00e9 from w_b\r\n")).name,
              "w_\xc3\xa9");
    EXPECT_EQ(ancestry_of_utf16_bytes(utf16le(u"global type w_a from w_b\r\n") + "\x00\xd8x")
                  .ancestor,
              "w_b");
    // The unit d800 is followed by a line feed, not a low surrogate, so the text ends on its first
    // line and the type line behind it gives no name.
    EXPECT_EQ(ancestry_of_utf16_bytes(utf16le(u"x\xd800\nglobal type w_a from w_b")).name, "");
}

struct OrderCase {
    const char* what;
    std::vector<Ancestry> objects;
    // Positions in objects, first to go first: {2, 1, 0} puts the last of three at the front.
    std::vector<std::size_t> order;
};

// Among objects free to go, the earliest listed is expected first. With w_child at 0, x at 1,
// w_base at 2 and a nameless one at 3, x goes, then w_base, which frees w_child to go ahead of 3:
// 1, 2, 0, 3.
TEST(Ancestry, OrdersEachObjectAfterItsAncestor) {
    const std::vector<OrderCase> cases = {
        {"empty", {}, {}},
        {"a chain listed backwards",
         {{"c", "b"}, {"b", "a"}, {"a", "window"}},
         {2, 1, 0}},
        {"unrelated objects keep their places",
         {{"w_child", "w_base"}, {"x", ""}, {"w_base", "window"}, {"", ""}},
         {1, 2, 0, 3}},
        {"names compared without regard to letter case", {{"A", "B"}, {"b", ""}}, {1, 0}},
        {"a name claimed twice is nobody's ancestor",
         {{"u", "dup"}, {"dup", ""}, {"DUP", ""}},
         {0, 1, 2}},
        {"a claimant of a name twice still follows its ancestor",
         {{"dup", "base"}, {"dup", "base"}, {"base", ""}},
         {2, 0, 1}},
        {"a cycle keeps its order, its descendants follow it",
         {{"d", "b"}, {"b", "a"}, {"a", "b"}, {"s", "s"}},
         {1, 0, 2, 3}},
        {"siblings in listed order behind their ancestor",
         {{"c2", "p"}, {"c1", "p"}, {"p", ""}, {"g", "c1"}},
         {2, 0, 1, 3}},
    };
    for (const OrderCase& c : cases) EXPECT_EQ(ancestry_order(c.objects), c.order) << c.what;
}

// Here a shared name holds its descendants back: u waits for both dup and DUP, giving 1, 2, 0,
// where ancestry_order gives 0, 1, 2. In the cycle of b at 1 and a at 2, b is let go first; d at 0
// and then a follow by position: 1, 0, 2.
TEST(Ancestry, OrdersEachEntryAfterEveryEntryBearingItsAncestorsName) {
    const std::vector<OrderCase> cases = {
        {"empty", {}, {}},
        {"a chain listed backwards", {{"c", "b"}, {"b", "a"}, {"a", "window"}}, {2, 1, 0}},
        {"names compared without regard to letter case", {{"A", "B"}, {"b", ""}}, {1, 0}},
        {"a name two entries bear: after both of them",
         {{"u", "dup"}, {"dup", ""}, {"DUP", ""}},
         {1, 2, 0}},
        {"an entry is not its own ancestor", {{"s", "s"}, {"t", ""}}, {0, 1}},
        {"a cycle's earliest entry first, not the earlier entry that descends from it",
         {{"d", "b"}, {"b", "a"}, {"a", "b"}},
         {1, 0, 2}},
        {"a cycle only once nothing else can go",
         {{"x", "a"}, {"a", "b"}, {"b", "a"}, {"z", ""}},
         {3, 1, 0, 2}},
        {"siblings in listed order behind their ancestor",
         {{"c2", "p"}, {"c1", "p"}, {"p", ""}, {"g", "c1"}},
         {2, 0, 1, 3}},
    };
    for (const OrderCase& c : cases) EXPECT_EQ(ancestors_first_order(c.objects), c.order) << c.what;
}

}  // namespace
