// The library file under damage and growth: a writer killed mid-record,
// a torn tail followed by new writes, and compaction of dead records.
#include <gtest/gtest.h>

#include "orcaref_testing.h"

namespace {

using namespace orcaref_testing;

class Store : public OrcarefTest {
protected:
    // Three entries whose records are complete, then a fourth whose record
    // is the one a killed writer would leave torn.
    void SetUp() override {
        OrcarefTest::SetUp();
        ASSERT_EQ(create("a.pbl", "comment of a"), 0);
        ASSERT_EQ(import("a.pbl", "w_1", 7, window_source("w_1")), 0);
        ASSERT_EQ(import("a.pbl", "w_2", 7, window_source("w_2"), nullptr, "second"), 0);
        ASSERT_EQ(import("a.pbl", "w_2", 11, "binary\x01"), 0);
        intact_ = read_file("a.pbl");
        ASSERT_EQ(import("a.pbl", "w_last", 7, window_source("w_last")), 0);
        complete_ = read_file("a.pbl");
        ASSERT_GT(complete_.size(), intact_.size());
    }

    void expect_intact_entries(const char* library,
                               std::vector<std::string> names = {"w_1/7", "w_2/7"}) {
        EXPECT_EQ(listed_names(library), names);
        EXPECT_EQ(exported(library, "w_2", 7), window_source("w_2"));
        EXPECT_EQ(exported(library, "w_2", 11), "binary\x01");
        EXPECT_EQ(listing(library)[1].comment, "second");
        char comment[64];
        PBORCA_LibraryDirectory(session_, library, comment, sizeof comment, nullptr, nullptr);
        EXPECT_STREQ(comment, "comment of a");
    }

    std::string intact_;
    std::string complete_;
};

TEST_F(Store, EveryCutThroughTheLastRecordKeepsTheEarlierEntries) {
    for (std::size_t cut = intact_.size(); cut < complete_.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        write_file("cut.pbl", complete_.substr(0, cut));
        expect_intact_entries("cut.pbl");
        // A fresh session reads the file from the start rather than from a
        // cached image.
        const OrcaHandle fresh = PBORCA_SessionOpen();
        std::vector<Listed> listed;
        EXPECT_EQ(PBORCA_LibraryDirectory(fresh, "cut.pbl", nullptr, 0, collect_listed, &listed),
                  0);
        PBORCA_SessionClose(fresh);
        EXPECT_EQ(listed.size(), 2u);
    }
}

TEST_F(Store, ATornTailIsCutBeforeTheNextRecord) {
    write_file("clean.pbl", intact_);
    ASSERT_EQ(import("clean.pbl", "w_next", 7, "next"), 0);
    const std::size_t next_record = read_file("clean.pbl").size() - intact_.size();

    for (std::size_t cut = intact_.size() + 1; cut < complete_.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        write_file("torn.pbl", complete_.substr(0, cut));
        // As the process that comes after the killed one: a session of our
        // own would rightly trust its image of a file only orcaref writes.
        PBORCA_SessionClose(session_);
        session_ = PBORCA_SessionOpen();
        ASSERT_EQ(import("torn.pbl", "w_next", 7, "next"), 0);
        EXPECT_EQ(read_file("torn.pbl").size(), intact_.size() + next_record);
        EXPECT_EQ(listed_names("torn.pbl"),
                  (std::vector<std::string>{"w_1/7", "w_2/7", "w_next/7"}));
        EXPECT_EQ(exported("torn.pbl", "w_next", 7), "next");
    }
}

TEST_F(Store, ADamagedChecksumEndsTheLogLikeATornTail) {
    std::string damaged = complete_;
    damaged[damaged.size() - 3] ^= 0x20;
    write_file("damaged.pbl", damaged);
    expect_intact_entries("damaged.pbl");
}

TEST_F(Store, AShortOrForeignHeaderIsNotALibrary) {
    for (const std::string& bytes :
         {std::string(), intact_.substr(0, 10), "X" + intact_.substr(1)}) {
        write_file("bad.pbl", bytes);
        const OrcaHandle fresh = PBORCA_SessionOpen();
        EXPECT_EQ(PBORCA_LibraryDirectory(fresh, "bad.pbl", nullptr, 0, nullptr, nullptr), -8);
        PBORCA_SessionClose(fresh);
        EXPECT_EQ(read_file("bad.pbl"), bytes);
    }
}

TEST_F(Store, DeadRecordsAreCompactedAway) {
    const OrcaHandle watcher = PBORCA_SessionOpen();
    std::vector<Listed> before;
    ASSERT_EQ(PBORCA_LibraryDirectory(watcher, "a.pbl", nullptr, 0, collect_listed, &before), 0);

    const std::string big(10000, 'b');
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(import("a.pbl", "w_big", 7, big + std::to_string(round)), 0);
        ASSERT_EQ(PBORCA_LibraryEntryDelete(session_, "a.pbl", "w_last", 7), round == 0 ? 0 : -3);
    }
    EXPECT_LT(read_file("a.pbl").size(), 200000u);
    EXPECT_FALSE(std::filesystem::exists("a.pbl.compacting"));

    expect_intact_entries("a.pbl", {"w_1/7", "w_2/7", "w_big/7"});
    EXPECT_EQ(exported("a.pbl", "w_big", 7), big + "199");
    EXPECT_TRUE(compiled("a.pbl", "w_big", 7));
    // Another session's image predates the rewrite; it must notice.
    std::vector<Listed> after;
    ASSERT_EQ(PBORCA_LibraryDirectory(watcher, "a.pbl", nullptr, 0, collect_listed, &after), 0);
    PBORCA_SessionClose(watcher);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].name, "w_big");
    EXPECT_EQ(after[2].size, 10003);
}

}  // namespace
