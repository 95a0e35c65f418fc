// Header-less sources of the solution format read into the export-file
// reader's records, in both editions.
#include "source/solution_source.h"

#include "support/utf16le_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

const std::string UTF8_MARK = "\xEF\xBB\xBF";
const std::string UTF16_MARK = "\xFF\xFE";

std::u16string widened(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

struct Read {
    bool ok = false;
    std::string error;
    std::string name;
    std::int32_t type = -1;
    std::string comments;
    std::string text;  // the wide edition's units narrowed, for ASCII cases
    bool has_binary = false;
    std::string binary;
};

Read narrow(std::string_view path, std::string_view bytes, std::string_view section = {}) {
    ExportDocument document;
    Read read;
    read.ok = read_solution_source(path, bytes, path, section, document, read.error);
    if (!read.ok) return read;
    read.name = document.entry_name;
    read.type = document.entry_type;
    read.comments = document.comments;
    read.text = document.entry_text;
    read.has_binary = document.binary_section != nullptr;
    if (read.has_binary) read.binary = document.binary_section;
    return read;
}

std::string narrowed(const char16_t* units) {
    std::string text;
    for (; *units != u'\0'; ++units) text += static_cast<char>(*units);
    return text;
}

Read wide(std::string_view path, std::string_view bytes, std::string_view section = {}) {
    WideExportDocument document;
    Read read;
    read.ok = read_wide_solution_source(path, bytes, path, section, document, read.error);
    if (!read.ok) return read;
    read.name = document.entry_name;
    read.type = document.entry_type;
    read.comments = document.comments;
    read.text = narrowed(document.entry_text);
    read.has_binary = document.binary_section != nullptr;
    if (read.has_binary) read.binary = narrowed(document.binary_section);
    EXPECT_EQ(document.text[document.size], u'\0');
    return read;
}

using Reader = Read (*)(std::string_view, std::string_view, std::string_view);
const std::pair<const char*, Reader> EDITIONS[] = {{"8-bit", narrow}, {"wide", wide}};

TEST(SolutionSource, EveryEncodingAndLineEndGivesTheTextOfAnExportFile) {
    const std::string source =
        "forward\nglobal type w_main from window\nend type\n\n$$HEX1$$e900$$ENDHEX$$\n";
    const std::string expected =
        "forward\r\nglobal type w_main from window\r\nend type\r\n\r\n$$HEX1$$e900$$ENDHEX$$\r\n";
    const std::string crlf = expected;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"UTF-8 with a mark, LF", UTF8_MARK + source},
        {"UTF-8 without a mark, LF", source},
        {"UTF-8 with a mark, CR LF", UTF8_MARK + crlf},
        {"UTF-16LE with a mark, LF", UTF16_MARK + utf16le(widened(source))},
        {"UTF-16LE with a mark, CR LF", UTF16_MARK + utf16le(widened(crlf))},
    };
    for (const auto& [edition, read] : EDITIONS) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(edition) + ", " + row.what);
            const Read got = read("lib.pbl\\w_main.srw", row.bytes, {});
            ASSERT_TRUE(got.ok) << got.error;
            EXPECT_EQ(got.name, "w_main");
            EXPECT_EQ(got.type, 7);
            EXPECT_EQ(got.comments, "");
            EXPECT_EQ(got.text, expected);
            EXPECT_FALSE(got.has_binary);
        }
    }
}

TEST(SolutionSource, CharactersBeyondAsciiKeepTheirMeaningInEachEdition) {
    const std::string utf8 = "s = \"caf\xC3\xA9 \xF0\x9F\x98\x80\"\n";
    const std::u16string units = u"s = \"caf\u00e9 \U0001F600\"\r\n";
    for (const std::string& bytes :
         {UTF8_MARK + utf8, utf8, UTF16_MARK + utf16le(u"s = \"caf\u00e9 \U0001F600\"\n")}) {
        WideExportDocument document;
        std::string error;
        ASSERT_TRUE(read_wide_solution_source("f.sru", bytes, "f.sru", {}, document, error))
            << error;
        EXPECT_EQ(std::u16string(document.entry_text), units);
        ExportDocument narrow_document;
        const bool narrow =
            read_solution_source("f.sru", bytes, "f.sru", {}, narrow_document, error);
#ifdef _WIN32
        // No ANSI code page spells the emoji: the 8-bit edition refuses the file.
        EXPECT_FALSE(narrow);
        EXPECT_EQ(error, "file \"f.sru\", line 1: a character the system's 8-bit form lacks");
#else
        // The system's 8-bit form is UTF-8 here.
        ASSERT_TRUE(narrow) << error;
        EXPECT_EQ(std::string(narrow_document.entry_text),
                  "s = \"caf\xC3\xA9 \xF0\x9F\x98\x80\"\r\n");
#endif
    }
}

TEST(SolutionSource, TheNameAndTypeComeFromTheFileNameAlone) {
    struct Case {
        const char* path;
        const char* name;
        std::int32_t type;
    };
    const Case cases[] = {
        {"w_mdi_solution.srw", "w_mdi_solution", 7},
        {"app.pbl/pfcexamp.sra", "pfcexamp", 0},
        {"C:\\src\\app.pbl\\d_list.SRD", "d_list", 1},
        {"dir/sub\\f_x.srf", "f_x", 2},
        {"m.srm", "m", 3},
        {"q.srq", "q", 4},
        {"s.srs", "s", 5},
        {"u.sRu", "u", 6},
        {"p.srp", "p", 8},
        {"p_app_exe.srj", "p_app_exe", 9},
        {"x.srx", "x", 10},
    };
    for (const auto& [edition, read] : EDITIONS) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(edition) + ", " + row.path);
            // The source declares another name: the file name wins.
            const Read got = read(row.path, "global type w_mdi from window\n", {});
            ASSERT_TRUE(got.ok) << got.error;
            EXPECT_EQ(got.name, row.name);
            EXPECT_EQ(got.type, row.type);
        }
    }
}

TEST(SolutionSource, AFirstCommentLineIsTheCommentAndNotText) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string comments;
        std::string text;
    };
    const Case cases[] = {
        {"with LF", "//objectcomments Generated Application Object\nforward\n",
         "Generated Application Object", "forward\r\n"},
        {"with CR LF", "//objectcomments the ~t comment\r\nforward\r\n", "the ~t comment",
         "forward\r\n"},
        {"blanks kept but the first", "//objectcomments   x  \nforward\n", "  x  ", "forward\r\n"},
        {"empty", "//objectcomments\nforward\n", "", "forward\r\n"},
        {"alone, without a line end", "//objectcomments only", "only", ""},
        {"behind a mark", UTF8_MARK + "//objectcomments c\nforward\n", "c", "forward\r\n"},
        {"not on the first line", "forward\n//objectcomments c\n", "",
         "forward\r\n//objectcomments c\r\n"},
        {"not the mark as a word", "//objectcommentsx\n", "", "//objectcommentsx\r\n"},
        {"other letter case is text", "//ObjectComments c\n", "", "//ObjectComments c\r\n"},
    };
    for (const auto& [edition, read] : EDITIONS) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(edition) + ", " + row.what);
            const Read got = read("n_x.sru", row.bytes, {});
            ASSERT_TRUE(got.ok) << got.error;
            EXPECT_EQ(got.comments, row.comments);
            EXPECT_EQ(got.text, row.text);
        }
    }
    const Read utf16 =
        wide("n_x.sru", UTF16_MARK + utf16le(u"//objectcomments caf\u00e9\nx\n"), {});
    ASSERT_TRUE(utf16.ok) << utf16.error;
    EXPECT_EQ(utf16.comments, "caf\xC3\xA9");
}

TEST(SolutionSource, ABinarySectionFollowsTheTextAsTheExportReaderSplitsIt) {
    const std::string section =
        "Start of PowerBuilder Binary Data Section : Do NOT Edit\r\n0Ax.bin \r\n1Ax.bin \r\n"
        "End of PowerBuilder Binary Data Section : No Source Expected After This Point\r\n";
    for (const auto& [edition, read] : EDITIONS) {
        SCOPED_TRACE(edition);
        const Read got = read("u_ole.sru", "end type\n\n", section);
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_EQ(got.text, "end type\r\n\r\n");
        EXPECT_TRUE(got.has_binary);
        EXPECT_EQ(got.binary, section);
    }
}

TEST(SolutionSource, RefusalsNameTheFileTheLineAndTheReason) {
    struct Case {
        const char* what;
        std::string path;
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"no export file name", "app.pbl\\readme.txt", "x",
         "file \"app.pbl\\readme.txt\": not named like an export file (NAME.sr and the letter of "
         "an entry type)"},
        {"no type letter", "x.srz", "x",
         "file \"x.srz\": not named like an export file (NAME.sr and the letter of an entry type)"},
        {"a binary part's name", "x.bin", "x",
         "file \"x.bin\": not named like an export file (NAME.sr and the letter of an entry type)"},
        {"no name", "dir/.srw", "x", "file \"dir/.srw\": no entry name before the extension"},
        {"a name too long", std::string(300, 'n') + ".sru", "x",
         "file \"" + std::string(300, 'n') + ".sru\": an entry name longer than 299 characters"},
        {"UTF-16 of an odd size", "x.sru", UTF16_MARK + "a\0b"s,
         "file \"x.sru\": UTF-16 with an odd number of bytes"},
        {"not UTF-8", "x.sru", "a\nb\n\xC3(\n", "file \"x.sru\", line 3: not UTF-8"},
        {"an unpaired surrogate", "x.sru", UTF16_MARK + utf16le(u"a\n\xD800\n"),
         "file \"x.sru\", line 2: an unpaired surrogate"},
        {"a NUL", "x.sru", "a\nb\0c\n"s, "file \"x.sru\", line 2: a NUL character"},
        {"a comment too long", "x.sru", "//objectcomments " + std::string(3001, 'c') + "\n",
         "file \"x.sru\", line 1: an object comment longer than 3000 characters"},
        {"a CR in the comment", "x.sru", "//objectcomments a\rb\n",
         "file \"x.sru\", line 1: a carriage return inside the object comment"},
    };
    for (const auto& [edition, read] : EDITIONS) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(edition) + ", " + row.what);
            const Read got = read(row.path, row.bytes, {});
            EXPECT_FALSE(got.ok);
            EXPECT_EQ(got.error, row.error);
        }
    }
    const Read comment_at_limit = narrow("x.sru", "//objectcomments " + std::string(3000, 'c'));
    EXPECT_TRUE(comment_at_limit.ok) << comment_at_limit.error;
    const Read not_utf8_name = wide("caf\xE9.sru", "x", {});
    EXPECT_EQ(not_utf8_name.error, "file \"caf\xE9.sru\": a file name that is not UTF-8");
}

}  // namespace
