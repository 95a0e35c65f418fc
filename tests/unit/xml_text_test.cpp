// Bytes of a log put into XML text and attribute values.
#include "base/xml_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks append_xml_text against a table of byte strings, each with the output expected in element
// text and in an attribute value. Two small wrappers fix the place and start from an empty string,
// so results do not mix between rows. One test walks the table and runs both wrappers on every
// row.
std::string as_text(std::string_view bytes) {
    std::string out;
    append_xml_text(out, bytes, XmlPlace::TEXT);
    return out;
}

std::string as_attribute(std::string_view bytes) {
    std::string out;
    append_xml_text(out, bytes, XmlPlace::ATTRIBUTE);
    return out;
}

struct XmlCase {
    const char* what;
    // A std::string, since input may hold a NUL: the row of controls passes length 8 (ESC, four
    // printable characters, 0x01, NUL, 0x0C), without which the literal would end at the NUL.
    std::string bytes;
    std::string text;
    // Differs from text where a raw tab or line feed would be normalized to a space by an XML
    // parser.
    std::string attribute;
};

const XmlCase CASES[] = {
    {"plain text stays", "import w_main.srw", "import w_main.srw", "import w_main.srw"},
    {"markup characters become references", "a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c'",
     "a&lt;b&gt;&amp;&quot;c'"},
    {"the end of a CDATA section cannot appear", "]]>", "]]&gt;", "]]&gt;"},
    {"line ends and tabs stay in text, not in attributes", "a\tb\nc", "a\tb\nc", "a&#9;b&#10;c"},
    {"a carriage return survives a parser", "a\r\n", "a&#13;\n", "a&#13;&#10;"},
    {"controls XML lacks become U+FFFD", std::string("\x1b[31m\x01\0\x0c", 8),
     "\xEF\xBF\xBD[31m\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
     "\xEF\xBF\xBD[31m\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"valid UTF-8 stays", "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80",
     "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"other bytes read as Latin-1", "\xE9t\xE9 \xFF", "\xC3\xA9t\xC3\xA9 \xC3\xBF",
     "\xC3\xA9t\xC3\xA9 \xC3\xBF"},
    {"a cut sequence is read byte by byte", "\xE2\x82", "\xC3\xA2\xC2\x82", "\xC3\xA2\xC2\x82"},
    {"overlong and surrogate forms are not UTF-8", "\xC0\xAF\xED\xA0\x80",
     "\xC3\x80\xC2\xAF\xC3\xAD\xC2\xA0\xC2\x80", "\xC3\x80\xC2\xAF\xC3\xAD\xC2\xA0\xC2\x80"},
    {"U+FFFE and U+FFFF are not XML characters", "\xEF\xBF\xBE\xEF\xBF\xBF",
     "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

TEST(XmlText, TextAndAttributeValues) {
    for (const XmlCase& c : CASES) {
        // EXPECT lets later rows run after a mismatch, and the streamed label tells which row
        // failed.
        EXPECT_EQ(as_text(c.bytes), c.text) << c.what;
        EXPECT_EQ(as_attribute(c.bytes), c.attribute) << c.what;
    }
}

}  // namespace
