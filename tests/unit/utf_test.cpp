#include "platform/utf.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, RoundTripsEveryPlane) {
    const std::string text = "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";  // A é 中 😀 z
    std::u16string units;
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
    EXPECT_EQ(find_unpaired_surrogate(u"\U0001F600"), std::u16string_view::npos);
}

TEST(Utf, LittleEndianBytes) {
    std::string bytes;
    append_utf16le(u"A\u4E2D", bytes);
    EXPECT_EQ(bytes, std::string("A\0\x2D\x4E", 4));
    std::u16string units;
    std::size_t bad_at = 99;
    ASSERT_TRUE(utf16le_to_units(bytes, units, bad_at));
    EXPECT_EQ(units, u"A\u4E2D");
    EXPECT_FALSE(utf16le_to_units(std::string("A\0B", 3), units, bad_at));
    EXPECT_EQ(bad_at, 2u);
}

TEST(Utf, LineOfAnOffset) {
    EXPECT_EQ(line_at(std::string_view("a\nb\nc"), 4), 3u);
    EXPECT_EQ(line_at(std::u16string_view(u"a\nb"), 0), 1u);
}

}  // namespace
