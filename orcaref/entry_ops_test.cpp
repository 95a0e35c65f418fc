// Libraries and entries through the exports: storage round trips, names,
// the directory, binary parts, copy and delete, and callbacks that call back.
#include <gtest/gtest.h>

#include <cstring>

#include "orcaref_testing.h"

namespace {

using namespace orcaref_testing;
using EntryOps = OrcarefTest;

TEST_F(EntryOps, ExportGivesBackTheImportedBytesExactly) {
    ASSERT_EQ(create("a.pbl"), 0);
    const std::string source =
        "global type w_x from window\r\n// caf\xc3\xa9 \xff\x80\n\tend type\r\n";
    ASSERT_EQ(import("a.pbl", "w_x", 7, source), 0);
    EXPECT_EQ(exported("a.pbl", "w_x", 7), source);

    const std::string with_nul("ab\0cd", 5);
    ASSERT_EQ(import("a.pbl", "n_nul", 3, with_nul), 0);
    EXPECT_EQ(exported("a.pbl", "n_nul", 3), with_nul);

    OrcaEntryInfo info{};
    ASSERT_EQ(PBORCA_LibraryEntryInformation(session_, "a.pbl", "w_x", 7, &info), 0);
    EXPECT_EQ(info.source_size, static_cast<std::int32_t>(source.size()));
    EXPECT_EQ(info.object_size, info.source_size);
}

TEST_F(EntryOps, EmptySourceIsAnEmptyEntry) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(PBORCA_CompileEntryImport(session_, "a.pbl", "s_empty", 5, nullptr, nullptr, 0,
                                        nullptr, nullptr),
              0);
    EXPECT_EQ(exported("a.pbl", "s_empty", 5), "");
}

TEST_F(EntryOps, NamesIgnoreCaseAndKeepTheLastStoredSpelling) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(import("a.pbl", "W_Main", 7, window_source("w_main")), 0);
    EXPECT_EQ(exported("a.pbl", "w_main", 7), window_source("w_main"));
    EXPECT_EQ(listed_names("a.pbl"), std::vector<std::string>{"W_Main/7"});

    ASSERT_EQ(import("a.pbl", "w_MAIN", 7, "x"), 0);
    EXPECT_EQ(listed_names("a.pbl"), std::vector<std::string>{"w_MAIN/7"});
    EXPECT_EQ(exported("a.pbl", "W_MAIN", 7), "x");
}

TEST_F(EntryOps, ANameExistsOncePerType) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(import("a.pbl", "x", 7, "window"), 0);
    ASSERT_EQ(import("a.pbl", "X", 3, "function"), 0);
    EXPECT_EQ(exported("a.pbl", "x", 7), "window");
    EXPECT_EQ(exported("a.pbl", "x", 3), "function");
    EXPECT_EQ(exported("a.pbl", "x", 1), "<-3>");
}

TEST_F(EntryOps, DirectoryListsByNameIgnoringCaseThenByTypeWithoutBinaryParts) {
    ASSERT_EQ(create("a.pbl", "the library"), 0);
    for (const auto& [name, type] : std::vector<std::pair<std::string, int>>{
             {"b", 7}, {"A", 3}, {"a_b", 1}, {"C", 0}, {"b", 2}, {"a", 11}}) {
        ASSERT_EQ(import("a.pbl", name, type, "text of " + name), 0);
    }
    EXPECT_EQ(listed_names("a.pbl"),
              (std::vector<std::string>{"A/3", "a_b/1", "b/2", "b/7", "C/0"}));

    char comment[8];
    ASSERT_EQ(PBORCA_LibraryDirectory(session_, "a.pbl", comment, sizeof comment, nullptr, nullptr),
              0);
    EXPECT_STREQ(comment, "the lib");
}

TEST_F(EntryOps, DirectoryReportsCommentSizeAndAStableTime) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(import("a.pbl", "w_a", 7, "12345", nullptr, "a comment"), 0);
    const std::vector<Listed> first = listing("a.pbl");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].comment, "a comment");
    EXPECT_EQ(first[0].size, 5);
    EXPECT_EQ(listing("a.pbl")[0].create_time, first[0].create_time);

    // A null comment on re-import keeps the entry's comment.
    ASSERT_EQ(import("a.pbl", "w_a", 7, "123"), 0);
    EXPECT_EQ(listing("a.pbl")[0].comment, "a comment");
}

TEST_F(EntryOps, BinaryPartsTravelWithTheirEntry) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(create("b.pbl"), 0);
    ASSERT_EQ(import("a.pbl", "w_pic", 7, window_source("w_pic")), 0);
    const std::string blob("\x01\x02\x00\xff", 4);
    ASSERT_EQ(import("a.pbl", "W_PIC", 11, blob), 0);
    EXPECT_EQ(exported("a.pbl", "w_pic", 11), blob);
    EXPECT_EQ(listed_names("a.pbl"), std::vector<std::string>{"w_pic/7"});

    ASSERT_EQ(PBORCA_LibraryEntryCopy(session_, "a.pbl", "b.pbl", "w_pic", 7), 0);
    EXPECT_EQ(exported("b.pbl", "w_pic", 11), blob);

    ASSERT_EQ(PBORCA_LibraryEntryDelete(session_, "a.pbl", "w_pic", 7), 0);
    EXPECT_EQ(exported("a.pbl", "w_pic", 11), "<-3>");
    OrcaEntryInfo info{};
    EXPECT_EQ(PBORCA_LibraryEntryInformation(session_, "a.pbl", "w_pic", 11, &info), -3);
}

// An export file holds the source with the binary part's text right behind
// it; reading one back ends the source one character before the marker.
TEST_F(EntryOps, AnEntryWithABinaryPartCyclesThroughExportFilesUnchanged) {
    const std::string marker = "Start of PowerBuilder Binary Data Section";
    const std::string binary = marker + " : Do NOT Edit\r\n0A\r\n";
    struct Case {
        const char* what;
        std::string source;
        std::string exported;  // every time, from the first export on
    };
    const Case cases[] = {
        {"ending in CR LF", "end type\r\n", "end type\r\n"},
        {"ending in CR", "end type\r\n\r", "end type\r\n\r\n"},
        {"ending in LF", "end type\n", "end type\n\r\n"},
        {"without a line end", "end type", "end type\r\n"},
        {"empty", "", "\r\n"},
    };
    ASSERT_EQ(create("a.pbl"), 0);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::string source = row.source;
        for (int cycle = 1; cycle <= 3; ++cycle) {
            ASSERT_EQ(import("a.pbl", "u_ole", 6, source), 0);
            ASSERT_EQ(import("a.pbl", "u_ole", 11, binary), 0);
            const std::string file = exported("a.pbl", "u_ole", 6) + exported("a.pbl", "u_ole", 11);
            EXPECT_EQ(file, row.exported + binary);
            EXPECT_EQ(listing("a.pbl")[0].size, static_cast<std::int32_t>(row.exported.size()));
            source = file.substr(0, file.find(marker) - 1);
        }
    }
}

TEST_F(EntryOps, OnlyAnEntryWithABinaryPartHasItsLineEndCompleted) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(import("a.pbl", "u_ole", 6, "end type"), 0);
    EXPECT_EQ(exported("a.pbl", "u_ole", 6), "end type");
    ASSERT_EQ(import("a.pbl", "u_ole", 11, "bits"), 0);
    EXPECT_EQ(exported("a.pbl", "u_ole", 11), "bits");
    // Exactly the size the entry's information gives, and the NUL.
    std::string buffer(11, 'x');
    EXPECT_EQ(PBORCA_LibraryEntryExport(session_, "a.pbl", "u_ole", 6, buffer.data(), 10), -6);
    EXPECT_EQ(PBORCA_LibraryEntryExport(session_, "a.pbl", "u_ole", 6, buffer.data(), 11), 0);
    EXPECT_STREQ(buffer.c_str(), "end type\r\n");
    OrcaEntryInfo info{};
    ASSERT_EQ(PBORCA_LibraryEntryInformation(session_, "a.pbl", "u_ole", 6, &info), 0);
    EXPECT_EQ(info.source_size, 10);
}

TEST_F(EntryOps, ABinaryPartWithoutEntryIsKeptByName) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(import("a.pbl", "orphan", 11, "bits"), 0);
    EXPECT_EQ(exported("a.pbl", "orphan", 11), "bits");
    EXPECT_TRUE(listing("a.pbl").empty());
    ASSERT_EQ(PBORCA_LibraryEntryDelete(session_, "a.pbl", "orphan", 11), 0);
    EXPECT_EQ(exported("a.pbl", "orphan", 11), "<-3>");
}

TEST_F(EntryOps, CopyKeepsCommentAndCompiledFlagAndReplaces) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(create("b.pbl"), 0);
    ASSERT_EQ(import("a.pbl", "w_ok", 7, window_source("w_ok"), nullptr, "kept"), 0);
    ASSERT_EQ(import("a.pbl", "w_bad", 7, window_source("w_bad", "w_none")), -11);
    ASSERT_EQ(import("b.pbl", "w_ok", 7, "old"), 0);

    ASSERT_EQ(PBORCA_LibraryEntryCopy(session_, "a.pbl", "b.pbl", "W_OK", 7), 0);
    ASSERT_EQ(PBORCA_LibraryEntryCopy(session_, "a.pbl", "b.pbl", "w_bad", 7), 0);
    EXPECT_EQ(exported("b.pbl", "w_ok", 7), window_source("w_ok"));
    EXPECT_EQ(listing("b.pbl")[1].comment, "kept");
    EXPECT_TRUE(compiled("b.pbl", "w_ok", 7));
    EXPECT_FALSE(compiled("b.pbl", "w_bad", 7));

    EXPECT_EQ(PBORCA_LibraryEntryCopy(session_, "a.pbl", "b.pbl", "w_none", 7), -3);
    EXPECT_EQ(PBORCA_LibraryEntryCopy(session_, "a.pbl", "c.pbl", "w_ok", 7), -2);
}

TEST_F(EntryOps, DeleteRemovesOnlyThatType) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(import("a.pbl", "x", 7, "w"), 0);
    ASSERT_EQ(import("a.pbl", "x", 3, "f"), 0);
    ASSERT_EQ(PBORCA_LibraryEntryDelete(session_, "a.pbl", "X", 7), 0);
    EXPECT_EQ(listed_names("a.pbl"), std::vector<std::string>{"x/3"});
    EXPECT_EQ(PBORCA_LibraryEntryDelete(session_, "a.pbl", "x", 7), -3);
}

// ---- callbacks that call back -------------------------------------------------

struct NestedWalk {
    OrcaHandle session = 0;
    std::vector<std::string> seen;
    std::vector<std::int32_t> results;
};

void TARVIK_WINAPI delete_and_copy_each(OrcaDirEntry* entry, void* user_data) {
    auto* walk = static_cast<NestedWalk*>(user_data);
    walk->seen.push_back(entry->entry_name);
    walk->results.push_back(PBORCA_LibraryEntryCopy(walk->session, "a.pbl", "b.pbl",
                                                    entry->entry_name, entry->entry_type));
    walk->results.push_back(
        PBORCA_LibraryEntryDelete(walk->session, "a.pbl", entry->entry_name, entry->entry_type));
    // The listed name must survive the deletion of its own entry.
    walk->seen.push_back(entry->entry_name);
}

void TARVIK_WINAPI regenerate_and_walk_each(OrcaDirEntry* entry, void* user_data) {
    auto* walk = static_cast<NestedWalk*>(user_data);
    walk->results.push_back(PBORCA_CompileEntryRegenerate(walk->session, "a.pbl", entry->entry_name,
                                                          entry->entry_type, nullptr, nullptr));
    std::vector<Listed> inner;
    walk->results.push_back(
        PBORCA_LibraryDirectory(walk->session, "a.pbl", nullptr, 0, collect_listed, &inner));
    walk->seen.push_back(std::string(entry->entry_name) + ":" + std::to_string(inner.size()));
}

TEST_F(EntryOps, DirectoryCallbackMayDeleteAndCopyTheListedEntry) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(create("b.pbl"), 0);
    for (const char* name : {"w_1", "w_2", "w_3"}) ASSERT_EQ(import("a.pbl", name, 7, name), 0);

    NestedWalk walk{session_, {}, {}};
    ASSERT_EQ(PBORCA_LibraryDirectory(session_, "a.pbl", nullptr, 0, delete_and_copy_each, &walk),
              0);
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"w_1", "w_1", "w_2", "w_2", "w_3", "w_3"}));
    EXPECT_EQ(walk.results, std::vector<std::int32_t>(6, 0));
    EXPECT_TRUE(listing("a.pbl").empty());
    EXPECT_EQ(listed_names("b.pbl"), (std::vector<std::string>{"w_1/7", "w_2/7", "w_3/7"}));
}

TEST_F(EntryOps, DirectoryCallbackMayRegenerateAndWalkAgain) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(import("a.pbl", "u_base", 6, window_source("u_base", "userobject")), 0);
    ASSERT_EQ(import("a.pbl", "w_child", 7, window_source("w_child", "u_base")), 0);

    NestedWalk walk{session_, {}, {}};
    ASSERT_EQ(
        PBORCA_LibraryDirectory(session_, "a.pbl", nullptr, 0, regenerate_and_walk_each, &walk), 0);
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"u_base:2", "w_child:2"}));
    EXPECT_EQ(walk.results, std::vector<std::int32_t>(4, 0));
}

// ---- paths and sessions -------------------------------------------------------

TEST_F(EntryOps, PathsTakeEitherSeparatorAndFollowTheCurrentDirectory) {
    std::filesystem::create_directories("sub/deeper");
    ASSERT_EQ(create("sub\\deeper\\a.pbl"), 0);
    ASSERT_EQ(import("sub/deeper/a.pbl", "w_a", 7, "text"), 0);
    EXPECT_EQ(exported("sub/./deeper/../deeper\\a.pbl", "w_a", 7), "text");

    std::filesystem::current_path("sub");
    EXPECT_EQ(exported("deeper/a.pbl", "w_a", 7), "text");
    EXPECT_EQ(exported("sub/deeper/a.pbl", "w_a", 7), "<-2>");
}

TEST_F(EntryOps, SessionsSeeEachOthersChanges) {
    ASSERT_EQ(create("a.pbl"), 0);
    ASSERT_EQ(import("a.pbl", "w_1", 7, "one"), 0);
    const OrcaHandle other = PBORCA_SessionOpen();
    ASSERT_NE(other, session_);
    std::vector<char> buffer(16);
    ASSERT_EQ(PBORCA_LibraryEntryExport(other, "a.pbl", "w_1", 7, buffer.data(), 16), 0);
    ASSERT_EQ(
        PBORCA_CompileEntryImport(other, "a.pbl", "w_2", 7, nullptr, "two", 3, nullptr, nullptr),
        0);
    ASSERT_EQ(PBORCA_LibraryEntryDelete(other, "a.pbl", "w_1", 7), 0);
    PBORCA_SessionClose(other);
    EXPECT_EQ(listed_names("a.pbl"), std::vector<std::string>{"w_2/7"});
}

TEST_F(EntryOps, UnknownHandlesAreRefusedEverywhere) {
    const OrcaHandle closed = PBORCA_SessionOpen();
    PBORCA_SessionClose(closed);
    for (const OrcaHandle bad : {OrcaHandle{0}, closed}) {
        const char* list[] = {"a.pbl"};
        std::int32_t flags[] = {0};
        char buffer[16] = "unchanged";
        OrcaEntryInfo info{};
        ExeInfo exe{};
        EXPECT_EQ(PBORCA_SessionSetLibraryList(bad, list, 1), -1);
        EXPECT_EQ(PBORCA_SessionSetCurrentAppl(bad, nullptr, nullptr), -1);
        EXPECT_EQ(PBORCA_LibraryCreate(bad, "a.pbl", ""), -1);
        EXPECT_EQ(PBORCA_LibraryDirectory(bad, "a.pbl", buffer, 16, nullptr, nullptr), -1);
        EXPECT_EQ(PBORCA_LibraryEntryCopy(bad, "a.pbl", "b.pbl", "x", 7), -1);
        EXPECT_EQ(PBORCA_LibraryEntryDelete(bad, "a.pbl", "x", 7), -1);
        EXPECT_EQ(PBORCA_LibraryEntryInformation(bad, "a.pbl", "x", 7, &info), -1);
        EXPECT_EQ(PBORCA_LibraryEntryExport(bad, "a.pbl", "x", 7, buffer, 16), -1);
        EXPECT_EQ(PBORCA_CompileEntryImport(bad, "a.pbl", "x", 7, nullptr, "", 0, nullptr, nullptr),
                  -1);
        EXPECT_EQ(PBORCA_CompileEntryRegenerate(bad, "a.pbl", "x", 7, nullptr, nullptr), -1);
        EXPECT_EQ(PBORCA_ApplicationRebuild(bad, 0, nullptr, nullptr), -1);
        EXPECT_EQ(PBORCA_DynamicLibraryCreate(bad, "a.pbl", nullptr, 0), -1);
        EXPECT_EQ(
            PBORCA_ExecutableCreate(bad, "a.exe", nullptr, nullptr, nullptr, nullptr, flags, 1, 0),
            -1);
        EXPECT_EQ(PBORCA_SetExeInfo(bad, &exe), -1);
        PBORCA_SessionGetError(bad, buffer, 16);
        PBORCA_SessionClose(bad);
        EXPECT_STREQ(buffer, "unchanged");
    }
    EXPECT_FALSE(std::filesystem::exists("a.pbl"));
}

}  // namespace
