// Shared configurations on the command line, without a sync engine: two machines (each its own
// working folder and home) use one shared folder, as a sync engine would keep it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sharing/Catalogue.h"
#include "sharing/SharedFolder.h"
#include "tests/cli/ShareMachine.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using share_testing::Machine;
using share_testing::Result;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

class ShareCommandTest : public ::testing::Test {
protected:
    TempDir shared;
    Machine a{"A"}, b{"B"};

    void ShareBoth() {
        ASSERT_EQ(a.Run({"--share", shared.str(), "--machine", "A"}).status, 0);
        ASSERT_EQ(b.Run({"--share", shared.str(), "--machine", "B"}).status, 0);
    }
    std::string Catalogue() const { return ReadFile(shared / sharing::kCatalogueFileName); }
};

TEST_F(ShareCommandTest, AKnownFolderIsFoundInEachHome) {
    ShareBoth();
    WriteFile(a.home() / ".config/game/settings.cfg", "a");
    fs::create_directories(b.home() / ".config/game");
    const Result made = a.Run({"--create", "Casual", (a.home() / ".config/game").string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(Catalogue().find("source=home .config/game"), std::string::npos) << Catalogue();
    EXPECT_EQ(a.List(), (std::vector<std::string>{"Casual\tfolder\t" + (a.home() / ".config/game").string() + "\t" +
                                                  (shared / "Casual").string() + "\tshared\tdevice group A"}));
    EXPECT_EQ(b.List(), (std::vector<std::string>{"Casual\tfolder\t" + (b.home() / ".config/game").string() + "\t" +
                                                  (shared / "Casual").string() + "\tshared\tdevice group B"}));
    // B restores what A backed up, into B's own home.
    ASSERT_EQ(a.Run({"--backup", "Casual"}).status, 0);
    const Result restored = b.Run({"--restore", "Casual"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(ReadFile(b.home() / ".config/game/settings.cfg"), "a");
    // Shared configurations never go into either machine's Brindlecast.ini.
    EXPECT_FALSE(fs::exists(a.work() / "Brindlecast.ini"));
    EXPECT_FALSE(fs::exists(b.work() / "Brindlecast.ini"));
}

TEST_F(ShareCommandTest, APathOfOneMachineNeedsASourceOnTheOther) {
    ShareBoth();
    TempDir elsewhere;   // outside both homes
    WriteFile(elsewhere / "cfg/x.ini", "from A");
    ASSERT_EQ(a.Run({"--create", "Notes", (elsewhere / "cfg/x.ini").string()}).status, 0);
    EXPECT_NE(Catalogue().find("source=machine"), std::string::npos);
    EXPECT_EQ(a.List().at(0), "Notes\tfile\t" + (elsewhere / "cfg/x.ini").string() + "\t" +
                                  (shared / "Notes").string() + "\tshared\tdevice group A");
    EXPECT_EQ(b.List().at(0), "Notes\tfile\t\t" + (shared / "Notes").string() +
                                  "\tshared, needs a source here\tdevice group B");
    ASSERT_EQ(a.Run({"--backup", "Notes"}).status, 0);
    const Result refused = b.Run({"--restore", "Notes"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("run --source Notes PATH"), std::string::npos) << refused.err;

    TempDir mine;
    WriteFile(mine / "x.ini", "B's own");
    const Result set = b.Run({"--source", "Notes", (mine / "x.ini").string()});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(b.List().at(0), "Notes\tfile\t" + (mine / "x.ini").string() + "\t" + (shared / "Notes").string() +
                                  "\tshared\tdevice group B");
    ASSERT_EQ(b.Run({"--restore", "Notes"}).status, 0);
    EXPECT_EQ(ReadFile(mine / "x.ini"), "from A");
    // A's own source is A's alone.
    EXPECT_EQ(a.List().at(0).find((mine / "x.ini").string()), std::string::npos);
}

TEST_F(ShareCommandTest, RenameAndDeleteReachTheOtherMachine) {
    ShareBoth();
    WriteFile(a.home() / "game/a.cfg", "1");
    fs::create_directories(b.home() / "game");
    ASSERT_EQ(a.Run({"--create", "Comp", (a.home() / "game").string()}).status, 0);
    ASSERT_EQ(a.Run({"--backup", "Comp"}).status, 0);
    const Result renamed = a.Run({"--rename", "Comp", "Ranked"});
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_TRUE(fs::exists(shared / "Ranked/a.cfg"));
    EXPECT_FALSE(fs::exists(shared / "Comp"));
    ASSERT_EQ(b.List().size(), 1u);
    EXPECT_EQ(b.List().at(0).rfind("Ranked\t", 0), 0u);
    EXPECT_EQ(b.Run({"--backup", "Comp"}).status, 1);

    // A name in use on either side is refused.
    ASSERT_EQ(b.Run({"--create", "Other", (b.home() / "game").string()}).status, 0);
    EXPECT_EQ(a.Run({"--rename", "Ranked", "other"}).status, 1);

    const Result deleted = b.Run({"--delete", "Ranked"});
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_NE(Catalogue().find("deleted=1"), std::string::npos);
    ASSERT_EQ(a.List().size(), 1u);
    EXPECT_EQ(a.List().at(0).rfind("Other\t", 0), 0u);
    // Its saved settings stay.
    EXPECT_EQ(ReadFile(shared / "Ranked/a.cfg"), "1");
}

// The undo of the last BACKUP and of the last RESTORE reach, under the new name, the copies made
// under the old one.
TEST_F(ShareCommandTest, UndoFollowsARename) {
    ShareBoth();
    WriteFile(a.home() / "game/a.cfg", "1");
    ASSERT_EQ(a.Run({"--create", "Comp", (a.home() / "game").string()}).status, 0);
    ASSERT_EQ(a.Run({"--backup", "Comp"}).status, 0);
    WriteFile(a.home() / "game/a.cfg", "2");
    ASSERT_EQ(a.Run({"--backup", "Comp"}).status, 0);
    WriteFile(a.home() / "game/a.cfg", "3");
    ASSERT_EQ(a.Run({"--restore", "Comp"}).status, 0);
    ASSERT_EQ(ReadFile(a.home() / "game/a.cfg"), "2");
    const Result renamed = a.Run({"--rename", "Comp", "Ranked"});
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    const Result undoneBackup = a.Run({"--undo-backup", "Ranked"});
    ASSERT_EQ(undoneBackup.status, 0) << undoneBackup.err;
    EXPECT_EQ(ReadFile(shared / "Ranked/a.cfg"), "1");
    const Result undone = a.Run({"--undo", "Ranked"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(ReadFile(a.home() / "game/a.cfg"), "3");
}

TEST_F(ShareCommandTest, SourceRenameAndDeleteNameTheSharedConfigurationExactly) {
    ShareBoth();
    fs::create_directories(a.home() / "game");
    ASSERT_EQ(a.Run({"--create", "Comp", (a.home() / "game").string()}).status, 0);
    const std::string before = Catalogue();
    for (const char* name : {"comp", "Missing"}) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--source", name, a.home().string()}, {"--rename", name, "Other"},
              {"--delete", name}}) {
            SCOPED_TRACE(arguments.front() + " " + name);
            const Result refused = a.Run(arguments);
            EXPECT_EQ(refused.status, 1);
            EXPECT_EQ(refused.err, "There is no shared configuration called \"" + std::string(name) + "\".\n");
        }
    }
    EXPECT_EQ(Catalogue(), before);
}

TEST_F(ShareCommandTest, TwoVersionsOfASavedFileAreNamedAndNeitherIsRestored) {
    ShareBoth();
    WriteFile(a.home() / "game/a.cfg", "live");
    ASSERT_EQ(a.Run({"--create", "Comp", (a.home() / "game").string()}).status, 0);
    ASSERT_EQ(a.Run({"--backup", "Comp"}).status, 0);
    WriteFile(shared / "Comp/a.cfg", "from A");
    WriteFile(shared / "Comp/a.sync-conflict-20261215-132001-BBBBBBB.cfg", "from B");
    const Result diff = a.Run({"--diff", "Comp"});
    EXPECT_EQ(diff.status, 3);
    EXPECT_EQ(diff.err.rfind("a.cfg has two versions, from ", 0), 0u) << diff.err;
    for (const char* operation : {"--restore", "--backup"}) {
        const Result refused = a.Run({operation, "Comp"});
        EXPECT_EQ(refused.status, 1) << operation;
        EXPECT_NE(refused.err.find("a.cfg has two versions"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(ReadFile(a.home() / "game/a.cfg"), "live");
    EXPECT_EQ(ReadFile(shared / "Comp/a.cfg"), "from A");
    EXPECT_EQ(ReadFile(shared / "Comp/a.sync-conflict-20261215-132001-BBBBBBB.cfg"), "from B");

    // Once the user has chosen, RESTORE goes ahead; a folder configuration waits for the engine's
    // temporary files, which the copy would carry along.
    fs::remove(shared / "Comp/a.sync-conflict-20261215-132001-BBBBBBB.cfg");
    WriteFile(shared / "Comp/.syncthing.b.cfg.tmp", "half");
    EXPECT_EQ(a.Run({"--restore", "Comp"}).status, 1);
    EXPECT_EQ(ReadFile(a.home() / "game/a.cfg"), "live");
    fs::remove(shared / "Comp/.syncthing.b.cfg.tmp");
    ASSERT_EQ(a.Run({"--restore", "Comp"}).status, 0);
    EXPECT_EQ(ReadFile(a.home() / "game/a.cfg"), "from A");
}

TEST_F(ShareCommandTest, ACatalogueConflictCopyIsMergedBeforeTheCommand) {
    ShareBoth();
    fs::create_directories(a.home() / "g1");
    fs::create_directories(b.home() / "g2");
    ASSERT_EQ(a.Run({"--create", "One", (a.home() / "g1").string()}).status, 0);
    const std::string before = Catalogue();
    ASSERT_EQ(b.Run({"--create", "Two", (b.home() / "g2").string()}).status, 0);
    // As if the engine had kept B's write beside A's older one.
    const fs::path copy = shared / "Brindlecast.sync-conflict-20261215-132001-BBBBBBB.catalogue";
    fs::rename(shared / sharing::kCatalogueFileName, copy);
    WriteFile(shared / sharing::kCatalogueFileName, before);
    const auto lines = a.List();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("One\t", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Two\t", 0), 0u);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_NE(Catalogue().find("name=Two"), std::string::npos);
}

// Machines are told apart by an id of their own, not by their names: two Steam Decks both called
// steamdeck (shared before names were checked) keep a rename on one against a deletion on the
// other, and a third machine may not take a name another one has.
TEST_F(ShareCommandTest, TwoMachinesWithOneNameAreToldApart) {
    ASSERT_EQ(a.Run({"--share", shared.str(), "--machine", "steamdeck"}).status, 0);
    const Result taken = b.Run({"--share", shared.str(), "--machine", "steamdeck"});
    EXPECT_NE(taken.status, 0);
    EXPECT_NE(taken.err.find("called \"steamdeck\" already"), std::string::npos) << taken.err;
    EXPECT_FALSE(fs::exists(b.work() / sharing::kShareSettingsFileName));
    // Sharing again under its own name is fine.
    const Result again = a.Run({"--share", shared.str(), "--machine", "steamdeck"});
    EXPECT_EQ(again.status, 0) << again.err;

    // B as it was set up before: the same name in its own sharing file.
    WriteFile(b.work() / sharing::kShareSettingsFileName, "folder=" + shared.str() + "\r\nmachine=steamdeck\r\n");
    fs::create_directories(a.home() / "g");
    ASSERT_EQ(a.Run({"--create", "Comp", (a.home() / "g").string()}).status, 0);
    const std::string made = Catalogue();
    ASSERT_EQ(a.Run({"--rename", "Comp", "Ranked"}).status, 0);
    const std::string renamed = Catalogue();
    // B has not seen the rename yet when it deletes, a moment later.
    WriteFile(shared / sharing::kCatalogueFileName, made);
    const Result deleted = b.Run({"--delete", "Comp"});
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    std::string deletion = Catalogue();
    for (std::size_t at = deletion.find("changed-at="); at != std::string::npos; at = deletion.find("changed-at=", at + 1))
        deletion.replace(at + 11, 20, "2099-01-01T00:00:00Z");
    WriteFile(shared / sharing::kCatalogueFileName, renamed);
    WriteFile(shared / "Brindlecast.sync-conflict-20990101-000000-BBBBBBB.catalogue", deletion);
    // The deletion did not see the rename: the renamed configuration stays.
    const auto lines = a.List();
    ASSERT_EQ(lines.size(), 1u) << Catalogue();
    EXPECT_EQ(lines[0].rfind("Ranked\t", 0), 0u) << lines[0];
}

// Two BACKUPs of one configuration at once, and an engine that keeps no conflict copy (a user
// may set Syncthing's maxConflicts to 0): the machine whose BACKUP was lost learns it from the
// catalogue, with where each version is, before its next RESTORE overwrites its own.
TEST_F(ShareCommandTest, TwoBackupsAtOnceAreNoticedThroughTheCatalogue) {
    ShareBoth();
    WriteFile(a.home() / "game/a.cfg", "first");
    fs::create_directories(b.home() / "game");
    ASSERT_EQ(a.Run({"--create", "Comp", (a.home() / "game").string()}).status, 0);
    ASSERT_EQ(a.Run({"--backup", "Comp"}).status, 0);
    ASSERT_EQ(b.Run({"--restore", "Comp"}).status, 0);
    const std::string agreed = Catalogue();
    // Both change their settings and back up at once; the engine keeps B's files and B's
    // catalogue, with no conflict copy of either.
    WriteFile(a.home() / "game/a.cfg", "A's change");
    WriteFile(b.home() / "game/a.cfg", "B's change");
    ASSERT_EQ(a.Run({"--backup", "Comp"}).status, 0);
    WriteFile(shared / sharing::kCatalogueFileName, agreed);
    ASSERT_EQ(b.Run({"--backup", "Comp"}).status, 0);
    ASSERT_EQ(ReadFile(shared / "Comp/a.cfg"), "B's change");

    const Result restored = a.Run({"--restore", "Comp"});
    EXPECT_NE(restored.status, 0);
    EXPECT_NE(restored.err.find("crossed"), std::string::npos) << restored.err;
    EXPECT_NE(restored.err.find((shared / "Comp").string()), std::string::npos) << restored.err;
    EXPECT_NE(restored.err.find((a.home() / "game").string()), std::string::npos) << restored.err;
    EXPECT_NE(restored.err.find("B's version"), std::string::npos) << restored.err;
    EXPECT_EQ(ReadFile(a.home() / "game/a.cfg"), "A's change");
    // Said once: the same command again goes on with B's version.
    const Result again = a.Run({"--restore", "Comp"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFile(a.home() / "game/a.cfg"), "B's change");
    // B, whose BACKUP the engine kept, has nothing to be told.
    const Result onB = b.Run({"--restore", "Comp"});
    EXPECT_EQ(onB.status, 0) << onB.err;
}

// A catalogue with a fault is refused naming the line, and left exactly as it is.
TEST_F(ShareCommandTest, ACatalogueWithAFaultIsNamedAndNeverWrittenBack) {
    ShareBoth();
    fs::create_directories(a.home() / "g1");
    fs::create_directories(a.home() / "g2");
    ASSERT_EQ(a.Run({"--create", "Alpha", (a.home() / "g1").string()}).status, 0);
    ASSERT_EQ(a.Run({"--create", "Beta", (a.home() / "g2").string()}).status, 0);
    const std::string good = Catalogue();
    const std::size_t second = good.find("\n[", good.find("\n[") + 1);
    ASSERT_NE(second, std::string::npos);
    const std::size_t secondEnd = good.find(']', second);
    const std::string firstId = good.substr(good.find("\n[") + 2, good.find(']') - good.find("\n[") - 2);
    struct Case {
        const char* what;
        std::string text;
        const char* named;
    } const cases[] = {
        {"the second entry with the first one's id",
         good.substr(0, second + 2) + firstId + good.substr(secondEnd), "a second time"},
        {"cut inside the last save folder", good.substr(0, good.find("save=Beta") + 8), "cut short"},
    };
    for (const Case& c : cases) {
        WriteFile(shared / sharing::kCatalogueFileName, c.text);
        const Result listed = b.Run({"--list"});
        EXPECT_NE(listed.status, 0) << c.what;
        EXPECT_NE(listed.err.find("line "), std::string::npos) << c.what << ": " << listed.err;
        EXPECT_NE(listed.err.find(c.named), std::string::npos) << c.what << ": " << listed.err;
        EXPECT_EQ(Catalogue(), c.text) << c.what;
        const Result backup = b.Run({"--backup", "Alpha"});
        EXPECT_NE(backup.status, 0) << c.what;
        EXPECT_EQ(Catalogue(), c.text) << c.what;
        EXPECT_FALSE(fs::exists(shared / "Bet")) << c.what;
    }
}

TEST_F(ShareCommandTest, WithoutASharedFolderCreateAddsToTheConfigurationFile) {
    WriteFile(a.home() / "game/a.cfg", "1");
    const Result made = a.Run({"--create", "Solo", (a.home() / "game").string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(a.List(), (std::vector<std::string>{"Solo\tfolder\t" + (a.home() / "game").string() + "\t" +
                                                  (a.work() / "Solo").string()}));
    EXPECT_FALSE(fs::exists(a.work() / "Brindlecast.share"));
    EXPECT_EQ(a.Run({"--create", "solo", (a.home() / "game").string()}).status, 1);   // in use
    EXPECT_EQ(a.Run({"--create", "Brindlecast", (a.home() / "game").string()}).status, 1);   // the program's own
    EXPECT_EQ(a.Run({"--create", "X", "--program", "No Such Game"}).status, 1);
    EXPECT_EQ(a.Run({"--create", "X", "--program", "TeamSpeak"}).status, 1);   // not installed here
    EXPECT_EQ(a.Run({"--source", "Solo", (a.home() / "game").string()}).status, 1);   // nothing shared
}

TEST_F(ShareCommandTest, AConfigurationOfThisMachineIsSharedUnderItsNameWithItsSavedSettings) {
    // Made and backed up before any folder was shared: this machine's own.
    WriteFile(a.home() / "game/a.cfg", "1");
    WriteFile(a.home() / "game/sub/b.cfg", "2");
    ASSERT_EQ(a.Run({"--create", "Solo", (a.home() / "game").string()}).status, 0);
    ASSERT_EQ(a.Run({"--backup", "Solo"}).status, 0);
    const Result refused = a.Run({"--share-configuration", "Solo"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "This working folder shares no folder yet: run --share FOLDER first.\n");
    const Result share = a.Run({"--share", shared.str(), "--machine", "A"});
    ASSERT_EQ(share.status, 0) << share.err;
    EXPECT_NE(share.out.find("To share one, run --share-configuration NAME."), std::string::npos) << share.out;
    ASSERT_EQ(b.Run({"--share", shared.str(), "--machine", "B"}).status, 0);

    const Result shared1 = a.Run({"--share-configuration", "Solo"});
    ASSERT_EQ(shared1.status, 0) << shared1.err;
    EXPECT_EQ(shared1.out, "Shared Solo through " + shared.str() + ": its saved settings are in " +
                               (shared / "Solo").string() + ".\nIts source is home / game, found on each machine.\n");
    EXPECT_EQ(a.List(), (std::vector<std::string>{"Solo\tfolder\t" + (a.home() / "game").string() + "\t" +
                                                  (shared / "Solo").string() + "\tshared\tdevice group A"}));
    EXPECT_EQ(ReadFile(shared / "Solo/a.cfg"), "1");
    EXPECT_EQ(ReadFile(shared / "Solo/sub/b.cfg"), "2");
    EXPECT_FALSE(fs::exists(a.work() / "Solo"));
    EXPECT_EQ(ReadFile(a.work() / "Brindlecast.ini").find("Solo"), std::string::npos);
    // The other machine restores what this one had saved, into its own home.
    fs::create_directories(b.home() / "game");
    ASSERT_EQ(b.Run({"--restore", "Solo"}).status, 0);
    EXPECT_EQ(ReadFile(b.home() / "game/sub/b.cfg"), "2");
    // Shared already: there is no own configuration of that name any more.
    const Result again = a.Run({"--share-configuration", "Solo"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "This machine has no configuration of its own called \"Solo\".\n");
}

TEST_F(ShareCommandTest, Usage) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--create", "X"}, {"--program", "TeamSpeak"}, {"--machine", "A", "--list"},
          {"--create", "X", "/tmp", "--program", "TeamSpeak"}, {"--share"}, {"--source", "X"},
          {"--share-configuration"}, {"--share-configuration", "X", "--list"}}) {
        EXPECT_EQ(a.Run(arguments).status, 2) << arguments.front();
    }
    // The shared folder is never the working folder or inside it.
    EXPECT_EQ(a.Run({"--share", a.work().string()}).status, 1);
    EXPECT_EQ(a.Run({"--share", (a.work() / "missing").string()}).status, 1);
    EXPECT_FALSE(fs::exists(a.work() / "Brindlecast.share"));
}

} // namespace
