// The calls layer against a fake library of the wide generation: which
// UTF-16 texts reach it, how its records and messages come back, and what
// happens to a text that cannot cross.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orca/binding.h"
#include "orca/calls.h"
#include "orca/session.h"
#include "platform/platform.h"
#include "platform/utf.h"
#include "support/fake_library.h"

namespace {

// The system's 8-bit spelling of `text`, or empty when it has none.
std::string system_text(std::u16string_view text) {
    // Callers take an empty result to mean that the system cannot spell the text, so this is of
    // use only for texts that are not empty themselves.
    std::string out;
    std::size_t bad_at = 0;
    return platform::utf16_to_system(text, out, bad_at) ? out : std::string();
}

std::string utf8_text(std::u16string_view text) {
    std::string out;
    std::size_t bad_at = 0;
    // A failed conversion fails the running test but does not end it; whatever is in `out` is
    // still returned.
    EXPECT_TRUE(utf16_to_utf8(text, out, bad_at));
    return out;
}

// Holds both what the fake functions saw and what they are to answer. The two directory vectors
// must have the same length, because fake_directory reads the comment at each name's index.
struct FakeWideLibrary {
    std::vector<std::u16string> texts;  // every text argument, in call order
    std::vector<std::u16string> directory_names;
    std::vector<std::u16string> directory_comments;
    std::u16string info_comment;
    std::u16string message;
    std::u16string error = u"no such library";
    std::string import_bytes;
    std::int32_t import_size = 0;
    // Starts as a pointer that is not null, so a null found later proves that fake_executable was
    // called and was given null.
    void* reserved = reinterpret_cast<void*>(1);
    // Counted by fake_create, fake_set_list and fake_directory alone; tests of the other functions
    // look at `texts` instead.
    int calls = 0;
};
// The library's functions are plain function pointers without an object, so they reach the current
// test's data through this global. It is null outside SetUp to TearDown.
FakeWideLibrary* fake = nullptr;

// Null is written as "(null)" so that a test can tell an argument left out from an empty text.
void record(const OrcaChar16* text) { fake->texts.push_back(text ? text : u"(null)"); }

std::int32_t TARVIK_WINAPI fake_create(OrcaHandle, const OrcaChar16* library,
                                       const OrcaChar16* comment) {
    ++fake->calls;
    record(library);
    record(comment);
    return 0;
}

std::int32_t TARVIK_WINAPI fake_set_list(OrcaHandle, const OrcaChar16* const* libraries,
                                         std::int32_t count) {
    ++fake->calls;
    for (std::int32_t i = 0; i < count; ++i) record(libraries[i]);
    return 0;
}

std::int32_t TARVIK_WINAPI fake_directory(OrcaHandle, const OrcaChar16* library, OrcaChar16*,
                                          std::int32_t, OrcaDirCallbackW callback,
                                          void* user_data) {
    ++fake->calls;
    record(library);
    for (std::size_t i = 0; i < fake->directory_names.size(); ++i) {
        // Zeroed so that a shorter comment ends in NUL. A comment of ORCA_TEXT_SIZE units fills
        // the field and leaves no terminator, which tests use on purpose.
        OrcaDirEntryW entry{};
        const std::u16string& comment = fake->directory_comments[i];
        std::memcpy(entry.comment, comment.data(),
                    std::min<std::size_t>(comment.size(), ORCA_TEXT_SIZE) * 2);
        entry.entry_name = fake->directory_names[i].c_str();
        entry.entry_type = 7;
        // The loop goes on whatever the callback made of the entry, so stopping early, after a
        // refusal or at the handler's wish, is left to the calls layer.
        callback(&entry, user_data);
    }
    return 0;
}

std::int32_t TARVIK_WINAPI fake_information(OrcaHandle, const OrcaChar16* library,
                                            const OrcaChar16* name, std::int32_t,
                                            OrcaEntryInfoW* info) {
    record(library);
    record(name);
    // Copies the comment's units without a terminator and does not clear the rest, so a shorter
    // comment reads back right only from a record the caller has zeroed.
    std::memcpy(info->comment, fake->info_comment.data(),
                std::min<std::size_t>(fake->info_comment.size(), ORCA_TEXT_SIZE) * 2);
    info->source_size = 42;
    return 0;
}

std::int32_t TARVIK_WINAPI fake_import(OrcaHandle, const OrcaChar16* library,
                                       const OrcaChar16* name, std::int32_t,
                                       const OrcaChar16* comment, const OrcaChar16* source,
                                       std::int32_t source_bytes, OrcaCompileCallbackW callback,
                                       void* user_data) {
    record(library);
    record(name);
    record(comment);
    // Taken by count and as bytes, since UTF-16 source has zero bytes inside it and may start at
    // an odd address.
    fake->import_bytes.assign(reinterpret_cast<const char*>(source),
                              static_cast<std::size_t>(source_bytes));
    fake->import_size = source_bytes;
    // Each import hands over one message and then reports a compile error, so a test sees the
    // message and the result code together.
    OrcaCompileMessageW message{1, u"C0001", fake->message.c_str(), 2, 3};
    callback(&message, user_data);
    return ORCA_COMPILE_ERROR;
}

std::int32_t TARVIK_WINAPI fake_export(OrcaHandle, const OrcaChar16*, const OrcaChar16*,
                                       std::int32_t, OrcaChar16* buffer, std::int32_t bytes) {
    const std::u16string source = u"forward";
    // The room is given in bytes, not units. "forward" and its NUL take (7 + 1) * 2 = 16 bytes,
    // and a smaller buffer gets only what fits.
    std::memcpy(buffer, source.c_str(), std::min<std::size_t>(bytes, (source.size() + 1) * 2));
    return 0;
}

std::int32_t TARVIK_WINAPI fake_executable(OrcaHandle, const OrcaChar16* executable,
                                           const OrcaChar16* icon, const OrcaChar16* pbr,
                                           OrcaLinkCallbackW callback, void* user_data,
                                           const std::int32_t*, std::int32_t, std::int32_t,
                                           void* reserved) {
    record(executable);
    record(icon);
    record(pbr);
    fake->reserved = reserved;
    OrcaLinkMessageW message{fake->message.c_str()};
    callback(&message, user_data);
    return 0;
}

// Three fields are enough to show a set text, an unset one and the last field of the record.
std::int32_t TARVIK_WINAPI fake_exe_info(OrcaHandle, const ExeInfoW* info) {
    record(info->company_name);
    record(info->product_name);
    record(info->manifest_info);
    return 0;
}

void TARVIK_WINAPI fake_error(OrcaHandle, OrcaChar16* buffer, std::int32_t units) {
    // `units` is the whole room including the terminator, so at most units - 1 units of the text
    // are kept and the NUL goes after them.
    std::u16string text = fake->error.substr(0, static_cast<std::size_t>(units) - 1);
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * 2);
}

// Shared by the compile and the link callback, and emptied in SetUp so that no test sees the
// messages of another.
std::vector<std::string> compile_texts;
void TARVIK_WINAPI keep_compile_message(OrcaCompileMessage* message, void*) {
    compile_texts.push_back(std::string(message->message_number) + " " + message->message_text);
}
void TARVIK_WINAPI keep_link_message(OrcaLinkMessage* message, void*) {
    compile_texts.push_back(message->message_text);
}

std::vector<DirEntry> visited;
// Returning true asks for the next entry. The entry is copied, so tests can look at it after the
// walk is over.
bool keep_entry(const DirEntry& entry, void*) {
    visited.push_back(entry);
    return true;
}
// Ends the walk at the first entry, as a failed handler does.
bool keep_first_entry(const DirEntry& entry, void*) {
    visited.push_back(entry);
    return false;
}

class WideCalls : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &library_;
        compile_texts.clear();
        visited.clear();
        // The fixture's members, session_ among them, are constructed before SetUp runs, so these
        // pointers go in after the session's own preparation. Only the functions used by the tests
        // here are replaced.
        orca_wide.library_create = fake_create;
        orca_wide.session_set_library_list = fake_set_list;
        orca_wide.library_directory = fake_directory;
        orca_wide.library_entry_information = fake_information;
        orca_wide.compile_entry_import = fake_import;
        orca_wide.library_entry_export = fake_export;
        orca_wide.executable_create = fake_executable;
        orca_wide.set_exe_info = fake_exe_info;
        orca_wide.session_get_error = fake_error;
    }
    // Runs before library_ is destroyed, so `fake` does not point at a dead object between tests.
    void TearDown() override { fake = nullptr; }
    FakeLibrarySession session_{OrcaTextForm::utf16};
    FakeWideLibrary library_;
};

// Texts beyond ASCII that the system can spell; CJK and emoji only where its
// 8-bit form is UTF-8 (a Windows code page such as 1252 has neither).
std::vector<std::u16string> spellable_texts() {
    // The list may come out shorter, or even empty, on a system whose 8-bit form lacks these
    // characters; a test looping over it then checks fewer texts and does not fail.
    std::vector<std::u16string> texts;
    for (std::u16string text : {u"caf\u00e9.pbl", u"\u540d\u524d.pbl", u"\U0001F600 note"})
        if (!system_text(text).empty()) texts.push_back(text);
    return texts;
}

TEST_F(WideCalls, TextsReachTheLibraryAsUtf16) {
    for (const std::u16string& text : spellable_texts()) {
        // The expected list below holds one round's four texts: library and comment of the create
        // call, then the two libraries of the list.
        library_.texts.clear();
        std::string spelled = system_text(text);
        EXPECT_EQ(orca_library_create(spelled.c_str(), spelled.c_str()), ORCA_OK);
        EXPECT_EQ(orca_set_library_list({"a.pbl", spelled}), ORCA_OK);
        EXPECT_EQ(library_.texts, (std::vector<std::u16string>{text, text, u"a.pbl", text}));
    }
}

TEST_F(WideCalls, AnUnconvertibleTextIsNamedAndTheLibraryNotCalled) {
    std::u16string probe;
    std::size_t bad_at = 0;
    // The byte FF is not valid in UTF-8 but is a letter in some code pages. Where it converts
    // there is nothing to refuse, and the test is skipped.
    if (platform::system_to_utf16("bad\xff.pbl", probe, bad_at))
        GTEST_SKIP() << "the system's code page spells every byte";
    testing::internal::CaptureStdout();
    // The good text comes first in both calls, which shows that all texts are converted before the
    // library is called, not one by one along the way. The message names the argument at fault:
    // the comment here, a library in the list below.
    EXPECT_EQ(orca_library_create("good.pbl", "bad\xff.pbl"), ORCA_TEXT_REFUSED);
    EXPECT_EQ(orca_set_library_list({"good.pbl", "bad\xff.pbl"}), ORCA_TEXT_REFUSED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "comment \"bad\xff.pbl\" cannot be converted to UTF-16 for the ORCA library\n"
              "library \"bad\xff.pbl\" cannot be converted to UTF-16 for the ORCA library\n");
    EXPECT_EQ(library_.calls, 0);
    EXPECT_FALSE(orca_succeeded(ORCA_TEXT_REFUSED));
}

TEST_F(WideCalls, DirectoryNamesComeBackAsUtf8WhateverTheCodePage) {
    library_.directory_names = {u"w_main"};
    library_.directory_comments = {std::u16string(ORCA_TEXT_SIZE, u'c')};  // no terminator
    for (const char16_t* text : {u"caf\u00e9.pbl", u"\u540d\u524d.pbl", u"\U0001F600 note"}) {
        // Names and comments grow together, as fake_directory needs.
        library_.directory_names.push_back(text);
        library_.directory_comments.push_back(text);
    }
    EXPECT_EQ(orca_library_directory("a.pbl", keep_entry, nullptr), ORCA_OK);
    ASSERT_EQ(visited.size(), library_.directory_names.size());
    EXPECT_EQ(visited[0].name, "w_main");
    // With no terminator in the field, reading has to stop at its size; reading on to a NUL would
    // give a longer text.
    EXPECT_EQ(visited[0].wide_comment, std::u16string(ORCA_TEXT_SIZE, u'c'));
    for (std::size_t i = 1; i < visited.size(); ++i) {
        EXPECT_EQ(visited[i].name, utf8_text(library_.directory_names[i]));
        EXPECT_EQ(visited[i].wide_comment, library_.directory_comments[i]);
        EXPECT_EQ(visited[i].entry_type, 7);
    }
}

TEST_F(WideCalls, AnEntryNameThatCannotComeBackStopsTheListing) {
    // The length is given because the text ends in an unpaired surrogate: three letters and one
    // unit make 4. The fake still delivers "never" after it and returns 0, yet the listing must
    // drop that entry and give ORCA_TEXT_REFUSED.
    library_.directory_names = {u"first", std::u16string(u"bad\xD800", 4), u"never"};
    library_.directory_comments = {u"", u"", u""};
    testing::internal::CaptureStdout();
    EXPECT_EQ(orca_library_directory("a.pbl", keep_entry, nullptr), ORCA_TEXT_REFUSED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "entry name \"bad<U+D800>\" from the ORCA library cannot be converted to the "
              "system's 8-bit text\n");
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0].name, "first");
}

// Comments are handed on as UTF-16 units, so even an unpaired surrogate, which has no valid UTF-8
// form, passes unchanged and without a message, both in a listing and in a single entry's
// information.
TEST_F(WideCalls, ACommentIsNotConvertedSoItNeverFailsAListing) {
    const std::u16string unpaired(u"bad \xDC00", 5);
    library_.directory_names = {u"first", u"second"};
    library_.directory_comments = {unpaired, u"\u540d\U0001F600"};
    library_.info_comment = unpaired;
    testing::internal::CaptureStdout();
    EXPECT_EQ(orca_library_directory("a.pbl", keep_entry, nullptr), ORCA_OK);
    EntryInfo info;
    EXPECT_EQ(orca_entry_information("a.pbl", "first", 7, &info), ORCA_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(visited.size(), 2u);
    EXPECT_EQ(visited[0].wide_comment, unpaired);
    EXPECT_EQ(visited[1].wide_comment, library_.directory_comments[1]);
    EXPECT_EQ(info.wide_comment, unpaired);
}

// The same kind of bad name as in the refused listing, but here the handler has already ended the
// walk at "first". The fake still delivers the other two; they must be ignored, and a walk ended
// by its handler counts as ORCA_OK.
TEST_F(WideCalls, AWalkThatEndedNeitherConvertsNorReportsLaterEntries) {
    library_.directory_names = {u"first", std::u16string(u"bad\xDC00", 4), u"never"};
    library_.directory_comments = {u"", u"", u""};
    testing::internal::CaptureStdout();
    EXPECT_EQ(orca_library_directory("a.pbl", keep_first_entry, nullptr), ORCA_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0].name, "first");
}

TEST_F(WideCalls, NamesAndImportCommentsCrossFromUtf8AndLibrariesFromTheSystemsForm) {
    // E4 B8 AD is U+4E2D in UTF-8 and F0 9F 98 80 is U+1F600, which becomes a surrogate pair in
    // UTF-16. The import comment C5 99 below is U+0159.
    const char* name = "w_\xE4\xB8\xAD\xF0\x9F\x98\x80";
    alignas(2) const char source[] = {'a', 0, 0};
    EntryInfo info;
    EXPECT_EQ(orca_entry_information("a.pbl", name, 7, &info), ORCA_OK);
    EXPECT_EQ(
        orca_compile_import("a.pbl", name, 7, "\xC5\x99", source, 2, keep_compile_message, nullptr),
        ORCA_COMPILE_ERROR);
    const std::u16string wide_name = u"w_\u4E2D\U0001F600";
    // The first two texts come from the information call, the other three from the import.
    EXPECT_EQ(library_.texts,
              (std::vector<std::u16string>{u"a.pbl", wide_name, u"a.pbl", wide_name, u"\u0159"}));
}

TEST_F(WideCalls, ANameThatIsNotUtf8IsNamedAndTheLibraryNotCalled) {
    testing::internal::CaptureStdout();
    EntryInfo info;
    EXPECT_EQ(orca_entry_information("a.pbl", "w_\xFF", 7, &info), ORCA_TEXT_REFUSED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "entry name \"w_\xFF\" cannot be converted to UTF-16 for the ORCA library\n");
    // fake_information does not count its calls, so the empty list of texts is the proof that it
    // was not reached.
    EXPECT_TRUE(library_.texts.empty());
}

TEST_F(WideCalls, ANameIsShownWithWhatTheLogLacksAsCodePoints) {
    EXPECT_EQ(shown_name("w_main"), "w_main");
    EXPECT_EQ(shown_name("w_\xFF"), "w_\xFF");  // not UTF-8: as it is
    const std::string shown = shown_name("w_\xE4\xB8\xAD");
    // Either outcome is right, depending on the system: its own spelling where it has one, the
    // code point in angle brackets where it has none.
    EXPECT_EQ(shown, system_text(u"w_\u4E2D").empty() ? "w_<U+4E2D>" : system_text(u"w_\u4E2D"));
    // A name of the script's goes the other way.
    EXPECT_EQ(entry_name_from_script(system_text(u"caf\u00e9")), "caf\xC3\xA9");
}

TEST_F(WideCalls, EntryInformationCarriesTheWholeComment) {
    // The longest comment the field can hold, leaving no room for a NUL; none of its units may be
    // lost.
    library_.info_comment = std::u16string(ORCA_TEXT_SIZE, u'x');
    EntryInfo info;
    EXPECT_EQ(orca_entry_information("a.pbl", "w_main", 7, &info), ORCA_OK);
    EXPECT_EQ(info.wide_comment, std::u16string(ORCA_TEXT_SIZE, u'x'));
    EXPECT_EQ(info.source_size, 42);
}

TEST_F(WideCalls, SourcesPassAsBytesWhereverTheyStart) {
    // UTF-16LE "ab", once on a unit boundary and once one byte off it.
    alignas(2) const char on_boundary[] = {'a', 0, 'b', 0, 0};
    // The '-' only shifts the text: the array starts at an even address, so off_boundary + 1 is
    // odd. Both rounds must deliver the same four bytes.
    alignas(2) const char off_boundary[] = {'-', 'a', 0, 'b', 0, 0};
    library_.message = u"ancestor missing";
    for (const char* source : {on_boundary, off_boundary + 1}) {
        EXPECT_EQ(orca_compile_import("a.pbl", "w_main", 7, nullptr, source, 4,
                                      keep_compile_message, nullptr),
                  ORCA_COMPILE_ERROR);
        EXPECT_EQ(library_.import_bytes, std::string("a\0b\0", 4));
        // The size reaches the library in bytes, 4 for two units, and is not halved on the way.
        EXPECT_EQ(library_.import_size, 4);
    }
    EXPECT_EQ(compile_texts,
              (std::vector<std::string>{"C0001 ancestor missing", "C0001 ancestor missing"}));
    // An import records library, name and comment in that order, so index 2 is the comment of the
    // first import.
    EXPECT_EQ(library_.texts[2], u"(null)");  // no comment stays null
}

TEST_F(WideCalls, ExportFillsABufferOffTheUnitBoundary) {
    // Filled with 7F to show what was written. The call may use 30 bytes from index 1, that is 1
    // to 30, so index 31 is the first that must stay untouched.
    std::vector<char> buffer(40, '\x7f');
    EXPECT_EQ(orca_entry_export("a.pbl", "w_main", 7, buffer.data() + 1, 30), ORCA_OK);
    EXPECT_EQ(std::string(buffer.data() + 1, 16), std::string("f\0o\0r\0w\0a\0r\0d\0\0\0", 16));
    EXPECT_EQ(buffer[31], '\x7f');
}

TEST_F(WideCalls, BuildsGetTheTrailingNullAndConvertedMessages) {
    library_.message = u"linked \xD83D";  // an unpaired surrogate stays visible
    EXPECT_EQ(orca_executable_create("app.exe", "app.ico", "", keep_link_message, nullptr,
                                     nullptr, 0, 0),
              ORCA_OK);
    EXPECT_EQ(library_.reserved, nullptr);
    // The empty resource list arrives as an empty text and not as null, unlike an import comment
    // that was passed as null.
    EXPECT_EQ(library_.texts, (std::vector<std::u16string>{u"app.exe", u"app.ico", u""}));
    EXPECT_EQ(compile_texts, std::vector<std::string>{"linked <U+D83D>"});
}

TEST_F(WideCalls, VersionInformationKeepsItsUnsetFields) {
    // Only the first and the last field are set; the null between them must reach the library as
    // null and not as an empty text.
    ExeInfo info{"ACME", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "m"};
    EXPECT_EQ(orca_set_exe_info(&info), ORCA_OK);
    EXPECT_EQ(library_.texts, (std::vector<std::u16string>{u"ACME", u"(null)", u"m"}));
}

TEST_F(WideCalls, TheLibrarysErrorTextIsPrinted) {
    library_.error = std::u16string(300, u'e');  // longer than the buffer
    testing::internal::CaptureStdout();
    // A failing code makes orca_succeeded fetch the library's error text and print it with a line
    // end. Of the 300 units, ORCA_TEXT_SIZE - 1 are left, the last place being the NUL's.
    EXPECT_FALSE(orca_succeeded(-2));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(ORCA_TEXT_SIZE - 1, 'e') + "\n");
}

TEST(ReadableLibraryText, WritesWhatTheSystemLacksAsCodePoints) {
    EXPECT_EQ(readable_library_text(u"plain"), "plain");
    // The literal is in two parts because "b" is a hexadecimal digit and would otherwise be read
    // as part of the escape before it.
    EXPECT_EQ(readable_library_text(std::u16string(u"a\xDC00" u"b", 3)), "a<U+DC00>b");
    EXPECT_EQ(readable_library_text(std::u16string(u"\xD800", 1)), "<U+D800>");
    const std::u16string emoji = u"\U0001F600";
    std::string spelled = system_text(emoji);
    // A valid surrogate pair is one character, so where the system lacks it, it is written as the
    // single code point 1F600 and not as two surrogates.
    EXPECT_EQ(readable_library_text(emoji), spelled.empty() ? "<U+1F600>" : spelled);
}

}  // namespace
