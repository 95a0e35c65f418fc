/*
 * Checks the conversions between UTF-8, UTF-16 units and little-endian UTF-16 bytes, both on good
 * text and on text that must be refused. A converter returns whether it succeeded, fills an output
 * argument and, on failure, sets an offset to the place that broke. The direct route from bytes to
 * UTF-8 is also compared with the route through units on random texts. The offset counts elements
 * of the input, so it means bytes for some functions and units for others.
 */
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/utf16le_bytes.h"

namespace {

TEST(Utf, RoundTripsEveryPlane) {
    const std::string text = "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";  // A é 中 😀 z
    std::u16string units;
    // The value 99 lies beyond the short inputs here, so it cannot pass for a real offset.
    std::size_t bad_at = 99;
    ASSERT_TRUE(utf8_to_utf16(text, units, bad_at));
    EXPECT_EQ(units, u"A\u00E9\u4E2D\U0001F600z");
    std::string back;
    ASSERT_TRUE(utf16_to_utf8(units, back, bad_at));
    EXPECT_EQ(back, text);
}

TEST(Utf, MalformedUtf8IsRefusedWhereItBreaks) {
    struct Case {
        std::string text;
        std::size_t bad_at;
    };
    const Case cases[] = {
        {"ab\x80", 2},                  // stray continuation
        {"a\xC3", 1},                   // truncated
        {"a\xC0\xAF", 1},               // overlong slash
        {"\xE0\x80\xAF", 0},            // overlong, three bytes
        {"x\xED\xA0\x80", 1},           // encoded surrogate
        {"\xF4\x90\x80\x80", 0},        // above U+10FFFF
        {"ok\xC3\x28", 2},              // bad continuation
        {std::string("\xFF", 1), 0},    // never a lead byte
    };
    // The offset names the start of the broken sequence, not the byte that gives it away. In
    // "ok\xC3\x28" the bad continuation is at 3, but 2 is expected.
    for (const Case& c : cases) {
        std::u16string units;
        std::size_t bad_at = 99;
        EXPECT_FALSE(utf8_to_utf16(c.text, units, bad_at)) << c.text;
        EXPECT_EQ(bad_at, c.bad_at) << c.text;
    }
}

TEST(Utf, UnpairedSurrogatesAreRefused) {
    const std::u16string cases[] = {u"a\xD800", u"\xDC00z", u"ab\xD800x"};
    const std::size_t where[] = {1, 0, 2};
    for (int i = 0; i < 3; ++i) {
        std::string out;
        std::size_t bad_at = 99;
        EXPECT_FALSE(utf16_to_utf8(cases[i], out, bad_at));
        EXPECT_EQ(bad_at, where[i]);
        EXPECT_EQ(find_unpaired_surrogate(cases[i]), where[i]);
    }
    // A high half followed by a low half is a valid pair, so there is nothing to find.
    EXPECT_EQ(find_unpaired_surrogate(u"\U0001F600"), std::u16string_view::npos);
}

TEST(Utf, LittleEndianBytes) {
    std::string bytes;
    append_utf16le(u"A\u4E2D", bytes);
    // The length is given because the text holds a NUL, at which a plain literal would end.
    EXPECT_EQ(bytes, std::string("A\0\x2D\x4E", 4));
    std::u16string units;
    std::size_t bad_at = 99;
    ASSERT_TRUE(utf16le_to_units(bytes, units, bad_at));
    EXPECT_EQ(units, u"A\u4E2D");
    EXPECT_FALSE(utf16le_to_units(std::string("A\0B", 3), units, bad_at));
    EXPECT_EQ(bad_at, 2u);
}

// Straight from the bytes: ASCII runs of every length around the four units
// taken at once, units whose one byte looks like ASCII, pairs, and where an
// unpaired surrogate or an odd byte stops it (bad_at counts bytes).
TEST(Utf, LittleEndianBytesToUtf8) {
    struct Case {
        std::u16string units;
        bool converts;
        std::string out;
        std::size_t bad_at;
    };
    const std::u16string HIGH(1, char16_t{0xD83D}), LOW(1, char16_t{0xDC00});
    const std::vector<Case> cases = {
        {u"", true, "", 0},
        {u"abc", true, "abc", 0},
        {u"abcd", true, "abcd", 0},
        {u"abcdefghi", true, "abcdefghi", 0},
        {std::u16string(u"a\0b", 3), true, std::string("a\0b", 3), 0},
        {u"\x7F\x80", true, "\x7F\xC2\x80", 0},
        {u"\u0141\u4100A", true, "\xC5\x81\xE4\x84\x80" "A", 0},
        {u"abcd\u00E9efgh\u4E2Dijkl", true, "abcd\xC3\xA9" "efgh\xE4\xB8\xAD" "ijkl", 0},
        {u"abcdefg\U0001F600", true, "abcdefg\xF0\x9F\x98\x80", 0},
        {u"abcdefg" + HIGH, false, "abcdefg", 14},
        {u"ab\u00E9" + LOW + u"cd", false, "ab\xC3\xA9", 6},
        {HIGH + u"abcd", false, "", 0},
        {u"abcd" + HIGH + u"\U0001F600", false, "abcd", 8},
    };
    for (const Case& c : cases) {
        // The old content shows that the output is replaced, not added to. After a lone surrogate
        // it holds what was converted before it: seven letters and HIGH give "abcdefg" and offset
        // 14.
        std::string out = "left over";
        std::size_t bad_at = 99;
        EXPECT_EQ(utf16le_to_utf8(utf16le(c.units), out, bad_at), c.converts) << c.out;
        EXPECT_EQ(out, c.out);
        if (!c.converts) {
            EXPECT_EQ(bad_at, c.bad_at) << c.out;
        }
    }
    std::string out = "left over";
    std::size_t bad_at = 99;
    // An odd size leaves the output empty, even though the first two bytes form a whole unit.
    EXPECT_FALSE(utf16le_to_utf8(std::string("A\0B", 3), out, bad_at));
    EXPECT_EQ(out, "");
    EXPECT_EQ(bad_at, 2u);
}

// The same as the two steps through units, on texts mixed at random from
// units that meet each of its paths.
TEST(Utf, LittleEndianBytesToUtf8AgreesWithTheTwoSteps) {
    const char16_t alphabet[] = {u'a', u'\0', 0x7F, 0x80, 0xE9, 0x100, 0x4E2D, 0xD83D, 0xDE00};
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::u16string units(random() % 24, u'a');
        // About a third of the units are redrawn and the rest stay 'a', which gives ASCII runs of
        // varying length. The two surrogate halves are drawn independently, so both pairs and lone
        // halves turn up.
        for (char16_t& unit : units)
            if (random() % 3 == 0) unit = alphabet[random() % std::size(alphabet)];
        std::string expected;
        std::size_t expected_bad = 0;
        const bool expected_converts = utf16_to_utf8(units, expected, expected_bad);
        std::string out;
        std::size_t bad_at = 0;
        ASSERT_EQ(utf16le_to_utf8(utf16le(units), out, bad_at), expected_converts) << round;
        EXPECT_EQ(out, expected) << round;
        if (!expected_converts) {
            // One unit is two bytes, so the offset in units is doubled.
            EXPECT_EQ(bad_at, 2 * expected_bad) << round;
        }
    }
}

TEST(Utf, LineOfAnOffset) {
    // Lines count from 1, and offset 4 has two LFs before it.
    EXPECT_EQ(line_at(std::string_view("a\nb\nc"), 4), 3u);
    EXPECT_EQ(line_at(std::u16string_view(u"a\nb"), 0), 1u);
}

}  // namespace
