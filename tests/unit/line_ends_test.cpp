// Line ends of export files as TARVIK_IMPORT_LINE_ENDS=any reads them: the
// bytes a CR LF checkout gives, by bytes or, in UTF-16, by whole units.
#include "source/line_ends.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// The UTF-16LE bytes of an ASCII text behind the byte-order mark.
std::string utf16(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TEST(WithCrlfLineEnds, PutsACrBeforeEachLoneLineFeedOnly) {
    struct Case {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\r\nb\nc", "a\r\nb\r\nc"},
        {"\n\n", "\r\n\r\n"},
        {"a\rb\n", "a\rb\r\n"},
        {"a\r\r\n", "a\r\r\n"},
        {"HA$$HEX1$$0a00$$ENDHEX$$\n", "HA$$HEX1$$0a00$$ENDHEX$$\r\n"},
        {"\xEF\xBB\xBF\xC3\xA9\n", "\xEF\xBB\xBF\xC3\xA9\r\n"},
        {utf16("a\nb\r\n"), utf16("a\r\nb\r\n")},
        // A unit whose low byte is LF is no line feed; U+0D0A is no CR LF.
        {"\xFF\xFE\x0A\x01\x0A\x00"s, "\xFF\xFE\x0A\x01\x0D\x00\x0A\x00"s},
        {"\xFF\xFE\x0A\x0D"s, "\xFF\xFE\x0A\x0D"s},
        // An odd size is no UTF-16: read by bytes, as the 8-bit reader does.
        {"\xFF\xFE\n"s, "\xFF\xFE\r\n"s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(with_crlf_line_ends(c.input), c.expected) << testing::PrintToString(c.input);
}

TEST(FirstLoneLineFeedLine, NamesTheFirstLineEndingInLfAlone) {
    EXPECT_EQ(first_lone_line_feed_line("a\r\nb\r\n"), 0u);
    EXPECT_EQ(first_lone_line_feed_line("a\nb\n"), 1u);
    EXPECT_EQ(first_lone_line_feed_line("a\r\nb\nc\n"), 2u);
    EXPECT_EQ(first_lone_line_feed_line(utf16("a\r\nb\r\nc\n")), 3u);
}

}  // namespace
