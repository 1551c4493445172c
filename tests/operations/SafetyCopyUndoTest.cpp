// What the safety copies promise: undo that can be retried, no copy that protects nothing, order
// by sequence, links kept as links, nothing half-made left after a kill.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "operations/CarryOut.h"
#include "operations/FolderLocks.h"
#include "operations/SafetyCopy.h"
#include "tests/operations/OperationsFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "rules/ConfigurationRules.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// ---------------------------------------------------------------------------------------------
// Undo, copies that protect nothing, links, and what killed runs leave.

namespace {

using namespace operations_testing;

// The members are initialised in the order they are declared, and each one uses those above it, so
// `dir` has to stay first. It is also destroyed last.
struct Restoring {
    TempDir dir;   // the working folder
    fs::path live = dir / "live";
    fs::path save = dir / "Team";
    CProgramElement record = Record("Team", live, save);
    operations::LiveSettings place{live.string(), ""};

    // Copies the save folder over the live one through the same plan and carry-out calls the other
    // tests use. The live folder lies below the working folder, not around it, because
    // MakeSafetyCopy refuses live settings that hold the folder of the copies.
    operations::Outcome Restore() {
        return operations::CarryOutPlan(rules::PlanRestore(record), record, {dir.str(), {}, {}});
    }
    operations::UndoResult Undo() { return operations::UndoLastOverwrite(dir.str(), place, "Team"); }
    // True when a kept copy holds `state`.
    bool Kept(const TreeState& state) {
        // Looks through all the copies, whatever their position, and compares only their
        // `settings` subfolder, as copy.ini beside it is not part of the saved state.
        for (const auto& copy : operations::ListSafetyCopies(dir.str(), place)) {
            if (StateOf(fs::path(copy.folder) / "settings") == state)
                return true;
        }
        return false;
    }
};

} // namespace

// An undo that stops halfway must not become the state the next undo returns to. The file size
// limit makes the undo fail in the middle, over and over, before one is allowed to finish.
TEST(UndoTest, AnUndoThatFailedIsFinishedByTheNextNeverUndone) {
    Restoring r;
    // The state to put back holds a file larger than the failing undo may write.
    WriteFile(r.live / "a.cfg", std::string(256 * 1024, 'o'));
    // This file is only in the live folder and c.cfg only in the save folder. After the restore
    // the undo therefore has to remove c.cfg as well as put the old a.cfg back.
    WriteFile(r.live / "sub" / "b.cfg", "original b");
    WriteFile(r.save / "a.cfg", "saved");
    WriteFile(r.save / "sub" / "c.cfg", "only saved");
    const TreeState original = StateOf(r.live);
    ASSERT_EQ(r.Restore(), operations::Outcome::Done);
    ASSERT_EQ(operations::ListSafetyCopies(r.dir.str(), r.place).size(), 1u);
    // Four failures are more than the three copies that are kept, so if each attempt left a copy
    // of its own, the original would be pushed out.
    for (int retry = 0; retry < 4; ++retry) {
        SCOPED_TRACE(retry);
        EXPECT_TRUE(testing_support::HoldsWithFileSizeLimit(
            [&] {
                // The 256 KiB a.cfg cannot be written under the 64 KiB limit. The message is
                // checked too, since it has to tell the user that repeating the undo finishes it.
                const auto failed = r.Undo();
                return !failed.ok && failed.message.find("run the undo again to finish it") != std::string::npos;
            },
            64 * 1024));
    }
    const auto undone = r.Undo();
    ASSERT_TRUE(undone.ok) << undone.message;
    EXPECT_EQ(StateOf(r.live), original);
    EXPECT_TRUE(r.Kept(original));
    // Once finished, the next undo undoes the undo, as before.
    ASSERT_TRUE(r.Undo().ok);
    // The second undo returns to what the restore had made, so the undo kept a copy of that state
    // and not of a half-finished one from the failed attempts.
    EXPECT_EQ(ReadFile(r.live / "a.cfg"), "saved");
}

TEST(UndoTest, AnUndoKilledAtAnyMomentIsFinishedByTheNext) {
    // The fixed seed repeats the same random numbers in each run; the delays still follow the
    // measured speed of the machine.
    std::mt19937 random(7);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        Restoring r;
        // The restore replaces files 0 to 119 and adds 120 to 159, so the undo has both kinds of
        // work to be interrupted in.
        WriteTree(r.live, 120, "original");
        WriteTree(r.save, 160, "saved");
        const TreeState original = StateOf(r.live);
        ASSERT_EQ(r.Restore(), operations::Outcome::Done);
        const TreeState restored = StateOf(r.live);
        // How long an undo takes here, measured on a twin.
        static std::chrono::microseconds span{0};
        // Measured once, in the first round, and on separate folders: timing the undo on `r` would
        // use up the very undo that is to be killed. The twin needs the same file counts for the
        // time to be comparable.
        if (span.count() == 0) {
            Restoring twin;
            WriteTree(twin.live, 120, "original");
            WriteTree(twin.save, 160, "saved");
            twin.Restore();
            span = Duration([&] { twin.Undo(); });
        }
        // Reaches a quarter beyond the measured time, so some kills come after the undo is done.
        // For a span of 8000 the delay lies between 0 and 10000 microseconds. The + 1 includes the
        // upper end and keeps the divisor from being zero.
        const auto delay = std::chrono::microseconds(random() % (span.count() * 5 / 4 + 1));
        RunAndKill([&] { r.Undo(); }, delay);
        const auto copies = operations::ListSafetyCopies(r.dir.str(), r.place);
        ASSERT_FALSE(copies.empty());
        // The list starts with the newest copy. If that is a finished UNDO, the child was done
        // before the kill, and another undo here would undo it and bring the restored state back.
        const bool finished = copies.front().operation == "UNDO" && copies.front().finished;
        if (!finished) {
            const auto retried = r.Undo();
            ASSERT_TRUE(retried.ok) << retried.message;
        }
        EXPECT_EQ(StateOf(r.live), original);
        // Both ends of the undo must still be available: the state it puts back and the one it
        // replaced, even if it was interrupted and retried.
        EXPECT_TRUE(r.Kept(original));
        EXPECT_TRUE(r.Kept(restored));
    }
}

TEST(SafetyCopyTest, CopiesThatProtectNothingAreNotKept) {
    Restoring r;
    WriteFile(r.live / "a.cfg", "original");
    WriteFile(r.save / "a.cfg", "saved");
    const TreeState original = StateOf(r.live);
    // Five restores: the first two protect something, the rest would copy the same state again.
    for (int n = 0; n < 5; ++n)
        ASSERT_EQ(r.Restore(), operations::Outcome::Done);
    // The first restore keeps "original" and the second keeps "saved". From the third on, the live
    // state equals the newest copy, so no further one is kept.
    EXPECT_EQ(operations::ListSafetyCopies(r.dir.str(), r.place).size(), 2u);
    EXPECT_TRUE(r.Kept(original));

    // Imports that fail before writing anything: their copies go again.
    const fs::path pipe = r.dir / "source.pipe";
    // A named pipe is a source that exists but is not a regular file, which lets the import fail
    // without having written to the live settings.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    CProgramElement solo = Record("Solo", r.live, r.dir / "Solo", "a.cfg");
    const operations::LiveSettings soloPlace{r.live.string(), "a.cfg"};
    // This copy holds "saved". The edit after it matters: the live file now differs from the
    // newest copy, so the imports cannot skip their copies as duplicates, and a final count of 1
    // shows that the copies were removed after the failures.
    ASSERT_TRUE(operations::MakeSafetyCopy(r.dir.str(), soloPlace, rules::OperationKind::Import, "Solo").ok);
    WriteFile(r.live / "a.cfg", "edited once");
    std::vector<std::string> messages;
    const operations::OperationContext context{r.dir.str(), [&](const std::string& m) { messages.push_back(m); }, {},
                                               "Run --undo NAME to put them back."};
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(operations::CarryOutPlan(rules::PlanImport(solo, pipe.string(), false), solo, context),
                  operations::Outcome::Failed);
    }
    ASSERT_EQ(messages.size(), 3u);
    const std::string unchanged = "The live settings were not changed.";
    // Guards the substr below: the sizes are unsigned, so a shorter message would make the
    // subtraction wrap around.
    ASSERT_GE(messages[0].size(), unchanged.size());
    EXPECT_NE(messages[0].find('\n'), std::string::npos);
    EXPECT_EQ(messages[0].substr(messages[0].size() - unchanged.size()), unchanged) << messages[0];
    const auto copies = operations::ListSafetyCopies(r.dir.str(), soloPlace);
    ASSERT_EQ(copies.size(), 1u);
    // The surviving copy is the one made before the imports, not one of "edited once".
    EXPECT_EQ(ReadFile(fs::path(copies[0].folder) / "settings" / "a.cfg"), "saved");
}

TEST(SafetyCopyTest, CopiesFollowTheirOrderNotTheClock) {
    Restoring r;
    WriteFile(r.live / "a.cfg", "version 1");
    ASSERT_TRUE(operations::MakeSafetyCopy(r.dir.str(), r.place, rules::OperationKind::Restore, "Team").ok);
    // A copy made while the clock was far ahead: its time, and where one named by time would sort.
    const fs::path location = operations::SafetyCopyFolder(r.dir.str(), r.place);
    const auto first = operations::ListSafetyCopies(r.dir.str(), r.place);
    ASSERT_EQ(first.size(), 1u);
    // Version 1, the oldest, now has a name and a time later than anything made below. Sorting by
    // either would put it first.
    const fs::path ahead = location / "29991231-235959-999";
    fs::rename(first[0].folder, ahead);
    WriteFile(ahead / "copy.ini", ReadFile(ahead / "copy.ini") + "Made=2999-12-31 23:59:59 UTC\r\n");
    for (int n = 2; n <= 4; ++n) {
        WriteFile(r.live / "a.cfg", "version " + std::to_string(n));
        ASSERT_TRUE(operations::MakeSafetyCopy(r.dir.str(), r.place, rules::OperationKind::Restore, "Team").ok);
    }
    const auto copies = operations::ListSafetyCopies(r.dir.str(), r.place);
    // Four copies were made and three stay. The one dropped is version 1 despite its date, and
    // indexes 0, 1 and 2 hold versions 4, 3 and 2.
    ASSERT_EQ(copies.size(), 3u);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(ReadFile(fs::path(copies[n].folder) / "settings" / "a.cfg"), "version " + std::to_string(4 - n));
    WriteFile(r.live / "a.cfg", "version 5");
    ASSERT_TRUE(r.Undo().ok);
    EXPECT_EQ(ReadFile(r.live / "a.cfg"), "version 4");
}

TEST(SafetyCopyTest, ALiveFileThatIsALinkIsKeptAndPutBackAsTheLink) {
    Restoring r;
    WriteFile(r.dir / "elsewhere" / "real.cfg", "the real file");
    fs::create_directories(r.live);
    // A relative target is resolved from the folder of the link, so this names elsewhere/real.cfg
    // below the working folder. The live folder is created first because no file has been written
    // into it.
    fs::create_symlink("../elsewhere/real.cfg", r.live / "player.cfg");
    WriteFile(r.save / "player.cfg", "saved");
    CProgramElement solo = Record("Solo", r.live, r.save, "player.cfg");
    const operations::LiveSettings place{r.live.string(), "player.cfg"};
    // Where its copies go does not depend on where the link points.
    const std::string name = fs::path(operations::SafetyCopyFolder(r.dir.str(), place)).filename().string();
    // "player_cfg-" is 11 characters and the fingerprint 16, 27 together. It is taken from the
    // folder and the link's own name. If it followed the link, the location would change once the
    // restore had put a plain file there, and the undo would look in the wrong place.
    ASSERT_GT(name.size(), 27u);
    EXPECT_EQ(name.substr(name.size() - 27), "player_cfg-" + operations::Fingerprint(
                                                                operations::FolderIdentity(r.live.string()) + "/player.cfg"));
    const operations::OperationContext context{r.dir.str(), {}, {}};
    ASSERT_EQ(operations::CarryOutPlan(rules::PlanRestore(solo), solo, context), operations::Outcome::Done);
    // The link itself is replaced. Writing through it would have changed real.cfg, which the last
    // check rules out.
    EXPECT_FALSE(fs::is_symlink(r.live / "player.cfg"));
    EXPECT_EQ(ReadFile(r.live / "player.cfg"), "saved");
    const auto undone = operations::UndoLastOverwrite(r.dir.str(), place, "Solo");
    ASSERT_TRUE(undone.ok) << undone.message;
    ASSERT_TRUE(fs::is_symlink(r.live / "player.cfg"));
    // The link text has to come back as it was written, still relative, and not as a resolved
    // path.
    EXPECT_EQ(fs::read_symlink(r.live / "player.cfg"), "../elsewhere/real.cfg");
    EXPECT_EQ(ReadFile(r.dir / "elsewhere" / "real.cfg"), "the real file");
}

TEST(SafetyCopyTest, WhatKilledCopiesLeaveIsRemovedAndAtMostThreeStay) {
    std::mt19937 random(11);
    Restoring r;
    WriteTree(r.live, 300, "v");
    int version = 0;
    auto copyAgain = [&] {
        // Each copy protects another state, so none is left out as the same as the newest.
        WriteFile(r.live / "changing.cfg", std::to_string(++version));
        operations::MakeSafetyCopy(r.dir.str(), r.place, rules::OperationKind::Restore, "Team");
    };
    // This also makes a first finished copy, so the location exists and holds at least one even if
    // the first child is killed at once.
    const auto span = Duration([&] { copyAgain(); });
    const fs::path location = operations::SafetyCopyFolder(r.dir.str(), r.place);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Up to four times the length of one copy, so that kills also fall in later copies, when
        // older ones are being dropped.
        const auto delay = std::chrono::microseconds(random() % (span.count() * 4 + 1));
        RunAndKill(
            [&] {
                for (;;)
                    copyAgain();
            },
            delay);
        // The child counted up in its own memory, so `version` is unchanged here. If the child had
        // got to 5 while this process stood at 1, the next copy could repeat a state already kept;
        // the jump avoids that.
        version += 1000;
        if (round % 2)
            operations::ListSafetyCopies(r.dir.str(), r.place);
        else
            copyAgain();
        // Reads the folder directly instead of using ListSafetyCopies, so leftovers that the list
        // might pass over are noticed. Besides sequence.ini, only folders named with digits alone
        // and holding a copy.ini may remain, whether a listing or a new copy came after the kill.
        int copies = 0;
        for (const auto& entry : fs::directory_iterator(location)) {
            const std::string name = entry.path().filename().string();
            if (name == "sequence.ini")
                continue;
            EXPECT_TRUE(entry.is_directory() && name.find_first_not_of("0123456789") == std::string::npos) << name;
            EXPECT_TRUE(fs::exists(entry.path() / "copy.ini")) << name;
            ++copies;
        }
        EXPECT_LE(copies, 3);
        EXPECT_GE(copies, 1);
    }
}
