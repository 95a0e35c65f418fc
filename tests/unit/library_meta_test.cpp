// The reader of .pblmeta files and the JSON reader beneath it.
#include "source/library_meta.h"

#include "source/json_document.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// These tests give JSON text to read_library_meta and check what lands in LibraryMeta, or the
// exact message when the text is refused. One table holds texts that are accepted and another
// holds refusals, with a fresh result and error string for each row so that nothing carries over.
// The last test calls parse_json directly and checks the tree of values it builds. The first text
// begins with a UTF-8 byte-order mark, which the reader has to skip.
TEST(LibraryMeta, TheCommentAndTheVersionAreRead) {
    const std::string text =
        "\xEF\xBB\xBF{\"version\": \"250\", \"comment\": \"the library's comment\"}";
    LibraryMeta meta;
    std::string error;
    ASSERT_TRUE(read_library_meta(text, "app.pblmeta", meta, error)) << error;
    EXPECT_EQ(meta.version, "250");
    EXPECT_TRUE(meta.has_comment);
    EXPECT_EQ(meta.comment, "the library's comment");
}

// has_comment tells an empty comment from none: "" sets it, while null or an absent member leaves
// it false. A version written as a number is kept as its text, so 250 and "250" give the same
// result.
TEST(LibraryMeta, WhatTheMembersMayHold) {
    struct Case {
        const char* what;
        std::string text;
        std::string version;
        bool has_comment;
        std::string comment;
    };
    const Case cases[] = {
        {"no members", "{}", "", false, ""},
        {"a null comment", "{\"comment\": null}", "", false, ""},
        {"an empty comment", "{\"comment\":\"\"}", "", true, ""},
        {"a number for the version", "{\"version\": 250}", "250", false, ""},
        {"every short escape", R"({"comment": "\"\\\/\b\f\n\r\t"})", "", true, "\"\\/\b\f\n\r\t"},
        {"a code escape", R"({"comment": "caf\u00e9 \u00E9"})", "", true, "caf\xC3\xA9 \xC3\xA9"},
        {"a surrogate pair", R"({"comment": "\ud83d\ude00"})", "", true, "\xF0\x9F\x98\x80"},
        {"UTF-8 as it stands", "{\"comment\": \"caf\xC3\xA9\"}", "", true, "caf\xC3\xA9"},
        {"other members of every kind",
         "{\"a\": [1, -2.5e+3, true, false, null, {\"b\": []}], \"comment\": \"c\", \"d\": {}}", "",
         true, "c"},
        {"blanks everywhere", " \r\n\t{ \"comment\" : \"c\" } \n", "", true, "c"},
        {"a comment of a nested object is not the library's", "{\"x\": {\"comment\": \"inner\"}}",
         "", false, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        LibraryMeta meta;
        std::string error;
        // "m" is only the name that messages give the file; the reader works on the text it is
        // handed.
        ASSERT_TRUE(read_library_meta(row.text, "m", meta, error)) << error;
        EXPECT_EQ(meta.version, row.version);
        EXPECT_EQ(meta.has_comment, row.has_comment);
        EXPECT_EQ(meta.comment, row.comment);
    }
}

TEST(LibraryMeta, RefusalsNameTheLineAndTheReason) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Some reasons follow from where the reader stops. In "[01]" the number ends after the 0, so
    // the 1 stands where a comma or bracket is due. The last row nests 300 arrays to pass the
    // limit of 256.
    const Case cases[] = {
        {"", "file \"m\", line 1: not JSON: a value missing at the end"},
        {"version=250", "file \"m\", line 1: not JSON: not a JSON value"},
        {"[]", "file \"m\", line 1: not a library's data: an array where an object was due"},
        {"{\n\"comment\": 'c'}", "file \"m\", line 2: not JSON: not a JSON value"},
        {"{\"comment\": \"c\",}",
         "file \"m\", line 1: not JSON: a member without a name in quotes"},
        {"{\"comment\" \"c\"}",
         "file \"m\", line 1: not JSON: a member name without a ':' behind it"},
        {"{\"comment\": \"c\"", "file \"m\", line 1: not JSON: a ',' or '}' missing"},
        {"[1 2]", "file \"m\", line 1: not JSON: a ',' or ']' missing"},
        {"{} {}", "file \"m\", line 1: not JSON: something behind the value"},
        {"{\"comment\": \"c\n\"}",
         "file \"m\", line 1: not JSON: a control character inside a string (write it as an "
         "escape)"},
        {"{\"comment\": \"c", "file \"m\", line 1: not JSON: a string that never ends"},
        {R"({"comment": "\x"})", "file \"m\", line 1: not JSON: an unknown escape \\x"},
        {R"({"comment": "\u00g0"})",
         "file \"m\", line 1: not JSON: a \\u escape without four hexadecimal digits"},
        {R"({"comment": "\ud83d"})",
         "file \"m\", line 1: not JSON: a \\u escape of an unpaired surrogate"},
        {R"({"comment": "\ude00\ud83d"})",
         "file \"m\", line 1: not JSON: a \\u escape of an unpaired surrogate"},
        {"[01]", "file \"m\", line 1: not JSON: a ',' or ']' missing"},
        {"[1.]", "file \"m\", line 1: not JSON: a number without digits behind its '.'"},
        {"[1e]", "file \"m\", line 1: not JSON: a number without digits in its exponent"},
        {"[-]", "file \"m\", line 1: not JSON: a number without digits"},
        {"[tru]", "file \"m\", line 1: not JSON: not a JSON value"},
        {"\n{\"comment\": \"caf\xE9\"}", "file \"m\", line 2: not JSON: not UTF-8"},
        {"{\"comment\": 3}", "file \"m\", line 1: a \"comment\" that is a number"},
        {"{\"version\": [\"250\"]}", "file \"m\", line 1: a \"version\" that is an array"},
        {"{\"comment\": \"a\",\n \"comment\": \"b\"}",
         "file \"m\", line 2: a second \"comment\" member"},
        {R"({"comment": "a\u0000b"})",
         "file \"m\", line 1: a \"comment\" that holds a NUL character"},
        {std::string(300, '[') + std::string(300, ']'),
         "file \"m\", line 1: not JSON: values nested deeper than 256"},
    };
    for (const Case& row : cases) {
        // Forty characters identify a row; the nested one alone is 600 long.
        SCOPED_TRACE(row.text.substr(0, 40));
        LibraryMeta meta;
        std::string error;
        EXPECT_FALSE(read_library_meta(row.text, "m", meta, error));
        EXPECT_EQ(error, row.error);
    }
}

// Members keep the order of the text, "b" before "a", and are not sorted by name.
TEST(JsonDocument, ValuesKeepTheirKindsOrderAndLines) {
    JsonValue value;
    JsonError error;
    ASSERT_TRUE(parse_json("{\"b\": 1,\n \"a\": [true, \"x\", null]}", value, error))
        << error.reason;
    ASSERT_EQ(value.kind, JsonValue::Kind::OBJECT);
    // The sizes are asserted before elements are used, because indexing past the end of a vector
    // is undefined.
    ASSERT_EQ(value.members.size(), 2u);
    EXPECT_EQ(value.members[0].name, "b");
    // A number keeps the characters it was written with, so nothing is lost by conversion.
    EXPECT_EQ(value.members[0].text, "1");
    // The line feed stands before "a", so lines are counted from 1 and this member is on the
    // second.
    EXPECT_EQ(value.members[1].line, 2u);
    const auto& items = value.members[1].items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].boolean);
    EXPECT_EQ(items[1].text, "x");
    EXPECT_EQ(items[2].kind, JsonValue::Kind::NUL);
}

}  // namespace
