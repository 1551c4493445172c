// Shared configurations changed on two machines at about the same time, on the command line: two
// machines (each its own working folder and home) over one shared folder, with the states a sync
// engine leaves on the way (files of a BACKUP not all here yet, its temporary file, conflict
// copies) made by hand. The same with real Syncthing is tests/sharing/syncthing_crossing_test.sh.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sharing/Catalogue.h"
#include "sharing/SharedFolder.h"
#include "tests/cli/ShareMachine.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using share_testing::Machine;
using share_testing::Result;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

class SharedCrossingTest : public ::testing::Test {
protected:
    TempDir shared;
    Machine a{"A"}, b{"B"};

    void ShareBoth() {
        ASSERT_EQ(a.Run({"--share", shared.str(), "--machine", "Desk"}).status, 0);
        ASSERT_EQ(b.Run({"--share", shared.str(), "--machine", "Deck"}).status, 0);
    }
};

std::string FileName(int i) {
    return "file" + std::to_string(i) + ".cfg";
}

TEST_F(SharedCrossingTest, ARestoreNeverCopiesABackupThatIsStillArriving) {
    ShareBoth();
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i)
        WriteFile(a.home() / "game" / FileName(i), "first " + std::to_string(i));
    fs::create_directories(b.home() / "game");
    ASSERT_EQ(a.Run({"--create", "Main", (a.home() / "game").string()}).status, 0);
    ASSERT_EQ(a.Run({"--backup", "Main"}).status, 0);
    ASSERT_EQ(b.Run({"--restore", "Main"}).status, 0);
    // The desk backs up new settings; the deck has only some of the new files yet.
    for (int i = 0; i < kFiles; ++i)
        WriteFile(a.home() / "game" / FileName(i), "second " + std::to_string(i));
    ASSERT_EQ(a.Run({"--backup", "Main"}).status, 0);
    for (int i = 0; i < kFiles; i += 3)
        WriteFile(shared / "Main" / FileName(i), "first " + std::to_string(i));

    const auto start = std::chrono::steady_clock::now();
    const Result refused = b.Run({"--restore", "Main"});
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("The BACKUP from Desk at "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(" is still arriving (26 of its 40 files are here, 14 still as they were before it)"),
              std::string::npos)
        << refused.err;
    // It waited a bounded time for the rest.
    EXPECT_GE(waited, std::chrono::seconds(5));
    EXPECT_LT(waited, std::chrono::seconds(60));
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(ReadFile(b.home() / "game" / FileName(i)), "first " + std::to_string(i)) << i;
    const Result diff = b.Run({"--diff", "Main"});
    EXPECT_EQ(diff.status, 3);
    EXPECT_NE(diff.err.find("is still arriving"), std::string::npos) << diff.err;

    // Once everything has come, the RESTORE goes ahead, whole.
    for (int i = 0; i < kFiles; i += 3)
        WriteFile(shared / "Main" / FileName(i), "second " + std::to_string(i));
    const Result restored = b.Run({"--restore", "Main"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(ReadFile(b.home() / "game" / FileName(i)), "second " + std::to_string(i)) << i;
}

TEST_F(SharedCrossingTest, AOneFileConfigurationWaitsForItsFileToo) {
    ShareBoth();
    const std::string first(1 << 20, 'a'), second(1 << 20, 'b');
    WriteFile(a.home() / "world/world.dat", first);
    WriteFile(b.home() / "world/world.dat", "deck's own");
    ASSERT_EQ(a.Run({"--create", "World", (a.home() / "world/world.dat").string()}).status, 0);
    ASSERT_EQ(a.Run({"--backup", "World"}).status, 0);
    ASSERT_EQ(b.Run({"--restore", "World"}).status, 0);
    WriteFile(a.home() / "world/world.dat", second);
    ASSERT_EQ(a.Run({"--backup", "World"}).status, 0);
    // On the deck the new file is still the engine's temporary beside the old one.
    const std::string save = (shared / "World").string();
    WriteFile(shared / "World/world.dat", first);
    WriteFile(shared / "World/.syncthing.world.dat.tmp", second.substr(0, 1000));

    const Result diff = b.Run({"--diff", "World"});
    EXPECT_EQ(diff.status, 3);
    EXPECT_NE(diff.err.find("The BACKUP from Desk at "), std::string::npos) << diff.err;
    EXPECT_NE(diff.err.find("is still arriving"), std::string::npos) << diff.err;
    EXPECT_EQ(diff.out.find("unchanged"), std::string::npos) << diff.out;
    const Result refused = b.Run({"--restore", "World"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("is still arriving"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(b.home() / "world/world.dat"), first);

    fs::remove(shared / "World/.syncthing.world.dat.tmp");
    WriteFile(shared / "World/world.dat", second);
    ASSERT_EQ(b.Run({"--restore", "World"}).status, 0);
    EXPECT_EQ(ReadFile(b.home() / "world/world.dat"), second);
}

TEST_F(SharedCrossingTest, ACatalogueFaultNeverStopsThisMachinesOwnConfigurationsOrTheGame) {
    // "Local" is this machine's own, made before anything was shared.
    WriteFile(b.home() / "local/keys.cfg", "saved keys");
    ASSERT_EQ(b.Run({"--create", "Local", (b.home() / "local").string()}).status, 0);
    ASSERT_EQ(b.Run({"--backup", "Local"}).status, 0);
    WriteFile(b.home() / "local/keys.cfg", "changed since");
    ShareBoth();
    fs::create_directories(b.home() / "game");
    ASSERT_EQ(b.Run({"--create", "Comp", (b.home() / "game").string()}).status, 0);
    // A catalogue edited by hand reached this machine.
    const fs::path catalogue = shared / sharing::kCatalogueFileName;
    WriteFile(catalogue, ReadFile(catalogue) + "this is not a key\n");
    const std::string broken = ReadFile(catalogue);

    const Result restored = b.Run({"--restore", "Local"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(ReadFile(b.home() / "local/keys.cfg"), "saved keys");
    EXPECT_NE(restored.err.find("cannot be read"), std::string::npos) << restored.err;

    const Result listed = b.Run({"--list"});
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.out.rfind("Local\tfolder\t", 0), 0u) << listed.out;

    // The launch wrapper starts the game whatever the RESTORE of a shared one could not do.
    const fs::path ran = b.home() / "ran.txt";
    const Result game = b.Run({"--restore", "Comp", "--", "/bin/sh", "-c", "echo ran > '" + ran.string() + "'; exit 4"});
    EXPECT_EQ(game.status, 4) << game.err;
    EXPECT_EQ(ReadFile(ran), "ran\n");
    EXPECT_NE(game.err.find("Comp was not restored; \"/bin/sh\" starts with the live settings as they are."),
              std::string::npos)
        << game.err;
    // A wrong name is still not a catalogue fault's business: without the fault it stops the game.
    EXPECT_EQ(ReadFile(catalogue), broken);
}

TEST_F(SharedCrossingTest, ABackupOfASharedConfigurationRefusesNamesAnotherSystemCannotHold) {
    ShareBoth();
    const fs::path live = a.home() / "game";
    WriteFile(live / "ok.cfg", "ok");
    WriteFile(live / "aux.cfg", "1");
    WriteFile(live / "binds/bind:1.cfg", "2");
    WriteFile(live / "trail.", "3");
    WriteFile(live / "Video.cfg", "4");
    WriteFile(live / "video.cfg", "5");
    ASSERT_EQ(a.Run({"--create", "Main", live.string()}).status, 0);
    const Result refused = a.Run({"--backup", "Main"});
    EXPECT_EQ(refused.status, 1);
    for (const char* expected : {
             "aux.cfg is a device name on Windows, so a machine sharing this configuration cannot hold it.",
             "binds/bind:1.cfg has the character :, which Windows does not allow in a name",
             "trail. ends with a dot",
             "Video.cfg and video.cfg differ only in case",
             "BACKUP of Main was not done; the save folder was left as it is.",
         })
        EXPECT_NE(refused.err.find(expected), std::string::npos) << expected << "\n" << refused.err;
    EXPECT_FALSE(fs::exists(shared / "Main"));
    // Named so every system holds them, the same files go.
    fs::rename(live / "aux.cfg", live / "aux_.cfg");
    fs::rename(live / "binds/bind:1.cfg", live / "binds/bind_1.cfg");
    fs::rename(live / "trail.", live / "trail");
    fs::rename(live / "Video.cfg", live / "video2.cfg");
    const Result done = a.Run({"--backup", "Main"});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(ReadFile(shared / "Main/binds/bind_1.cfg"), "2");

    // A machine name with a character Windows refuses is made safe.
    Machine c{"C"};
    const Result named = c.Run({"--share", shared.str(), "--machine", "Deck: OLED?"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_NE(named.out.find("this machine \"Deck OLED\""), std::string::npos) << named.out;
    EXPECT_TRUE(fs::exists(shared / sharing::kBackupStampsFolderName / "Deck OLED.txt"));
}

TEST_F(SharedCrossingTest, TheConflictMessageSaysWhichMachinesVersionEachFileHolds) {
    ShareBoth();
    WriteFile(a.home() / "game/video.cfg", "desk's video");
    WriteFile(b.home() / "game/video.cfg", "deck's video");
    ASSERT_EQ(a.Run({"--create", "Main", (a.home() / "game").string()}).status, 0);
    ASSERT_EQ(a.Run({"--backup", "Main"}).status, 0);
    ASSERT_EQ(b.Run({"--backup", "Main"}).status, 0);
    const fs::path copy = shared / "Main/video.sync-conflict-20261217-200000-AAAAAAA.cfg";
    struct Case {
        const char* kept;
        const char* copied;
        const char* keptBy;
        const char* copiedBy;
    };
    const Case cases[] = {
        {"deck's video", "desk's video", "Deck", "Desk"},
        {"desk's video", "deck's video", "Desk", "Deck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keptBy);
        WriteFile(shared / "Main/video.cfg", c.kept);
        WriteFile(copy, c.copied);
        const Result diff = a.Run({"--diff", "Main"});
        EXPECT_EQ(diff.status, 3);
        EXPECT_EQ(diff.err.rfind(std::string("video.cfg has two versions, from ") + c.keptBy + " at ", 0), 0u)
            << diff.err;
        EXPECT_NE(diff.err.find(std::string(": video.cfg holds ") + c.keptBy + "'s version and " +
                                copy.filename().string() + " holds " + c.copiedBy + "'s; both are kept in "),
                  std::string::npos)
            << diff.err;
    }
}

// The record a catalogue names that never comes (deleted, or its machine gone before it was
// sent) does not hold a RESTORE back for ever; one that is there but cut short still does.
TEST_F(SharedCrossingTest, ARestoreGoesAheadAfterTheWaitOnlyWhenTheRecordIsNotThereAtAll) {
    struct Case {
        const char* what;
        bool cutShort;   // else removed
        bool restored;
    };
    const Case cases[] = {
        {"the record removed", false, true},
        {"the record cut short", true, false},
    };
    ShareBoth();
    WriteFile(a.home() / "game/keys.cfg", "desk keys");
    ASSERT_EQ(a.Run({"--create", "Main", (a.home() / "game").string()}).status, 0);
    fs::create_directories(b.home() / "game");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(a.Run({"--backup", "Main"}).status, 0);
        std::vector<fs::path> records;
        for (const auto& item : fs::directory_iterator(shared / "Brindlecast.machines/Desk.saves"))
            records.push_back(item.path());
        for (const fs::path& record : records) {
            if (c.cutShort)
                WriteFile(record, ReadFile(record).substr(0, 40));
            else
                fs::remove(record);
        }
        WriteFile(b.home() / "game/keys.cfg", "deck keys");
        const Result result = b.Run({"--restore", "Main"});
        if (c.restored) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_NE(result.err.find("The BACKUP record from Desk at "), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(" was not found, so the save folder " + (shared / "Main").string() +
                                      " is used as it is."),
                      std::string::npos)
                << result.err;
            EXPECT_EQ(ReadFile(b.home() / "game/keys.cfg"), "desk keys");
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find("is still arriving (the record of its files has not come yet)"), std::string::npos)
                << result.err;
            EXPECT_EQ(ReadFile(b.home() / "game/keys.cfg"), "deck keys");
        }
    }
}

TEST_F(SharedCrossingTest, ANewConfigurationNeverStartsWithADeletedOnesFiles) {
    ShareBoth();
    WriteFile(a.home() / "quake/keys.cfg", "quake keys");
    WriteFile(a.home() / "quake/video.cfg", "quake video");
    ASSERT_EQ(a.Run({"--create", "Main", (a.home() / "quake").string()}).status, 0);
    ASSERT_EQ(a.Run({"--backup", "Main"}).status, 0);
    ASSERT_EQ(a.Run({"--delete", "Main"}).status, 0);
    ASSERT_TRUE(fs::exists(shared / "Main/keys.cfg"));   // a deletion keeps the saved settings

    WriteFile(b.home() / "doom/doom.cfg", "doom");
    const Result refused = b.Run({"--create", "Main", (b.home() / "doom").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("The folder " + (shared / "Main").string() + " is there already"), std::string::npos)
        << refused.err;
    EXPECT_TRUE(b.List().empty());
    EXPECT_NE(b.Run({"--restore", "Main"}).status, 0);
    EXPECT_FALSE(fs::exists(b.home() / "doom/keys.cfg"));
    // Under a name of its own it starts empty, and its BACKUP goes into its own folder.
    ASSERT_EQ(b.Run({"--create", "Doom", (b.home() / "doom").string()}).status, 0);
    EXPECT_NE(b.Run({"--restore", "Doom"}).status, 0);
    EXPECT_FALSE(fs::exists(b.home() / "doom/keys.cfg"));
    ASSERT_EQ(b.Run({"--backup", "Doom"}).status, 0);
    EXPECT_EQ(ReadFile(shared / "Doom/doom.cfg"), "doom");
    EXPECT_EQ(ReadFile(shared / "Main/keys.cfg"), "quake keys");
}

// Two machines apart, each with its own copy of the shared folder, as a sync engine leaves them
// once they meet: a file only one has is copied over; of a file both changed, one version keeps
// the name and the other becomes the engine's conflict copy beside it.
void Meet(const fs::path& into, const fs::path& from, bool theirsWins) {
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(from))
        if (item.is_regular_file())
            files.push_back(item.path());
    for (const fs::path& file : files) {
        const fs::path target = into / file.lexically_relative(from);
        if (!fs::exists(target)) {
            WriteFile(target, ReadFile(file));
            continue;
        }
        if (ReadFile(target) == ReadFile(file))
            continue;
        const fs::path copy = target.parent_path() / (target.stem().string() + ".sync-conflict-20261218-083000-" +
                                                      (theirsWins ? "AAAAAAA" : "BBBBBBB") + target.extension().string());
        const bool catalogue = target.filename() == "Brindlecast.catalogue";
        if (theirsWins && !catalogue) {
            WriteFile(copy, ReadFile(target));
            WriteFile(target, ReadFile(file));
        } else {
            WriteFile(copy, ReadFile(file));
        }
    }
}

// The engine bringing one machine's changes, that cross none of the other's, to the other.
void Mirror(const fs::path& from, const fs::path& to) {
    for (const auto& item : fs::directory_iterator(to))
        fs::remove_all(item.path());
    fs::copy(from, to, fs::copy_options::recursive);
}

struct Named {
    std::string line;   // --list's line of the configuration
    fs::path folder;
};

// The configuration listed under `name`, and its save folder.
std::optional<Named> Listed(Machine& machine, const std::string& name) {
    for (const std::string& line : machine.List()) {
        if (line.rfind(name + "\t", 0) != 0)
            continue;
        std::vector<std::string> columns;
        std::string column;
        std::istringstream in(line);
        while (std::getline(in, column, '\t'))
            columns.push_back(column);
        if (columns.size() < 4)
            return std::nullopt;
        return Named{line, columns[3]};
    }
    return std::nullopt;
}

std::map<std::string, std::string> FilesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::is_directory(folder))
        return files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            files[item.path().lexically_relative(folder).generic_string()] = ReadFile(item.path());
    return files;
}

class SameNameOnTwoMachinesTest : public ::testing::TestWithParam<bool> {
protected:
    TempDir sharedA, sharedB;
    Machine a{"A"}, b{"B"};
    const std::map<std::string, std::string> quake{
        {"keys.cfg", "quake keys"}, {"video.cfg", "quake video"}, {"quake.cfg", "quake"}};
    const std::map<std::string, std::string> doom{
        {"keys.cfg", "doom keys"}, {"video.cfg", "doom video"}, {"doom.cfg", "doom"}, {"sub/doom2.cfg", "doom 2"}};

    void SetUp() override {
        ASSERT_EQ(a.Run({"--share", sharedA.str(), "--machine", "Desk"}).status, 0);
        ASSERT_EQ(b.Run({"--share", sharedB.str(), "--machine", "Deck"}).status, 0);
        for (const auto& [name, text] : quake)
            WriteFile(a.home() / "quake" / name, text);
        for (const auto& [name, text] : doom)
            WriteFile(b.home() / "doom" / name, text);
        ASSERT_EQ(a.Run({"--create", "Main", (a.home() / "quake").string()}).status, 0);
        ASSERT_EQ(b.Run({"--create", "Main", (b.home() / "doom").string()}).status, 0);
    }
};

// Both machines make "Main" (different games) and back it up before they meet: each
// configuration ends with exactly its own machine's BACKUP, and the list says whose is whose.
TEST_P(SameNameOnTwoMachinesTest, EachConfigurationKeepsItsOwnMachinesBackup) {
    ASSERT_EQ(a.Run({"--backup", "Main"}).status, 0);
    ASSERT_EQ(b.Run({"--backup", "Main"}).status, 0);
    Meet(sharedA.path(), sharedB.path(), GetParam());
    // The engine's transfers under way (or failed) of a file of each game in the shared folder.
    for (const char* temporary : {".syncthing.quake.cfg.tmp", ".syncthing.doom.cfg.tmp"})
        WriteFile(sharedA / "Main" / temporary, "part");
    // Each machine sorts out its own BACKUP's files, the engine bringing each one's work over.
    const Result merged = a.Run({"--list"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_NE(merged.err.find("each now has its own"), std::string::npos) << merged.err;
    Mirror(sharedA.path(), sharedB.path());
    const Result onDeck = b.Run({"--list"});
    EXPECT_NE(onDeck.err.find("each now has its own"), std::string::npos) << onDeck.err;
    Mirror(sharedB.path(), sharedA.path());
    const auto main = Listed(a, "Main");
    ASSERT_TRUE(main);
    // The one made later is told apart by its machine's name; either may be.
    auto deck = Listed(a, "Main (from Deck)");
    auto desk = Listed(a, "Main (from Desk)");
    ASSERT_TRUE(deck || desk) << merged.out;
    const Named doomEntry = deck ? *deck : *main, quakeEntry = deck ? *main : *desk;
    const std::string doomName = deck ? "Main (from Deck)" : "Main", quakeName = deck ? "Main" : "Main (from Desk)";
    // The engine's transfers there have nothing left to bring: each file is either not the
    // folder's or there already as its BACKUP has it.
    for (const Named& entry : {quakeEntry, doomEntry})
        for (const char* temporary : {".syncthing.quake.cfg.tmp", ".syncthing.doom.cfg.tmp"})
            EXPECT_FALSE(fs::exists(entry.folder / temporary)) << entry.folder << temporary;
    // One of a file the BACKUP has that is not there yet may still be a transfer under way.
    WriteFile(quakeEntry.folder / ".syncthing.quake.cfg.tmp", "part");
    const fs::path held = quakeEntry.folder / "quake.cfg";
    fs::rename(held, sharedA / "quake.cfg.aside");
    a.Run({"--list"});
    EXPECT_TRUE(fs::exists(quakeEntry.folder / ".syncthing.quake.cfg.tmp"));
    fs::remove(quakeEntry.folder / ".syncthing.quake.cfg.tmp");
    fs::rename(sharedA / "quake.cfg.aside", held);
    EXPECT_EQ(FilesIn(quakeEntry.folder), quake);
    EXPECT_EQ(FilesIn(doomEntry.folder), doom);
    EXPECT_NE(quakeEntry.line.find("\tDesk's BACKUP of "), std::string::npos) << quakeEntry.line;
    EXPECT_NE(doomEntry.line.find("\tDeck's BACKUP of "), std::string::npos) << doomEntry.line;

    // Each RESTORE puts its own game's files in place, nothing of the other's.
    fs::remove_all(a.home() / "quake");
    fs::create_directories(a.home() / "doom");
    const Result restoredQuake = a.Run({"--restore", quakeName});
    ASSERT_EQ(restoredQuake.status, 0) << restoredQuake.err;
    const Result restoredDoom = a.Run({"--restore", doomName});
    ASSERT_EQ(restoredDoom.status, 0) << restoredDoom.err;
    EXPECT_EQ(FilesIn(a.home() / "quake"), quake);
    EXPECT_EQ(FilesIn(a.home() / "doom"), doom);

    // Sorted once: the next command finds nothing to move.
    const Result again = a.Run({"--list"});
    EXPECT_EQ(again.err.find("each now has its own"), std::string::npos) << again.err;
}

// Made on both, backed up on one only: the other, never backed up, holds none of its files.
TEST_P(SameNameOnTwoMachinesTest, AConfigurationNeverBackedUpGetsNoneOfTheOthersFiles) {
    ASSERT_EQ(b.Run({"--backup", "Main"}).status, 0);
    Meet(sharedA.path(), sharedB.path(), GetParam());
    a.Run({"--list"});
    Mirror(sharedA.path(), sharedB.path());
    b.Run({"--list"});
    Mirror(sharedB.path(), sharedA.path());
    auto deck = Listed(a, "Main (from Deck)");
    const auto main = Listed(a, "Main");
    ASSERT_TRUE(main);
    auto desk = Listed(a, "Main (from Desk)");
    ASSERT_TRUE(deck || desk);
    const Named doomEntry = deck ? *deck : *main, quakeEntry = deck ? *main : *desk;
    EXPECT_EQ(FilesIn(doomEntry.folder), doom);
    EXPECT_TRUE(FilesIn(quakeEntry.folder).empty());
    EXPECT_NE(quakeEntry.line.find("\tno BACKUP yet"), std::string::npos) << quakeEntry.line;
    // Its RESTORE has nothing of the other game's to put over the live settings.
    a.Run({"--restore", deck ? "Main" : "Main (from Desk)"});
    EXPECT_EQ(FilesIn(a.home() / "quake"), quake);
}

// Deleted on the desk while the deck, which never saw it, made a new one of the same name: the
// new one never restores the deleted one's files, which go to a folder the message names.
TEST_P(SameNameOnTwoMachinesTest, ANewConfigurationNeverRestoresADeletedOnesFilesThatMetItsOwn) {
    ASSERT_EQ(a.Run({"--backup", "Main"}).status, 0);
    ASSERT_EQ(a.Run({"--delete", "Main"}).status, 0);
    ASSERT_EQ(b.Run({"--backup", "Main"}).status, 0);
    Meet(sharedA.path(), sharedB.path(), GetParam());
    const Result merged = a.Run({"--list"});
    Mirror(sharedA.path(), sharedB.path());
    b.Run({"--list"});
    Mirror(sharedB.path(), sharedA.path());
    const fs::path aside = sharedA / "Main (deleted on Desk)";
    EXPECT_NE(merged.err.find("The saved settings of Main, deleted on Desk (Desk's BACKUP of "), std::string::npos)
        << merged.err;
    EXPECT_NE(merged.err.find(aside.string()), std::string::npos) << merged.err;
    EXPECT_EQ(FilesIn(sharedA / "Main"), doom);
    EXPECT_EQ(FilesIn(aside), quake);
    fs::remove_all(a.home() / "doom");
    const Result restored = a.Run({"--restore", "Main"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(FilesIn(a.home() / "doom"), doom);
}

INSTANTIATE_TEST_SUITE_P(EitherVersionKeepsTheName, SameNameOnTwoMachinesTest, ::testing::Bool());

} // namespace
