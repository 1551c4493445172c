// BACKUP over an existing save folder: the same merge the copy gives, the previous state kept and
// put back on request, and never a half-written save folder, even when killed at any moment.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "operations/CarryOut.h"
#include "operations/SafetyCopy.h"
#include "operations/SaveFolderSwap.h"
#include "tests/operations/OperationsFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "rules/ConfigurationRules.h"

namespace fs = std::filesystem;
using namespace operations_testing;
using testing_support::Merged;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

struct Backing {
    TempDir dir;   // the working folder
    fs::path live = dir / "live";
    fs::path save = dir / "Team";
    std::vector<std::string> messages;

    operations::Outcome Backup(const CProgramElement& record, ProgressCallback progress = {}) {
        const operations::OperationContext context{dir.str(), [this](const std::string& m) { messages.push_back(m); },
                                                   std::move(progress), "Run --undo NAME to put them back."};
        return operations::CarryOutPlan(rules::PlanBackup(record), record, context);
    }
    // Nothing of a BACKUP's own is left beside the save folder.
    std::vector<std::string> Beside() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.find("brindlecast-") != std::string::npos)
                names.push_back(name);
        }
        return names;
    }
};

} // namespace

TEST(BackupTest, BackupKeepsWhatOnlyTheSaveFolderHeldAndItsPreviousState) {
    Backing b;
    WriteFile(b.live / "a.cfg", "live a");
    WriteFile(b.live / "sub" / "b.cfg", "live b");
    WriteFile(b.save / "a.cfg", "saved a");
    WriteFile(b.save / "sub" / "old.cfg", "only saved");
    WriteFile(b.save / "gone" / "x.cfg", "only saved folder");
    const TreeState before = StateOf(b.save);
    const TreeState merged = Merged(StateOf(b.save, false), StateOf(b.live, false));
    const CProgramElement record = Record("Team", b.live, b.save);
    ASSERT_EQ(b.Backup(record), operations::Outcome::Done);
    EXPECT_EQ(StateOf(b.save, false), merged);
    EXPECT_EQ(ReadFile(b.save / "a.cfg"), "live a");
    EXPECT_EQ(ReadFile(b.save / "sub" / "b.cfg"), "live b");
    EXPECT_EQ(ReadFile(b.save / "sub" / "old.cfg"), "only saved");
    EXPECT_EQ(ReadFile(b.save / "gone" / "x.cfg"), "only saved folder");
    EXPECT_TRUE(b.Beside().empty());
    // The state before is the save folder's safety copy, and comes back on request.
    ASSERT_TRUE(operations::HasSafetyCopy(b.dir.str(), operations::SaveFolderOf(record)));
    const auto undone = operations::UndoLastBackup(b.dir.str(), record);
    ASSERT_TRUE(undone.ok) << undone.message;
    EXPECT_EQ(undone.message.rfind("The save folder \"" + b.save.string() + "\" is back as it was before the BACKUP of Team (", 0), 0u)
        << undone.message;
    EXPECT_EQ(StateOf(b.save), before);
}

TEST(BackupTest, ASavedFileIsReplacedInOneStepAndItsPreviousVersionKept) {
    Backing b;
    WriteFile(b.live / "player.cfg", "new");
    WriteFile(b.save / "player.cfg", "previous");
    WriteFile(b.save / "other.cfg", "left alone");
    const CProgramElement record = Record("Solo", b.live, b.save, "player.cfg");
    ASSERT_EQ(b.Backup(record), operations::Outcome::Done);
    EXPECT_EQ(ReadFile(b.save / "player.cfg"), "new");
    EXPECT_FALSE(fs::exists(b.save / ".player.cfg.brindlecast-new"));
    ASSERT_TRUE(operations::UndoLastBackup(b.dir.str(), record).ok);
    EXPECT_EQ(ReadFile(b.save / "player.cfg"), "previous");
    EXPECT_EQ(ReadFile(b.save / "other.cfg"), "left alone");
}

TEST(BackupTest, AFailedBackupLeavesTheSaveFolderAsItWas) {
    Backing b;
    WriteFile(b.live / "a.cfg", "live a");
    WriteFile(b.live / "b.cfg", std::string(256 * 1024, 'b'));   // more than the disk takes
    WriteFile(b.save / "a.cfg", "saved a");
    const TreeState before = StateOf(b.save);
    EXPECT_TRUE(testing_support::HoldsWithFileSizeLimit(
        [&] {
            return b.Backup(Record("Team", b.live, b.save)) == operations::Outcome::Failed &&
                   b.messages.size() == 1 &&
                   b.messages[0].find("The save folder was not changed.") != std::string::npos;
        },
        64 * 1024));
    EXPECT_EQ(StateOf(b.save), before);
    EXPECT_TRUE(b.Beside().empty());
}

TEST(BackupTest, ABackupKilledAtAnyMomentLeavesTheSaveFolderAsBeforeOrAsAfter) {
    std::mt19937 random(3);
    std::chrono::microseconds span{0};
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        Backing b;
        WriteTree(b.live, 150, "new");
        WriteTree(b.save, 100, "old");
        WriteFile(b.save / "only-saved.cfg", "kept");
        const CProgramElement record = Record("Team", b.live, b.save);
        const TreeState before = StateOf(b.save, false);
        const TreeState after = Merged(before, StateOf(b.live, false));
        if (span.count() == 0) {
            Backing twin;
            WriteTree(twin.live, 150, "new");
            WriteTree(twin.save, 100, "old");
            span = Duration([&] { twin.Backup(Record("Team", twin.live, twin.save)); });
        }
        RunAndKill([&] { b.Backup(record); }, std::chrono::microseconds(random() % (span.count() * 5 / 4 + 1)));
        const TreeState killed = StateOf(b.save, false);
        EXPECT_TRUE(killed == before || killed == after) << killed.size() << " entries";
        // The next operation on that save folder finishes or takes back what the kill left.
        operations::RecoverSaveFolder(b.dir.str(), record);
        const TreeState recovered = StateOf(b.save, false);
        EXPECT_TRUE(recovered == before || recovered == after);
        EXPECT_EQ(b.Beside(), std::vector<std::string>{});
        // And a BACKUP after it finishes the job.
        ASSERT_EQ(b.Backup(record), operations::Outcome::Done);
        EXPECT_EQ(StateOf(b.save, false), after);
    }
}

// Cancel in the progress dialog: a stopped BACKUP leaves the save folder as it was; a stopped
// RESTORE says the live settings changed in part and how to put them back, and the undo does.
TEST(BackupTest, AStoppedCopyLeavesTheSaveFolderAsItWasAndTheLiveSettingsUndoable) {
    Backing b;
    WriteTree(b.live, 40, "live");
    WriteTree(b.save, 40, "saved");
    const CProgramElement record = Record("Team", b.live, b.save);
    const TreeState saved = StateOf(b.save);
    const TreeState live = StateOf(b.live);
    ASSERT_EQ(b.Backup(record, [](const CopyProgress&) { return false; }), operations::Outcome::Failed);
    EXPECT_EQ(StateOf(b.save), saved);
    EXPECT_TRUE(b.Beside().empty());
    ASSERT_EQ(b.messages.size(), 1u);
    EXPECT_EQ(b.messages[0], "The copy was stopped before it finished.\nThe save folder was not changed.");

    // The safety copy goes through whole; the restore after it is stopped at its first file. Each
    // of its reports waits a little, so the next one is due at once and none is skipped.
    int restoreReports = 0;
    bool inRestore = false;
    b.messages.clear();
    const operations::OperationContext context{b.dir.str(), [&](const std::string& m) { b.messages.push_back(m); },
                                               [&](const CopyProgress& p) {
                                                   if (!inRestore) {
                                                       // The safety copy's last report counts every file.
                                                       inRestore = p.filesTotal > 0 && p.filesDone == p.filesTotal;
                                                       return true;
                                                   }
                                                   std::this_thread::sleep_for(std::chrono::milliseconds(60));
                                                   return ++restoreReports < 2;
                                               },
                                               "Run --undo NAME to put them back."};
    ASSERT_EQ(operations::CarryOutPlan(rules::PlanRestore(record), record, context),
              operations::Outcome::Failed);
    ASSERT_EQ(b.messages.size(), 1u);
    EXPECT_EQ(b.messages[0], "The copy was stopped before it finished.\nThe live settings were changed in part. "
                             "Run --undo Team to put them back.");
    EXPECT_NE(StateOf(b.live), live);
    ASSERT_TRUE(operations::UndoLastOverwrite(b.dir.str(), {b.live.string(), ""}, "Team").ok);
    EXPECT_EQ(StateOf(b.live), live);
}
