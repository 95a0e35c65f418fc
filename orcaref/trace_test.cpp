// ORCAREF_TRACE: how arguments are written and the lines a few calls leave.
#include "trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "orcaref_testing.h"

namespace {

using namespace orcaref_testing;

struct QuoteCase {
    std::string text;
    const char* traced;
};

TEST(TraceText, QuotesWithCEscapes) {
    // The third column is the C literal a trace line must hold. CR, LF and tab get their short
    // escapes, while other control bytes and those from 0x7f up become two hex digits, so one call
    // cannot spill over several lines.
    const QuoteCase cases[] = {
        {"plain", "\"plain\""},
        {"a\\b\"c", "\"a\\\\b\\\"c\""},
        {"\r\n\t", "\"\\r\\n\\t\""},
        {std::string("\x01\x1f\x7f\x80\xff", 5), "\"\\x01\\x1f\\x7f\\x80\\xff\""},
        {"", "\"\""},
    };
    for (const QuoteCase& example : cases) {
        EXPECT_EQ(orcaref::trace_text(example.text.c_str()), example.traced);
    }
    EXPECT_EQ(orcaref::trace_text(nullptr), "NULL");
    // The length is passed apart from the bytes, so a NUL inside does not end the text and shows
    // as \x00.
    EXPECT_EQ(orcaref::trace_bytes("a\0b", 3), "\"a\\x00b\"");
}

// 65535 is the largest value written in decimal. From 65536 on the text is just ptr, because a
// real address would differ from run to run and traces could no longer be compared.
TEST(TraceText, UserDataIsShownOnlyWhenSmall) {
    EXPECT_EQ(orcaref::trace_user_data(nullptr), "NULL");
    EXPECT_EQ(orcaref::trace_user_data(reinterpret_cast<void*>(1)), "1");
    EXPECT_EQ(orcaref::trace_user_data(reinterpret_cast<void*>(65535)), "65535");
    EXPECT_EQ(orcaref::trace_user_data(reinterpret_cast<void*>(65536)), "ptr");
}

void TARVIK_WINAPI ignore_entry(OrcaDirEntry*, void*) {}

class Trace : public OrcarefTest {
protected:
    void SetUp() override {
        OrcarefTest::SetUp();
        // On POSIX, putenv keeps the pointer instead of copying the text, so the array must
        // outlive this method.
        static char trace_on[] = "ORCAREF_TRACE=trace.log";
        putenv(trace_on);
    }

    void TearDown() override {
        // An empty value turns tracing off. The environment belongs to the whole process, so
        // without this later tests would be traced too.
        static char trace_off[] = "ORCAREF_TRACE=";
        putenv(trace_off);
        OrcarefTest::TearDown();
    }

    std::vector<std::string> trace_lines() {
        std::istringstream in(read_file("trace.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(Trace, EachCallLeavesOneLineWithoutTheHandle) {
    const OrcaHandle session = PBORCA_SessionOpen();
    PBORCA_LibraryCreate(session, "a.pbl", nullptr);
    PBORCA_LibraryCreate(session, "b.pbl", "");
    const char* list[] = {"a.pbl", "b.pbl"};
    PBORCA_SessionSetLibraryList(session, list, 2);
    // 12 + 6 + 6 + 6 + 2 characters for the first line and 10 for the second make the 42 bytes
    // passed as the length below.
    const std::string source = window_source("w_main");
    PBORCA_CompileEntryImport(session, "a.pbl", "w_main", 7, nullptr, source.c_str(), 42, nullptr,
                              reinterpret_cast<void*>(1));
    char buffer[1200];
    PBORCA_LibraryEntryExport(session, "a.pbl", "w_main", 7, buffer, 1200);
    PBORCA_LibraryEntryExport(session, "a.pbl", "w_none", 7, buffer, 1200);
    PBORCA_SessionGetError(session, buffer, 256);
    int marker = 0;
    // The address of a local is far above 65535 and so reads as ptr, where the 1 given to the
    // import reads as 1.
    PBORCA_LibraryDirectory(session, "a.pbl", nullptr, 0, ignore_entry, &marker);
    // The braces null the pointers that are not set, which gives the eight NULLs after "Acme" in
    // the expected line.
    ExeInfo info{};
    info.company_name = "Acme";
    PBORCA_SetExeInfo(session, &info);
    const std::int32_t flags[] = {1, 0};
    PBORCA_ExecutableCreate(session, "app.exe", nullptr, "app.pbr", nullptr, nullptr, flags, 2, 0);
    PBORCA_SessionClose(session);
    PBORCA_SessionClose(0);

    // The whole list is compared, so a missing, extra or reordered line fails as well. Failed
    // calls such as the export of w_none leave their line with the negative result, and calls
    // without a result end at the parenthesis.
    EXPECT_EQ(
        trace_lines(),
        (std::vector<std::string>{
            "PBORCA_SessionOpen() = ok",
            "PBORCA_LibraryCreate(\"a.pbl\", NULL) = 0",
            "PBORCA_LibraryCreate(\"b.pbl\", \"\") = 0",
            "PBORCA_SessionSetLibraryList([\"a.pbl\", \"b.pbl\"], 2) = 0",
            "PBORCA_CompileEntryImport(\"a.pbl\", \"w_main\", 7, NULL, "
            "\"global type w_main from window\\r\\nend type\\r\\n\", 42, NULL, 1) = 0",
            "PBORCA_LibraryEntryExport(\"a.pbl\", \"w_main\", 7, buf, 1200) = 0",
            "PBORCA_LibraryEntryExport(\"a.pbl\", \"w_none\", 7, buf, 1200) = -3",
            "PBORCA_SessionGetError(buf, 256)",
            "PBORCA_LibraryDirectory(\"a.pbl\", NULL, 0, cb, ptr) = 0",
            "PBORCA_SetExeInfo({\"Acme\", NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL}) = 0",
            "PBORCA_ExecutableCreate(\"app.exe\", NULL, \"app.pbr\", NULL, NULL, [1, 0], 2, 0) = 0",
            "PBORCA_SessionClose()",
            "PBORCA_SessionClose()",
        }));
}

// Handle 0 names no session, so the call answers -1, yet its arguments are still written in full.
TEST_F(Trace, CallsAreTracedEvenWithABadHandle) {
    PBORCA_LibraryEntryDelete(0, "a.pbl", "x", 7);
    EXPECT_EQ(trace_lines(),
              std::vector<std::string>{"PBORCA_LibraryEntryDelete(\"a.pbl\", \"x\", 7) = -1"});
}

}  // namespace
