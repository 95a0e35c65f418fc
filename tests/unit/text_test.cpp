/*
 * Checks the trimming, comparing and path helpers of base/text.h with small tables of inputs and
 * expected results. Each test builds its own table and loops over it, with the failing checks
 * reported row by row because EXPECT lets the loop go on. Helpers that edit a string in place are
 * given one they may change, while the others take the row's text as it is. The tests share no
 * state and touch no files, so their order does not matter.
 */
#include "base/text.h"

#include <gtest/gtest.h>

TEST(TrimChars, StripsSetCharactersAtBothEndsOnly) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"  a b \r\n", "a b"},
        {" \t\r\n", ""},
        {"", ""},
        {"#x # y", "#x # y"},
        {"\tx\t", "x"},
    };
    for (const Case& c : cases) {
        // trim_chars edits its argument, so the literal is copied first. The row "#x # y" comes
        // back whole because '#' is not in LINE_BLANKS, and the blank inside "a b" stays because
        // only the ends are cut.
        std::string text = c.text;
        trim_chars(text, LINE_BLANKS);
        EXPECT_EQ(text, c.expected) << "input: " << c.text;
    }
}

TEST(CutTrailingBlanks, CutsControlCharactersButKeepsHighBytes) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"The file was not found.\r\n", "The file was not found."},
        {"x \x01\x1f\t", "x"},
        {"caf\xe9", "caf\xe9"},
        {"\r\n  ", ""},
        {" lead", " lead"},
    };
    // The reference is not const because the row's own text is cut. Where char is signed, \xe9 is
    // negative, and a plain comparison with the space would cut it like a control character.
    for (Case& c : cases) {
        cut_trailing_blanks(c.text);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(EndsWithIgnoringCase, ComparesAsciiLettersWithoutCase) {
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"a.pbl", true}, {"A.PBL", true}, {"dir\\x.Pbl", true}, {".pbl", true},
        {"pbl", false},  {"a.pbd", false}, {"a.pbl ", false},   {"", false},
        {"a.pb\xcc", false},
    };
    // The byte \xcc is 'L' (0x4C) with the high bit set, so a comparison that dropped that bit
    // would wrongly match.
    for (const Case& c : cases)
        EXPECT_EQ(ends_with_ignoring_case(c.text, ".pbl"), c.expected) << c.text;
}

TEST(IsAbsolutePath, KnowsBothSystemsFormsWhateverTheSystem) {
    struct Case {
        const char* path;
        bool expected;
    } cases[] = {
        {"C:\\Program Files (x86)\\x\\pbdom.pbd", true},
        {"c:/tools/pbdom.pbd", true},
        {"Z:\\", true},
        {"\\\\server\\share\\x.pbd", true},
        {"\\lib\\x.pbd", true},
        {"/opt/x.pbd", true},
        {"C:x.pbd", false},
        {"C:", false},
        {"1:\\x.pbd", false},
        {"lib\\x.pbd", false},
        {".\\x.pbd", false},
        {"..\\x.pbd", false},
        {"x.pbd", false},
        {"", false},
        {" C:\\x.pbd", false},
    };
    // "C:x.pbd" is relative to the current directory of drive C, so a drive letter counts only
    // with a separator behind its colon.
    for (const Case& c : cases) EXPECT_EQ(is_absolute_path(c.path), c.expected) << c.path;
}

TEST(NamesDynamicLibrary, TakesPbdAndDllInAnyLetterCase) {
    struct Case {
        const char* path;
        bool expected;
    } cases[] = {
        {"pbdom.pbd", true}, {"C:\\x\\PBDOM.PBD", true}, {"n.Dll", true},
        {".pbd", true},      {"app.pbl", false},         {"x.pbd ", false},
        {"pbd", false},      {"x.pbdx", false},          {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(names_dynamic_library(c.path), c.expected) << c.path;
}

TEST(EqualIgnoringCase, ComparesWholeTextsFoldingOnlyAsciiLetters) {
    struct Case {
        std::string a;
        std::string b;
        bool expected;
    } cases[] = {
        {"@begin Objects", "@BEGIN objects", true},
        {"", "", true},
        {"utf8", "utf", false},
        {"utf", "utf8", false},
        {"\xc9t\xe9", "\xc9T\xe9", true},
        {"\xc9", "\xe9", false},
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
        {"[", "{", false},
    };
    // '[' and '{' differ by 0x20, just as 'A' and 'a' do, and so do \xc9 and \xe9. Folding by that
    // bit without a range check would make them equal.
    for (const Case& c : cases)
        EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.expected) << c.a << " ~ " << c.b;
}

TEST(CutAtNul, KeepsWhatComesBeforeTheFirstNul) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {std::string("ab\0cd\0e", 7), "ab"},
        {std::string("\0x", 2), ""},
        {"no nul", "no nul"},
        {"", ""},
    };
    for (Case& c : cases) {
        cut_at_nul(c.text);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(PathSplit, EitherSeparatorCountsAndTheLastWins) {
    constexpr std::size_t none = std::string_view::npos;
    struct Case {
        const char* path;
        std::size_t separator;
        std::size_t name_start;
    } cases[] = {
        {"app.pbg", none, 0},       {"src\\app.pbg", 3, 4}, {"src/app.pbg", 3, 4},
        {"a\\b/c\\d", 5, 6},        {"a/b\\c/d", 5, 6},     {"\\root", 0, 1},
        {"dir\\", 3, 4},            {"", none, 0},          {"c:app", none, 0},
    };
    // The name starts one past the separator, or at 0 when there is none. For "dir\\" that is 4,
    // the length of the text, so the name is empty.
    for (const Case& c : cases) {
        EXPECT_EQ(last_path_separator(c.path), c.separator) << c.path;
        EXPECT_EQ(path_name_start(c.path), c.name_start) << c.path;
    }
}

// A ".." takes away the part before it by name, as Windows folds a path,
// so a folder that is named but does not exist may stand before it.
TEST(PathFold, DotDotTakesAwayThePartBeforeIt) {
    struct Case {
        const char* path;
        const char* folded;
    } cases[] = {
        {"ws\\sub\\..\\common\\x.pbl.src", "ws\\common\\x.pbl.src"},
        {"ws/sub/../common/x.pbl.src", "ws\\common\\x.pbl.src"},
        {"ws\\a\\b\\..\\..\\c", "ws\\c"},
        {".\\..\\common", "..\\common"},
        {"..\\..\\x", "..\\..\\x"},
        {"a\\..", "."},
        {"\\ws\\..\\..\\x", "\\x"},
        {"c:\\..\\x", "c:\\x"},
        {"ws\\.\\app.pbl.src", "ws\\.\\app.pbl.src"},  // no "..": as it stands
        {"ws\\app.pbl.src", "ws\\app.pbl.src"},
        {"a..b\\c", "a..b\\c"},
    };
    // With "ws\\a\\b\\..\\..\\c" the first ".." removes b and the second removes a. At a root a
    // surplus ".." is dropped, but in a relative path it has to stay.
    for (const Case& c : cases) EXPECT_EQ(fold_dot_parts(c.path), c.folded) << c.path;
}
