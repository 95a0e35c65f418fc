// The wide generation: UTF-16 texts at every export, sources as UTF-16LE
// bytes, and the same store, compile rule, errors and trace as the 8-bit one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "exports_wide.h"
#include "wide_text.h"

namespace {

using std::u16string;

// Beyond Latin-1: a CJK name, and an emoji (a surrogate pair) in a comment.
const u16string CJK_NAME = u"w_\u4E3B\u7A97\u53E3";
const u16string EMOJI_COMMENT = u"main window \U0001F600 \u00E9t\u00E9";

// With the name w_main and the default ancestor this makes 42 units, or 84 bytes, the numbers the
// size tests below build on. An ancestor other than window has to exist as an entry before the
// result compiles.
u16string window_source(const u16string& name, const u16string& ancestor = u"window") {
    return u"global type " + name + u" from " + ancestor + u"\r\nend type\r\n";
}

// Binary mode keeps CR LF pairs and UTF-8 bytes as they are on disk. A file that cannot be opened
// reads as an empty string, so the check on its content fails rather than the read.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// For well-formed text the internal form is plain UTF-8, which is what the build outputs and trace
// lines are searched for.
std::string utf8(const u16string& text) { return orcaref::utf16_to_internal(text); }

// Owns its texts, so checks made after the call do not depend on memory handed to the callback.
struct Listed {
    u16string name;
    int type = 0;
    u16string comment;
    std::int32_t size = 0;
};

// `user_data` must point to a vector of Listed; entries are added in the order the directory call
// reports them.
void TARVIK_WINAPI collect_listed(OrcaDirEntryW* entry, void* user_data) {
    static_cast<std::vector<Listed>*>(user_data)->push_back(
        Listed{entry->entry_name, entry->entry_type, entry->comment, entry->entry_size});
}

struct Message {
    u16string number;
    u16string text;
    std::uint32_t line = 0;
};

// Casts without a null check, so it must be passed together with a vector, as import() does.
void TARVIK_WINAPI collect_messages(OrcaCompileMessageW* message, void* user_data) {
    static_cast<std::vector<Message>*>(user_data)->push_back(
        Message{message->message_number, message->message_text, message->line});
}

void TARVIK_WINAPI collect_link_messages(OrcaLinkMessageW* message, void* user_data) {
    static_cast<std::vector<u16string>*>(user_data)->push_back(message->message_text);
}

// Runs in a fresh directory that is the current one, with one open session.
class Wide : public ::testing::Test {
protected:
    // The old directory is remembered before anything changes, for TearDown to return to. The
    // random number in the name keeps parallel runs of the same test apart. The session is opened
    // after the move, so relative names such as a.pbl and trace.log land in the fresh directory.
    void SetUp() override {
        previous_directory_ = std::filesystem::current_path();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = std::filesystem::temp_directory_path() /
                     ("orcaref_wide_" + std::string(test->name()) + "_" +
                      std::to_string(std::random_device{}()));
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        std::filesystem::current_path(directory_);
        session_ = PBORCA_SessionOpen();
        // Fatal on purpose: with no session each later call would fail and hide the cause.
        ASSERT_NE(session_, 0);
        ASSERT_EQ(PBORCA_LibraryCreate(session_, u"a.pbl", u"library \u4E00"), 0);
    }

    // The order matters: the session is closed while its files still exist, and the directory is
    // left before it is removed, since some systems refuse to delete the current one.
    void TearDown() override {
        PBORCA_SessionClose(session_);
        std::filesystem::current_path(previous_directory_);
        std::filesystem::remove_all(directory_);
    }

    // Imports a type 7 entry into a.pbl. The length is given in bytes, two for each unit, and is
    // passed explicitly, so a source may hold NUL units or be empty. The message callback goes
    // along only when there is a vector to fill.
    std::int32_t import(const u16string& name, const u16string& source,
                        const char16_t* comment = nullptr,
                        std::vector<Message>* messages = nullptr) {
        return PBORCA_CompileEntryImport(session_, u"a.pbl", name.c_str(), 7, comment,
                                         source.data(),
                                         static_cast<std::int32_t>(source.size() * 2),
                                         messages != nullptr ? collect_messages : nullptr,
                                         messages);
    }

    OrcaEntryInfoW information(const u16string& name) {
        OrcaEntryInfoW info{};
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. On failure the caller gets the structure as the call left it.
        EXPECT_EQ(PBORCA_LibraryEntryInformation(session_, u"a.pbl", name.c_str(), 7, &info), 0);
        return info;
    }

    // The export buffer's bytes, `bytes` of them, after the call.
    std::string export_bytes(const u16string& name, std::int32_t bytes, std::int32_t& result) {
        // Halving rounds down and one unit is added, so an odd count has room too: 85 bytes give
        // 43 units, or 86 bytes. The fill of x makes units the call did not write stand out from
        // the NULs it should write.
        std::vector<char16_t> buffer(static_cast<std::size_t>(bytes) / 2 + 1, u'x');
        result = PBORCA_LibraryEntryExport(session_, u"a.pbl", name.c_str(), 7, buffer.data(),
                                           bytes);
        return std::string(reinterpret_cast<const char*>(buffer.data()),
                           static_cast<std::size_t>(bytes));
    }

    // The defaults ask for no library comment. Otherwise `units` is the size of `comment` with its
    // closing NUL counted.
    std::vector<Listed> listing(char16_t* comment = nullptr, std::int32_t units = 0) {
        std::vector<Listed> listed;
        EXPECT_EQ(PBORCA_LibraryDirectory(session_, u"a.pbl", comment, units, collect_listed,
                                          &listed),
                  0);
        return listed;
    }

    // The buffer is one unit larger than the call is told and filled with x. A text lacking its
    // NUL within `units` would show up as extra characters in the comparison.
    u16string error_text(std::int32_t units = 512) {
        std::vector<char16_t> buffer(static_cast<std::size_t>(units) + 1, u'x');
        PBORCA_SessionGetError(session_, buffer.data(), units);
        return buffer.data();
    }

    std::filesystem::path directory_;
    std::filesystem::path previous_directory_;
    OrcaHandle session_ = 0;
};

// Builds the expected bytes by shifting, independent of the host's byte order and of the
// converters under test: U+4E00 becomes 00 4E.
std::string little_endian(const u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

TEST_F(Wide, NamesCommentsAndSourcesBeyondLatin1GoThroughEveryCall) {
    // The emoji counts as two units in source.size(), so the sizes expected below are four bytes
    // for it.
    const u16string source = window_source(CJK_NAME) + u"// \U0001F600\r\n";
    ASSERT_EQ(import(CJK_NAME, source, EMOJI_COMMENT.c_str()), 0);

    char16_t library_comment[256];
    const std::vector<Listed> listed = listing(library_comment, 256);
    EXPECT_EQ(u16string(library_comment), u"library \u4E00");
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].name, CJK_NAME);
    EXPECT_EQ(listed[0].comment, EMOJI_COMMENT);
    // Sizes are reported as UTF-16 bytes. The internal form has another length, as each CJK
    // character takes three bytes there and two here.
    EXPECT_EQ(listed[0].size, static_cast<std::int32_t>(source.size() * 2));

    const OrcaEntryInfoW info = information(CJK_NAME);
    EXPECT_EQ(u16string(info.comment), EMOJI_COMMENT);
    EXPECT_EQ(info.source_size, static_cast<std::int32_t>(source.size() * 2));
    // A compiled entry reports an object size equal to its source size.
    EXPECT_EQ(info.object_size, info.source_size);

    // The name is found without regard to ASCII case, as in the 8-bit build.
    std::int32_t result = 0;
    // Two bytes more than the source leave room for the closing NUL unit, which the comparison
    // below includes.
    const std::string exported =
        export_bytes(u"W_\u4E3B\u7A97\u53E3", info.source_size + 2, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(exported, little_endian(source) + std::string(2, '\0'));
}

TEST_F(Wide, ExportGivesBackEveryUnitImportedEvenMalformedOnes) {
    // In the fourth case the first high surrogate stands alone because another high one follows,
    // while the two units after it form a pair. The fifth shows that U+FFFF and a byte order mark
    // get no special treatment. The empty source must export as a NUL unit alone.
    const u16string units[] = {
        u16string(u"a\0b", 3),              // a NUL unit inside
        u16string(1, char16_t(0xD800)),     // a high surrogate alone at the end
        u16string(u"x") + char16_t(0xDC00) + u"y",  // a low surrogate alone
        u16string(1, char16_t(0xDBFF)) + char16_t(0xD800) + char16_t(0xDC00),
        u16string(1, char16_t(0xFFFF)) + char16_t(0xFEFF),
        u"",
    };
    for (const u16string& source : units) {
        // Each round imports under the same name, so the size read next also proves that the
        // previous source was replaced.
        ASSERT_EQ(import(u"w_units", source), 0);
        const OrcaEntryInfoW info = information(u"w_units");
        EXPECT_EQ(info.source_size, static_cast<std::int32_t>(source.size() * 2));
        std::int32_t result = 0;
        const std::string exported = export_bytes(u"w_units", info.source_size + 2, result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(exported, little_endian(source) + std::string(2, '\0'));
    }
}

TEST_F(Wide, AnEntryWithABinaryPartEndsInCrLfCountedInBytes) {
    // The source deliberately has no line end, so a CR LF found later was added by the store. Its
    // 10 units become 12 with it.
    const u16string source = u"end type \u4E00";
    const u16string binary = u"Start of PowerBuilder Binary Data Section\r\n";
    // Both parts share the name and differ in type. The source goes in first, and the binary part
    // that follows changes how that source is reported.
    for (int type : {7, 11}) {
        const u16string& text = type == 7 ? source : binary;
        ASSERT_EQ(PBORCA_CompileEntryImport(session_, u"a.pbl", u"w_ole", type, nullptr,
                                            text.data(), static_cast<std::int32_t>(text.size() * 2),
                                            nullptr, nullptr),
                  0);
    }
    const u16string completed = source + u"\r\n";
    // 12 units make 24 bytes. The information, the listing and the export must agree on this
    // completed size, or a caller sizing a buffer from one of them would get -6.
    const auto bytes = static_cast<std::int32_t>(completed.size() * 2);
    EXPECT_EQ(information(u"w_ole").source_size, bytes);
    EXPECT_EQ(listing()[0].size, bytes);
    std::int32_t result = 0;
    const std::string exported = export_bytes(u"w_ole", bytes + 2, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(exported, little_endian(completed) + std::string(2, '\0'));
}

TEST_F(Wide, ExportAndImportCountBytesAndTheErrorTextCountsUnits) {
    const u16string source = window_source(u"w_main");  // 42 units
    ASSERT_EQ(import(u"w_main", source), 0);
    const std::int32_t needed = 86;  // 84 bytes and a NUL unit

    std::int32_t result = 0;
    std::string exported = export_bytes(u"w_main", needed, result);
    EXPECT_EQ(result, 0);
    // One byte short is refused outright instead of cut: the result is -6 and the buffer holds an
    // empty string, not part of a source.
    exported = export_bytes(u"w_main", needed - 1, result);
    EXPECT_EQ(result, -6);
    EXPECT_EQ(exported.substr(0, 2), std::string(2, '\0'));  // an empty string
    const u16string text =
        u"buffer of 85 bytes too small for entry \"w_main\" (type 7) (86 needed)";
    // Reading the error does not clear it, so the second read, with 10 units, finds the same text
    // and gives its first 9 units, "buffer of".
    EXPECT_EQ(error_text(), text);
    // Cut to the buffer's units less one, then NUL.
    EXPECT_EQ(error_text(10), text.substr(0, 9));
    // A single byte cannot hold a NUL unit, so the check looks at that byte alone and expects it
    // to be zero.
    exported = export_bytes(u"w_main", 1, result);
    EXPECT_EQ(result, -6);
    EXPECT_EQ(exported[0], '\0');

    // A source of a byte count that is no whole number of units is refused.
    EXPECT_EQ(PBORCA_CompileEntryImport(session_, u"a.pbl", u"w_odd", 7, nullptr, source.data(),
                                        83, nullptr, nullptr),
              -1);
    // The message quotes the length as it was passed, in bytes.
    EXPECT_EQ(error_text(), u"invalid source of length 83 for entry \"w_odd\"");
}

TEST_F(Wide, TextsAreCutWithoutSplittingASurrogatePair) {
    // Four units: a, b, and the two halves of the emoji.
    const u16string comment = u"ab\U0001F600";
    ASSERT_EQ(import(u"w_main", window_source(u"w_main"), comment.c_str()), 0);
    ASSERT_EQ(PBORCA_LibraryCreate(session_, u"b.pbl", comment.c_str()), 0);
    char16_t buffer[8];
    std::vector<Listed> listed;
    // Room for 4 units means 3 and the NUL. The third would be the high half of the pair, so it is
    // dropped and "ab" is left. With 5 the comment fits whole.
    ASSERT_EQ(PBORCA_LibraryDirectory(session_, u"b.pbl", buffer, 4, nullptr, nullptr), 0);
    EXPECT_EQ(u16string(buffer), u"ab");
    ASSERT_EQ(PBORCA_LibraryDirectory(session_, u"b.pbl", buffer, 5, nullptr, nullptr), 0);
    EXPECT_EQ(u16string(buffer), comment);
}

TEST_F(Wide, CommentsAreLimitedTo255Units) {
    // Each of these characters takes three bytes in UTF-8, 765 together, so the import succeeds
    // only if the limit counts units and not bytes of the internal form.
    const u16string longest(255, u'\u4E00');
    EXPECT_EQ(import(u"w_main", window_source(u"w_main"), longest.c_str()), 0);
    EXPECT_EQ(information(u"w_main").comment, longest);
    // One unit past the limit is refused with -1 rather than cut to fit.
    const u16string too_long(256, u'c');
    EXPECT_EQ(import(u"w_main", window_source(u"w_main"), too_long.c_str()), -1);
    EXPECT_EQ(error_text(), u"comment of entry \"w_main\" is longer than 255 bytes");
}

TEST_F(Wide, CompileMessagesComeAsUtf16) {
    const u16string ancestor = u"w_\u7956\u5148";
    std::vector<Message> messages;
    // The entry is stored although it does not compile: the regeneration below works without
    // importing it again.
    EXPECT_EQ(import(CJK_NAME, window_source(CJK_NAME, ancestor), nullptr, &messages), -11);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].number, u"C0001");
    // A message starts with the entry's name and the line in parentheses, and the same line number
    // comes separately in its own field.
    EXPECT_EQ(messages[0].text, CJK_NAME + u"(1): error C0001: undefined ancestor " + ancestor);
    EXPECT_EQ(messages[0].line, 1U);
    EXPECT_EQ(error_text(),
              u"entry \"" + CJK_NAME + u"\" does not compile: undefined ancestor " + ancestor);

    // Once the ancestor is there, regenerating compiles.
    ASSERT_EQ(import(ancestor, window_source(ancestor)), 0);
    EXPECT_EQ(PBORCA_CompileEntryRegenerate(session_, u"a.pbl", CJK_NAME.c_str(), 7, nullptr,
                                            nullptr),
              0);
    EXPECT_GT(information(CJK_NAME).object_size, 0);
}

TEST_F(Wide, APathTheSystemCannotSpellIsRefused) {
    // A high surrogate with no low one after it is not valid Unicode, so it has no proper spelling
    // in UTF-8 or another character set. The error text must still give the unit back unchanged.
    const u16string path = u"a" + u16string(1, char16_t(0xD800)) + u".pbl";
    EXPECT_EQ(PBORCA_LibraryCreate(session_, path.c_str(), nullptr), -1);
    EXPECT_EQ(error_text(),
              u"path \"" + path + u"\" cannot be spelled in the system's character set");
    // One bad path is enough to refuse the whole list, even though a.pbl before it is valid.
    const char16_t* list[] = {u"a.pbl", path.c_str()};
    EXPECT_EQ(PBORCA_SessionSetLibraryList(session_, list, 2), -1);
    EXPECT_EQ(PBORCA_LibraryEntryDelete(session_, path.c_str(), u"w_main", 7), -1);
}

TEST_F(Wide, BuildsTakeTheExtraPointerAndWriteTextsAsUtf8) {
    ASSERT_EQ(import(CJK_NAME, window_source(CJK_NAME)), 0);
    const char16_t* list[] = {u"a.pbl"};
    ASSERT_EQ(PBORCA_SessionSetLibraryList(session_, list, 1), 0);
    // a.pbl holds no entry called app, and the call still answers 0.
    ASSERT_EQ(PBORCA_SessionSetCurrentAppl(session_, u"a.pbl", u"app"), 0);
    // The braces null the texts left unset, so the company name is the one value given.
    ExeInfoW info{};
    info.company_name = u"\u682A\u5F0F\u4F1A\u793E";
    ASSERT_EQ(PBORCA_SetExeInfo(session_, &info), 0);
    // One flag for the one library in the list; its count is passed after it.
    const std::int32_t flags[] = {0};
    EXPECT_EQ(PBORCA_ExecutableCreate(session_, u"app.exe", nullptr, nullptr, nullptr, nullptr,
                                      flags, 1, 0, nullptr),
              0);
    // The manifest is searched as raw bytes, so a name written in another encoding would not be
    // found.
    const std::string manifest = read_file("app.exe");
    EXPECT_NE(manifest.find("entry: a.pbl " + utf8(CJK_NAME) + " 7\n"), std::string::npos);
    EXPECT_NE(manifest.find("company_name: " + utf8(info.company_name) + "\n"),
              std::string::npos);
    // The output goes to a.pbd next to the library. Its entry lines leave out the library and add
    // the compile state, unlike those of the executable.
    EXPECT_EQ(PBORCA_DynamicLibraryCreate(session_, u"a.pbl", u"a.pbr", 0, nullptr), 0);
    EXPECT_NE(read_file("a.pbd").find("entry: " + utf8(CJK_NAME) + " 7 compiled\n"),
              std::string::npos);

    // A link error reaches the callback as UTF-16.
    ASSERT_EQ(import(u"w_bad", window_source(u"w_bad", u"w_gone")), -11);
    std::vector<u16string> link_messages;
    EXPECT_EQ(PBORCA_ExecutableCreate(session_, u"app.exe", nullptr, nullptr,
                                      collect_link_messages, &link_messages, flags, 1, 0,
                                      nullptr),
              -11);
    // Comparing the whole vector also checks that the compiled entry causes no message of its own.
    EXPECT_EQ(link_messages,
              std::vector<u16string>{u"link error: entry w_bad of a.pbl is not compiled"});
}

// Both a pointer and null are accepted with an open session, but the handle is still checked: 0
// gives -1.
TEST_F(Wide, ConfigureSessionIsThereAndChangesNothing) {
    int config = 0;
    EXPECT_EQ(PBORCA_ConfigureSession(session_, &config), 0);
    EXPECT_EQ(PBORCA_ConfigureSession(session_, nullptr), 0);
    EXPECT_EQ(PBORCA_ConfigureSession(0, nullptr), -1);
}

TEST_F(Wide, InjectedFailuresWorkAsInThe8BitGeneration) {
    ASSERT_EQ(import(u"w_main", window_source(u"w_main")), 0);
    // The value names a call, the result to force and, after the @, which call gets it: here the
    // second export answers -4 and the first runs normally.
    static char fail_on[] = "ORCAREF_FAIL=PBORCA_LibraryEntryExport=-4@2";
    putenv(fail_on);
    std::int32_t first = 0;
    std::int32_t second = 0;
    export_bytes(u"w_main", 86, first);
    export_bytes(u"w_main", 86, second);
    // Switched off before the expectations, since the setting would otherwise reach later tests in
    // this process. The error text read afterwards is still that of the injected failure.
    static char fail_off[] = "ORCAREF_FAIL=";
    putenv(fail_off);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, -4);
    EXPECT_EQ(error_text(), u"injected failure -4 in PBORCA_LibraryEntryExport");
}

class WideTrace : public Wide {
protected:
    // Tracing starts before Wide::SetUp so that its SessionOpen and LibraryCreate are traced too.
    // The relative name is harmless at this point, as the base changes directory before its first
    // call.
    void SetUp() override {
        static char trace_on[] = "ORCAREF_TRACE=trace.log";
        putenv(trace_on);
        Wide::SetUp();
    }

    // Tracing stops before the base closes the session, so the close leaves no line.
    void TearDown() override {
        static char trace_off[] = "ORCAREF_TRACE=";
        putenv(trace_off);
        Wide::TearDown();
    }

    std::vector<std::string> trace_lines() {
        std::istringstream in(read_file("trace.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// Texts in UTF-8 and sizes in units: the lines the 8-bit generation writes
// for the same texts given in UTF-8.
TEST_F(WideTrace, LinesReadAsThoseOfThe8BitGeneration) {
    import(u"w_\u00E9", window_source(u"w_main"), u"\U0001F600");
    std::int32_t result = 0;
    // 86 bytes are traced as 43 units. The 85 of the next call are no whole number of units, so
    // the line says "85 bytes" instead.
    export_bytes(u"w_\u00E9", 86, result);
    export_bytes(u"w_\u00E9", 85, result);
    error_text(256);
    PBORCA_ConfigureSession(session_, nullptr);
    PBORCA_DynamicLibraryCreate(session_, u"a.pbl", nullptr, 0, nullptr);
    // UTF-8 bytes beyond ASCII appear as hex escapes, so U+00E9 reads \xc3\xa9. The extra last
    // pointer of the wide DynamicLibraryCreate is not shown.
    const std::vector<std::string> expected = {
        "PBORCA_SessionOpen() = ok",
        "PBORCA_LibraryCreate(\"a.pbl\", \"library \\xe4\\xb8\\x80\") = 0",
        "PBORCA_CompileEntryImport(\"a.pbl\", \"w_\\xc3\\xa9\", 7, \"\\xf0\\x9f\\x98\\x80\", "
        "\"global type w_main from window\\r\\nend type\\r\\n\", 42, NULL, NULL) = 0",
        "PBORCA_LibraryEntryExport(\"a.pbl\", \"w_\\xc3\\xa9\", 7, buf, 43) = 0",
        "PBORCA_LibraryEntryExport(\"a.pbl\", \"w_\\xc3\\xa9\", 7, buf, 85 bytes) = -6",
        "PBORCA_SessionGetError(buf, 256)",
        "PBORCA_ConfigureSession(NULL) = 0",
        "PBORCA_DynamicLibraryCreate(\"a.pbl\", NULL, 0) = 0",
    };
    EXPECT_EQ(trace_lines(), expected);
}

TEST(WideText, RoundTripsEveryRunOfUnits) {
    // Includes a low surrogate alone, a high one followed by an ordinary letter, and a single NUL
    // unit, which needs an explicit length because a literal would end there.
    const u16string runs[] = {
        u"plain", u"\u00E9\u4E00\U0001F600", u16string(1, char16_t(0xDFFF)),
        u16string(1, char16_t(0xD83D)) + u"x", u16string(u"\0", 1),
    };
    for (const u16string& run : runs) {
        EXPECT_EQ(orcaref::internal_to_utf16(orcaref::utf16_to_internal(run)), run);
        EXPECT_EQ(orcaref::utf16_length(orcaref::utf16_to_internal(run)), run.size());
    }
    // A byte of another encoding, as an 8-bit library may hold, reads as its value.
    EXPECT_EQ(orcaref::internal_to_utf16("caf\xe9"), u"caf\u00E9");
    // E4 announces three bytes but the text ends after two, so each byte stands for itself.
    EXPECT_EQ(orcaref::internal_to_utf16("\xe4\xb8"), u"\u00E4\u00B8");
}

// Sources are converted in runs of ASCII with the rest decoded between them:
// every way out (units, their count, UTF-16LE bytes made or written in
// place) gives the same units, whatever the mix and wherever a run ends.
TEST(WideText, EveryConversionGivesTheSameUnitsWhereverARunOfAsciiEnds) {
    // `text` is the internal form and `units` what each conversion must make of it. Runs of ASCII
    // stand before, after and between other characters, or are missing.
    const struct {
        std::string text;
        u16string units;
    } cases[] = {
        {"", u""},
        {"end type\r\n", u"end type\r\n"},
        {"caf\xc3\xa9", u"caf\u00E9"},
        {"\xc3\xa9t\xc3\xa9", u"\u00E9t\u00E9"},
        {"\xf0\x9f\x98\x80!", u"\U0001F600!"},
        {"x\xed\xa0\xbd", u"x" + u16string(1, char16_t(0xD83D))},  // unpaired, as kept
        {"caf\xe9", u"caf\u00E9"},                                 // a byte of another encoding
        {"ab\xe4\xb8", u"ab\u00E4\u00B8"},                         // a sequence cut short
        {std::string("a\0b", 3), u16string(u"a\0b", 3)},
    };
    for (const auto& [text, units] : cases) {
        SCOPED_TRACE(text);
        // The expected bytes are put together by hand from `units`, so an error in the converters
        // cannot hide in both sides.
        std::string bytes;
        for (char16_t unit : units) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        EXPECT_EQ(orcaref::internal_to_utf16(text), units);
        EXPECT_EQ(orcaref::utf16_length(text), units.size());
        EXPECT_EQ(orcaref::internal_to_utf16le(text), bytes);
        // Written in place: exactly the units, nothing beyond them.
        std::string buffer(bytes.size() + 2, '\x7f');
        // The buffer is two bytes too long and filled with 0x7f. The returned end must match the
        // expected size, and the two spare bytes must survive, which also shows that no NUL is
        // appended.
        const char* end = orcaref::write_utf16le(text, buffer.data());
        EXPECT_EQ(static_cast<std::size_t>(end - buffer.data()), bytes.size());
        EXPECT_EQ(buffer, bytes + "\x7f\x7f");
    }
}

}  // namespace
