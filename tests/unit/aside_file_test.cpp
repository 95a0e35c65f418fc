// Files written aside and renamed into place whole.
#include "base/aside_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own, so a listing of it shows exactly what the test and
// the aside file left there. The target is only named here; a test that wants an old file writes
// it first.
class AsideFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps test processes running at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("tarvik_aside_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        target_ = (dir_ / "w_one.srw").string();
    }
    void TearDown() override {
        // With an error code given, a folder that cannot be removed does not throw out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Read as binary, so line ends are compared as written. A file that cannot be opened reads as
    // empty text.
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Directories are listed too, and in no particular order, so tests compare the list only where
    // at most one name is expected.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_))
            found.push_back(entry.path().filename().string());
        return found;
    }

    fs::path dir_;
    std::string target_;
};

TEST_F(AsideFileTest, TheTargetAppearsWholeOnlyWhenFinished) {
    // The first round has no old file, the second has one to be replaced.
    for (const char* old_text : {"", "old text"}) {
        if (*old_text != '\0') std::ofstream(target_, std::ios::binary) << old_text;
        AsideFile file;
        ASSERT_TRUE(open_aside(file, target_));
        EXPECT_NE(file.aside, "");
        ASSERT_GE(std::fputs("new text", file.stream), 0);
        // Pushes the text out of the stream's buffer, so the target is seen unchanged although the
        // new text has already been written.
        std::fflush(file.stream);
        EXPECT_EQ(fs::exists(target_), *old_text != '\0');
        if (*old_text != '\0') {
            EXPECT_EQ(contents(target_), old_text);
        }
        // The aside file counts as one name, the old target as the other.
        EXPECT_EQ(names().size(), *old_text != '\0' ? 2u : 1u);
        ASSERT_TRUE(finish_aside(file, true));
        EXPECT_EQ(contents(target_), "new text");
        EXPECT_EQ(names(), std::vector<std::string>{"w_one.srw"});
        fs::remove(target_);
    }
}

TEST_F(AsideFileTest, AFailedWriteLeavesTheOldFileOrNothing) {
    for (const char* old_text : {"", "old text"}) {
        if (*old_text != '\0') std::ofstream(target_, std::ios::binary) << old_text;
        {
            // The text itself is written without trouble; it is the false given to finish_aside
            // that stands for a failed write. The call must then return false as well and drop the
            // aside file, even over an old target.
            AsideFile file;
            ASSERT_TRUE(open_aside(file, target_));
            std::fputs("torn", file.stream);
            EXPECT_FALSE(finish_aside(file, false));
        }
        if (*old_text != '\0') {
            EXPECT_EQ(contents(target_), old_text);
            EXPECT_EQ(names(), std::vector<std::string>{"w_one.srw"});
        } else {
            EXPECT_TRUE(names().empty());
        }
        std::error_code ignored;
        fs::remove(target_, ignored);
    }
}

TEST_F(AsideFileTest, AnUnfinishedFileLeavesNothing) {
    {
        // The block ends without a call to finish_aside, so the destructor alone has to clear the
        // aside file away before the folder is listed.
        AsideFile file;
        ASSERT_TRUE(open_aside(file, target_));
        std::fputs("never finished", file.stream);
    }
    EXPECT_TRUE(names().empty());
}

// Windows keeps a folder whose file is open; elsewhere the folder can go
// while the file is written, and the rename finds it gone.
TEST_F(AsideFileTest, AVanishedFolderFailsTheFile) {
    // A folder below the fixture's own, so it can vanish while dir_ stays for the teardown.
    const fs::path folder = dir_ / "out";
    fs::create_directory(folder);
    const std::string target = (folder / "w_one.srw").string();
    AsideFile file;
    ASSERT_TRUE(open_aside(file, target));
    std::fputs("text", file.stream);
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) GTEST_SKIP() << "the folder of an open file stays here";
    // True says the writing went well, yet the result is false because the file cannot reach its
    // place; nor may the folder be made again for it.
    EXPECT_FALSE(finish_aside(file, true));
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(AsideFileTest, AMissingFolderOrADirectoryAsTargetCannotBeOpened) {
    AsideFile missing;
    EXPECT_FALSE(open_aside(missing, (dir_ / "missing" / "w_one.srw").string()));
    fs::create_directory(dir_ / "w_two.srw");
    AsideFile directory;
    EXPECT_FALSE(open_aside(directory, (dir_ / "w_two.srw").string()));
    // Only the directory made here is listed: neither refused call left an aside file, and the
    // missing folder was not created.
    EXPECT_EQ(names(), std::vector<std::string>{"w_two.srw"});
}

// A link keeps pointing where it did: what it points to is written.
TEST_F(AsideFileTest, ALinkIsWrittenThrough) {
    const fs::path real = dir_ / "real.srw";
    std::ofstream(real, std::ios::binary) << "old";
    std::error_code error;
    fs::create_symlink(real, target_, error);
    if (error) GTEST_SKIP() << "no symbolic links here";
    AsideFile file;
    ASSERT_TRUE(open_aside(file, target_));
    // An empty aside name means the stream writes to the target directly. Renaming a file onto the
    // link would replace the link itself and leave real.srw with its old text.
    EXPECT_EQ(file.aside, "");
    std::fputs("new", file.stream);
    ASSERT_TRUE(finish_aside(file, true));
    EXPECT_TRUE(fs::is_symlink(target_));
    EXPECT_EQ(contents(real.string()), "new");
}

// A search for export files that runs during a write must not pick up the half-written one. The
// target does not exist yet, so the aside file is the only file a pattern could find.
TEST_F(AsideFileTest, TheTemporaryNameMatchesNoExportFilePattern) {
    AsideFile file;
    ASSERT_TRUE(open_aside(file, target_));
    // Beside its target, the file stays on the same file system, where a rename can put it in
    // place without copying.
    EXPECT_EQ(fs::path(file.aside).parent_path(), dir_);
    std::vector<platform::FoundFile> found;
    for (const char* pattern : {"*.sr?", "*.sr*", "*.srw", "*.bin", "w_*", "*.s*", "*.b*"}) {
        const std::string search = (dir_ / pattern).string();
        EXPECT_FALSE(platform::find_files(search.c_str(), found)) << pattern;
    }
    // "*" matches every name, the temporary one too ("." and ".." aside).
    ASSERT_TRUE(platform::find_files((dir_ / "*").string().c_str(), found));
    std::vector<std::string> files;
    for (const platform::FoundFile& each : found)
        if (!each.is_directory) files.push_back(each.name);
    EXPECT_EQ(files, std::vector<std::string>{fs::path(file.aside).filename().string()});
}

// The folder part is kept as given, with either slash as its end, and the target's own name and
// extension are dropped. The process id keeps two processes apart and the number keeps apart the
// files of one: number 3 for w_one.srw in out ends in -3.tmp~.
TEST(AsideName, LivesBesideItsTargetAndCountsUp) {
    const std::string pid = std::to_string(platform::process_id());
    EXPECT_EQ(aside_name("out\\w_one.srw", 3), "out\\~tarvik-" + pid + "-3.tmp~");
    EXPECT_EQ(aside_name("a/b/w_one.bin", 12), "a/b/~tarvik-" + pid + "-12.tmp~");
    EXPECT_EQ(aside_name("w_one.srw", 1), "~tarvik-" + pid + "-1.tmp~");
}

}  // namespace
