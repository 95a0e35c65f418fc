// Build words and version information, the parts of the build commands that
// need no ORCA library.
#include <gtest/gtest.h>

#include <string>

#include "build/build_commands.h"
#include "build/exe_info_commands.h"
#include "orca/session.h"
#include "orca/session_commands.h"

namespace {

// Words are split at "|", stripped of surrounding blanks, tabs and line ends, and compared with
// regard to case. Their flags combine whatever the order: 257 and 1024 give 1281, and pcode adds
// 0. An empty piece counts as a wrong word, so "pcode|" fails, and only the first wrong word is
// printed before -1 comes back.
TEST(ParseExeTypes, GivesTheFlagsOrNamesTheWrongWord) {
    struct Case {
        const char* text;
        std::int32_t flags;
        const char* printed;
    } cases[] = {
        {"pcode", 0, ""},
        {"pcode|pcode", 0, ""},
        {"machinecode", 257, ""},
        {"stylexp", 1024, ""},
        {"machinecode|stylexp", 1281, ""},
        {" machinecode |\tstylexp\r\n", 1281, ""},
        {"stylexp|machinecode|pcode", 1281, ""},
        {"MachineCode", -1, "wrong exe type: \"MachineCode\"\n"},
        {"pcode|", -1, "wrong exe type: \"\"\n"},
        {"", -1, "wrong exe type: \"\"\n"},
        {"pcode | p code | nonsense", -1, "wrong exe type: \"p code\"\n"},
        {"machine code", -1, "wrong exe type: \"machine code\"\n"},
    };
    for (const Case& c : cases) {
        // Captured anew for each row, so that one row's message cannot show up in the next row's
        // text.
        testing::internal::CaptureStdout();
        std::int32_t flags = parse_exe_types(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.text;
        EXPECT_EQ(flags, c.flags) << c.text;
    }
}

// Unlike the exe types, the word is not stripped: "full " with its trailing blank gives -1.
TEST(RebuildType, ComparesTheWordExactly) {
    EXPECT_EQ(rebuild_type("full"), 0);
    EXPECT_EQ(rebuild_type("incremental"), 1);
    EXPECT_EQ(rebuild_type("migrate"), 2);
    for (const char* other : {"Full", "FULL", "", "full ", "migration"})
        EXPECT_EQ(rebuild_type(other), -1) << other;
}

// The result is 1 with nothing printed, so leaving the list out does not count as an error.
TEST(ValidatePbr, AnEmptyPathNamesNoResourceList) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(validate_pbr("", false), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// What each of these lines lacks is a closing parenthesis as its very last character; even the
// blank after "a.pbl(d_x)" is enough to give 0.
TEST(PbrEntryExists, OnlyLibraryThenEntryInParenthesesAsksTheLibrary) {
    // None of these reaches the library, which is not loaded here.
    for (const char* line : {"", "a.pbl", "a.pbl(d_x) ", "a.pbl(d_x)y", "a.pbl(d_x", "a(b)(c"})
        EXPECT_EQ(pbr_entry_exists(line), 0) << line;
}

class ExeInfoTest : public ::testing::Test {
protected:
    // Reads through exe_info unchecked, so a test asserts that it is set first. The index follows
    // the order of the names in the message for a wrong name: 0 is companyname, 2 description, 7
    // productversionnum.
    const std::optional<std::string>& value(std::size_t field) const {
        return session_.exe_info->values[field];
    }

    SessionState session_;
};

TEST_F(ExeInfoTest, NamesMatchWithoutRegardToCaseAndTheLastValueStays) {
    EXPECT_EQ(set_exeinfo_value(session_, "CompanyName", "first"), 1);
    EXPECT_EQ(set_exeinfo_value(session_, "COMPANYNAME", "second"), 1);
    EXPECT_EQ(set_exeinfo_value(session_, "productversionnum", ""), 1);
    ASSERT_TRUE(session_.exe_info);
    EXPECT_EQ(value(0), "second");
    EXPECT_EQ(value(7), "");  // an empty text, not an unset one
    for (std::size_t field : {1, 2, 3, 4, 5, 6, 8}) EXPECT_FALSE(value(field)) << field;

    // The record keeps the difference between unset and empty: a field never set is a null
    // pointer, one set to "" an empty text.
    ExeInfo record = exe_info_record(*session_.exe_info);
    EXPECT_STREQ(record.company_name, "second");
    EXPECT_STREQ(record.product_version_num, "");
    EXPECT_EQ(record.product_name, nullptr);
    EXPECT_EQ(record.manifest_info, nullptr);
}

TEST_F(ExeInfoTest, AWrongNameListsTheValidOnes) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(set_exeinfo_value(session_, "company", "x"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "the property name for \"set exeinfo\" is incorrect \"company\".\nValid onces:\n"
              "\tcompanyname\n\tproductname\n\tdescription\n\tcopyright\n\tfileversion\n"
              "\tfileversionnum\n\tproductversion\n\tproductversionnum\n\tmanifestinfo\n");
    // A name that merely starts like a property is no property either.
    testing::internal::CaptureStdout();
    // With "company" above, this covers both directions: a name shorter than a property and one
    // longer are refused alike.
    EXPECT_EQ(set_exeinfo_value(session_, "companynamex", "x"), 0);
    testing::internal::GetCapturedStdout();
}

TEST_F(ExeInfoTest, OutlivesTheEndOfASession) {
    EXPECT_EQ(set_exeinfo_value(session_, "description", "kept"), 1);
    end_session(session_);
    ASSERT_TRUE(session_.exe_info);
    EXPECT_EQ(value(2), "kept");
}

}  // namespace
