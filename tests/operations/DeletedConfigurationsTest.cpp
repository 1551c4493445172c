// Delete's safety copy: the save folder goes aside whole (moved on the same disk, copied and then
// removed across disks) with the record, and comes back as it was; an undo that cannot be done
// changes nothing and says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "operations/DeletedConfigurations.h"
#include "operations/FolderLocks.h"
#include "tests/operations/OperationsFixture.h"

namespace {

using namespace operations_testing;
using operations::BringBackResult;
using operations::KeepDeletedResult;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Each test puts a save folder in place, hands it to KeepDeletedConfiguration with its record,
// looks the entry up with FindDeletedConfiguration and gives that entry to BringBackDeleted, then
// compares the disk with what was there before. The entry is a value of its own, so a test can go
// on reading its fields after the service has used it up. What the calls share lies on disk under
// the working folder, which gtest makes afresh with the fixture for each test.
class DeletedConfigurationsTest : public ::testing::Test {
protected:
    TempDir work;
    std::string Wd() const { return work.str(); }
};

TEST_F(DeletedConfigurationsTest, TheSaveFolderAndTheRecordComeBackAsTheyWere) {
    WriteTree(work / "Team", 40, "saved");
    WriteFile(work / "Team" / ".hidden", "h");
    fs::create_directories(work / "Team" / "empty");
    // This overload throws when the path is missing, so the test also stops here if WriteTree made
    // no part1.
    fs::permissions(work / "Team" / "part1", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::owner_write);
    // Taken before the delete, because afterwards there is nothing left at the save path to
    // compare with.
    const TreeState before = StateOf(work / "Team");
    const CProgramElement record = Record("Team", work / "live", work / "Team", "player.cfg");

    const KeepDeletedResult kept = operations::KeepDeletedConfiguration(Wd(), record, true);
    ASSERT_TRUE(kept.ok) << kept.message;
    EXPECT_FALSE(fs::exists(work / "Team"));
    // Asked for in lower case on purpose: the lookup ignores case, while the entry gives back the
    // name as it was stored, "Team".
    const auto deleted = operations::FindDeletedConfiguration(Wd(), "team");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->name, "Team");
    EXPECT_EQ(deleted->restorePath, (work / "live").string());
    EXPECT_EQ(deleted->savePath, (work / "Team").string());
    // The record covers a single file, yet the whole folder went aside with it, the hidden file
    // and the empty folder included.
    EXPECT_EQ(deleted->isDirectory, 0);
    EXPECT_EQ(deleted->singleFileName, "player.cfg");
    EXPECT_TRUE(fs::is_directory(deleted->safetyCopy)) << deleted->safetyCopy;

    const BringBackResult back = operations::BringBackDeleted(Wd(), *deleted);
    ASSERT_TRUE(back.ok) << back.message;
    EXPECT_TRUE(back.folderBack);
    EXPECT_EQ(StateOf(work / "Team"), before);
    // A successful undo uses up both the kept folder and its entry, so the same delete cannot be
    // brought back twice.
    EXPECT_FALSE(fs::exists(deleted->safetyCopy));
    EXPECT_FALSE(operations::FindDeletedConfiguration(Wd(), "Team"));

    CProgramElement again;
    deleted->Into(again);
    EXPECT_EQ(again.GetOptionName(), "Team");
    EXPECT_EQ(again.GetRestorePath(), record.GetRestorePath());
    EXPECT_EQ(again.GetSavePath(), record.GetSavePath());
    EXPECT_EQ(again.GetIsDirectory(), 0);
    EXPECT_EQ(again.GetSingleFileName(), "player.cfg");
}

// A save folder on another disk than the working folder is copied into the safety copy and
// removed only then; it comes back the same way.
TEST_F(DeletedConfigurationsTest, ASaveFolderOnAnotherDiskIsCopiedThenRemoved) {
    std::error_code error;
    char pattern[] = "/dev/shm/brindlecast-deleted-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a writable
    // array; the path is read from it afterwards.
    if (!fs::is_directory("/dev/shm") || !::mkdtemp(pattern))
        GTEST_SKIP() << "no second file system to save on";
    const fs::path other = pattern;
    // Declared before the next skip, which returns from the test, so the folder is removed on that
    // way out too. The error_code form keeps the destructor from throwing.
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code e;
            fs::remove_all(path, e);
        }
    } cleanup{other};
    struct stat a {}, b {};
    // Equal device numbers would mean a plain move could do the job, and the copying this test is
    // about would go untested.
    if (::stat(work.path().c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same disk as the temporary folder here";

    WriteTree(other / "Team", 30, "far");
    const TreeState before = StateOf(other / "Team");
    const KeepDeletedResult kept = operations::KeepDeletedConfiguration(Wd(), Record("Team", work / "live", other / "Team"), true);
    ASSERT_TRUE(kept.ok) << kept.message;
    EXPECT_FALSE(fs::exists(other / "Team"));
    const auto deleted = operations::FindDeletedConfiguration(Wd(), "Team");
    ASSERT_TRUE(deleted);
    // The saved tree sits in "settings" inside the safety copy, not at its top. It has to be
    // compared now, before the undo takes it back.
    EXPECT_EQ(StateOf(fs::path(deleted->safetyCopy) / "settings"), before);

    const BringBackResult back = operations::BringBackDeleted(Wd(), *deleted);
    ASSERT_TRUE(back.ok) << back.message;
    EXPECT_EQ(StateOf(other / "Team"), before);
}

TEST_F(DeletedConfigurationsTest, TheNewestDeleteComesFirstAndNamesFindTheirOwn) {
    // Deleted in the order Alpha, Beta, alpha, so the list is expected in reverse: alpha, Beta,
    // Alpha.
    for (const char* name : {"Alpha", "Beta", "alpha"}) {
        WriteFile(work / name / "f.cfg", name);
        ASSERT_TRUE(operations::KeepDeletedConfiguration(Wd(), Record(name, work / "live", work / name), true).ok);
    }
    const auto list = operations::ListDeletedConfigurations(Wd());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "alpha");
    EXPECT_EQ(list[1].name, "Beta");
    EXPECT_EQ(list[2].name, "Alpha");
    EXPECT_EQ(operations::FindDeletedConfiguration(Wd(), "")->name, "alpha");
    EXPECT_EQ(operations::FindDeletedConfiguration(Wd(), "BETA")->name, "Beta");
    EXPECT_FALSE(operations::FindDeletedConfiguration(Wd(), "Gamma"));

    // "Alpha" and "alpha" are one folder on a disk that ignores case; here they are two.
    ASSERT_TRUE(operations::BringBackDeleted(Wd(), list[0]).ok);
    EXPECT_EQ(ReadFile(work / "alpha" / "f.cfg"), "alpha");
    // With the entry of "alpha" used up, "ALPHA" now matches the older "Alpha"; two of the three
    // entries remain.
    EXPECT_EQ(operations::FindDeletedConfiguration(Wd(), "ALPHA")->name, "Alpha");
    EXPECT_EQ(operations::ListDeletedConfigurations(Wd()).size(), 2u);
}

TEST_F(DeletedConfigurationsTest, AnUndoThatCannotBeDoneChangesNothing) {
    WriteFile(work / "Team" / "f.cfg", "kept");
    ASSERT_TRUE(operations::KeepDeletedConfiguration(Wd(), Record("Team", work / "live", work / "Team"), true).ok);
    const auto deleted = operations::FindDeletedConfiguration(Wd(), "Team");
    ASSERT_TRUE(deleted);

    // Something new at the save path.
    WriteFile(work / "Team", "a file now");
    BringBackResult back = operations::BringBackDeleted(Wd(), *deleted);
    EXPECT_FALSE(back.ok);
    EXPECT_NE(back.message.find("Something is at the save folder of Team again"), std::string::npos) << back.message;
    EXPECT_EQ(ReadFile(work / "Team"), "a file now");
    EXPECT_EQ(ReadFile(fs::path(deleted->safetyCopy) / "settings" / "f.cfg"), "kept");
    // Clears the first obstacle, so that the next refusal can come from the lock alone.
    fs::remove(work / "Team");

    // Another copy of the program working there.
    {
        // A second holder in the same process is refused just as another process would be. The
        // lock ends with this block, so it cannot be the reason for the last refusal below.
        const operations::FolderLocks otherCopy({(work / "Team").string()});
        ASSERT_TRUE(otherCopy.Held());
        back = operations::BringBackDeleted(Wd(), *deleted);
        EXPECT_FALSE(back.ok);
        EXPECT_FALSE(fs::exists(work / "Team"));
    }

    // The kept copy gone (removed by hand): said plainly, and the entry stays listed.
    fs::remove_all(deleted->safetyCopy);
    back = operations::BringBackDeleted(Wd(), *deleted);
    EXPECT_FALSE(back.ok);
    EXPECT_NE(back.message.find("is no longer there"), std::string::npos) << back.message;
    EXPECT_FALSE(fs::exists(work / "Team"));
}

TEST_F(DeletedConfigurationsTest, AFolderAnotherCopyIsUsingIsNotKeptAndStays) {
    WriteFile(work / "Team" / "f.cfg", "busy");
    // Held until the test ends, so the delete meets a busy folder and must neither move it nor
    // list an entry for it.
    const operations::FolderLocks otherCopy({(work / "Team").string()});
    ASSERT_TRUE(otherCopy.Held());
    const KeepDeletedResult kept = operations::KeepDeletedConfiguration(Wd(), Record("Team", work / "live", work / "Team"), true);
    EXPECT_FALSE(kept.ok);
    EXPECT_FALSE(kept.message.empty());
    EXPECT_EQ(ReadFile(work / "Team" / "f.cfg"), "busy");
    EXPECT_FALSE(operations::FindDeletedConfiguration(Wd(), "Team"));
}

} // namespace
