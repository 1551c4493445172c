// Per-device files on the command line, without a sync engine: a desktop and a Steam Deck use one
// shared folder, as a sync engine would keep it, each with its own live game folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "sharing/Catalogue.h"
#include "tests/cli/ShareMachine.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using share_testing::Machine;
using share_testing::Result;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

class PerDeviceCommandTest : public ::testing::Test {
protected:
    TempDir shared;
    Machine pc{"PC"}, deck{"Deck"};

    fs::path Game(Machine& machine) const { return machine.home() / ".config/game"; }

    // The desktop (group Desktop) makes Game from its folder, backs it up and marks graphics.ini;
    // the Deck (group Deck) joins.
    void SetUpGame() {
        ASSERT_EQ(pc.Run({"--share", shared.str(), "--machine", "PC", "--device", "Desktop"}).status, 0);
        ASSERT_EQ(deck.Run({"--share", shared.str(), "--machine", "SteamDeck", "--device", "Deck"}).status, 0);
        WriteFile(Game(pc) / "graphics.ini", "resolution=2560x1440\nquality=high\n");
        WriteFile(Game(pc) / "keys.cfg", "jump=space\n");
        WriteFile(Game(deck) / "graphics.ini", "resolution=1280x800\nquality=low\n");
        ASSERT_EQ(pc.Run({"--create", "Game", Game(pc).string()}).status, 0);
        ASSERT_EQ(pc.Run({"--backup", "Game"}).status, 0);
        const Result marked = pc.Run({"--per-device", "Game", "graphics.ini"});
        ASSERT_EQ(marked.status, 0) << marked.err;
    }
};

TEST_F(PerDeviceCommandTest, EachGroupRestoresItsOwnGraphicsAndEveryoneTheCommonKeys) {
    SetUpGame();
    ASSERT_EQ(pc.Run({"--backup", "Game"}).status, 0);
    EXPECT_EQ(ReadFile(shared / "Game.devices/Desktop/graphics.ini"), "resolution=2560x1440\nquality=high\n");

    // The Deck's first RESTORE: no copy of its own yet, so the common file, said once.
    const Result first = deck.Run({"--restore", "Game"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("graphics.ini has no copy of device group Deck yet"), std::string::npos) << first.err;
    EXPECT_EQ(ReadFile(Game(deck) / "keys.cfg"), "jump=space\n");
    WriteFile(Game(deck) / "graphics.ini", "resolution=1280x800\nquality=low\n");
    const auto desktopCopy = fs::last_write_time(shared / "Game.devices/Desktop/graphics.ini");
    const Result deckBackup = deck.Run({"--backup", "Game"});
    ASSERT_EQ(deckBackup.status, 0) << deckBackup.err;
    EXPECT_EQ(ReadFile(shared / "Game.devices/Deck/graphics.ini"), "resolution=1280x800\nquality=low\n");
    // The common files keep the desktop's graphics.ini, and the other group's copy is untouched.
    EXPECT_EQ(ReadFile(shared / "Game/graphics.ini"), "resolution=2560x1440\nquality=high\n");
    EXPECT_EQ(ReadFile(shared / "Game.devices/Desktop/graphics.ini"), "resolution=2560x1440\nquality=high\n");
    EXPECT_EQ(fs::last_write_time(shared / "Game.devices/Desktop/graphics.ini"), desktopCopy);

    // The desktop changes its keys and its graphics; the Deck gets the keys only.
    WriteFile(Game(pc) / "keys.cfg", "jump=ctrl\n");
    WriteFile(Game(pc) / "graphics.ini", "resolution=3840x2160\nquality=ultra\n");
    ASSERT_EQ(pc.Run({"--backup", "Game"}).status, 0);
    const Result diff = deck.Run({"--diff", "Game"});
    EXPECT_EQ(diff.status, 1) << diff.err;
    EXPECT_NE(diff.out.find("replace  keys.cfg"), std::string::npos) << diff.out;
    EXPECT_NE(diff.out.find("from device group Deck's copies: graphics.ini"), std::string::npos) << diff.out;
    EXPECT_EQ(diff.out.find("replace  graphics.ini"), std::string::npos) << diff.out;
    const Result again = deck.Run({"--restore", "Game"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");   // told only the first time
    EXPECT_EQ(ReadFile(Game(deck) / "keys.cfg"), "jump=ctrl\n");
    EXPECT_EQ(ReadFile(Game(deck) / "graphics.ini"), "resolution=1280x800\nquality=low\n");
    ASSERT_EQ(pc.Run({"--restore", "Game"}).status, 0);
    EXPECT_EQ(ReadFile(Game(pc) / "graphics.ini"), "resolution=3840x2160\nquality=ultra\n");

    // The Deck's RESTORE is one operation with one safety copy: --undo brings back all of it.
    ASSERT_EQ(deck.Run({"--undo", "Game"}).status, 0);
    EXPECT_EQ(ReadFile(Game(deck) / "keys.cfg"), "jump=space\n");
    EXPECT_EQ(ReadFile(Game(deck) / "graphics.ini"), "resolution=1280x800\nquality=low\n");
}

TEST_F(PerDeviceCommandTest, TheLaunchWrapperBacksUpIntoTheGroupsCopies) {
    SetUpGame();
    // The "game": changes the graphics, as the Deck's player does.
    const fs::path graphics = Game(deck) / "graphics.ini";
    const Result run = deck.Run({"--restore", "Game", "--backup-after", "--", "/bin/sh", "-c",
                                 "printf 'resolution=1280x800\\nquality=medium\\n' > '" + graphics.string() + "'"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(shared / "Game.devices/Deck/graphics.ini"), "resolution=1280x800\nquality=medium\n");
    EXPECT_EQ(ReadFile(shared / "Game/graphics.ini"), "resolution=2560x1440\nquality=high\n");
}

TEST_F(PerDeviceCommandTest, UndoOfABackupPutsBackTheGroupsCopies) {
    SetUpGame();
    ASSERT_EQ(deck.Run({"--backup", "Game"}).status, 0);
    WriteFile(Game(deck) / "graphics.ini", "resolution=800x600\n");
    ASSERT_EQ(deck.Run({"--backup", "Game"}).status, 0);
    EXPECT_EQ(ReadFile(shared / "Game.devices/Deck/graphics.ini"), "resolution=800x600\n");
    const Result undone = deck.Run({"--undo-backup", "Game"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(ReadFile(shared / "Game.devices/Deck/graphics.ini"), "resolution=1280x800\nquality=low\n");
    EXPECT_EQ(ReadFile(shared / "Game/keys.cfg"), "jump=space\n");
}

TEST_F(PerDeviceCommandTest, TwoVersionsOfAGroupsCopyStopRestoreAndBackup) {
    SetUpGame();
    ASSERT_EQ(deck.Run({"--backup", "Game"}).status, 0);
    // What the engine leaves when two Decks back up at once.
    WriteFile(shared / "Game.devices/Deck/graphics.sync-conflict-20261218-061500-ABCDEFG.ini", "resolution=1920x1080\n");
    WriteFile(Game(deck) / "graphics.ini", "mine\n");
    for (const char* command : {"--restore", "--backup", "--diff"}) {
        const Result refused = deck.Run({command, "Game"});
        EXPECT_NE(refused.status, 0) << command;
        EXPECT_NE(refused.err.find("graphics.ini has two versions"), std::string::npos) << command << ": " << refused.err;
    }
    EXPECT_EQ(ReadFile(Game(deck) / "graphics.ini"), "mine\n");
    EXPECT_EQ(ReadFile(shared / "Game.devices/Deck/graphics.ini"), "resolution=1280x800\nquality=low\n");
    // The other group is not held back by the Deck's two versions.
    EXPECT_EQ(pc.Run({"--restore", "Game"}).status, 0);
}

TEST_F(PerDeviceCommandTest, MarksAreCheckedListedAndTakenAway) {
    SetUpGame();
    EXPECT_EQ(deck.List().at(0), "Game\tfolder\t" + Game(deck).string() + "\t" + (shared / "Game").string() +
                                     "\tshared\tdevice group Deck; per-device: graphics.ini");
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* said;
    } cases[] = {
        {{"--per-device", "Game", "../x.ini"}, 1, "is not a path below the live folder"},
        {{"--per-device", "Game", "/etc/x.ini"}, 1, "is not relative to the live folder"},
        {{"--per-device", "Game", "a:b.ini"}, 1, "cannot be a file name on every machine"},
        {{"--per-device", "Nothing", "x.ini"}, 1, "There is no shared configuration called \"Nothing\""},
        {{"--per-device", "Game"}, 2, ""},
        {{"--none", "--list"}, 2, "--none goes with --per-device"},
        {{"--share", shared.str(), "--device", "a:b"}, 1, "cannot be a device group"},
        {{"--list", "--device", "Deck"}, 2, "--device goes with --share"},
    };
    for (const auto& c : cases) {
        const Result result = pc.Run(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments.at(0) << " " << c.arguments.at(1) << ": " << result.err;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    }
    ASSERT_EQ(pc.Run({"--per-device", "Game", "cfg\\video.cfg"}).status, 0);
    EXPECT_NE(ReadFile(shared / sharing::kCatalogueFileName).find("per-device=graphics.ini|cfg/video.cfg\n"),
              std::string::npos);
    const Result unmarked = pc.Run({"--per-device", "Game", "--none", "graphics.ini", "cfg/video.cfg"});
    ASSERT_EQ(unmarked.status, 0) << unmarked.err;
    EXPECT_NE(unmarked.out.find("Game has no per-device files"), std::string::npos) << unmarked.out;
    EXPECT_EQ(ReadFile(shared / sharing::kCatalogueFileName).find("per-device="), std::string::npos);
    // Unmarked, graphics.ini is common again: the Deck gets the desktop's.
    ASSERT_EQ(deck.Run({"--restore", "Game"}).status, 0);
    EXPECT_EQ(ReadFile(Game(deck) / "graphics.ini"), "resolution=2560x1440\nquality=high\n");
}

TEST_F(PerDeviceCommandTest, ASteamDeckProposesTheDeckGroupAndAGivenGroupStays) {
    WriteFile(deck.home() / "product_name", "Jupiter\n");
    const Result onDeck = deck.Run({"--share", shared.str(), "--machine", "steamdeck"});
    ASSERT_EQ(onDeck.status, 0) << onDeck.err;
    EXPECT_NE(onDeck.out.find("this machine \"steamdeck\" (device group \"Deck\")"), std::string::npos) << onDeck.out;
    const Result onPc = pc.Run({"--share", shared.str(), "--machine", "tower"});
    EXPECT_NE(onPc.out.find("this machine \"tower\" (device group \"tower\")"), std::string::npos) << onPc.out;
    ASSERT_EQ(pc.Run({"--share", shared.str(), "--device", "Desktop"}).status, 0);
    const Result sharedAgain = pc.Run({"--share", shared.str()});
    EXPECT_NE(sharedAgain.out.find("(device group \"Desktop\")"), std::string::npos) << sharedAgain.out;
}

TEST_F(PerDeviceCommandTest, AOneFileConfigurationMarkedWholeKeepsOneFilePerGroup) {
    ASSERT_EQ(pc.Run({"--share", shared.str(), "--machine", "PC", "--device", "Desktop"}).status, 0);
    ASSERT_EQ(deck.Run({"--share", shared.str(), "--machine", "SteamDeck", "--device", "Deck"}).status, 0);
    WriteFile(Game(pc) / "video.cfg", "pc\n");
    WriteFile(Game(deck) / "video.cfg", "deck\n");
    ASSERT_EQ(pc.Run({"--create", "Video", (Game(pc) / "video.cfg").string()}).status, 0);
    const Result other = pc.Run({"--per-device", "Video", "other.cfg"});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("only that file can be per-device"), std::string::npos) << other.err;
    ASSERT_EQ(pc.Run({"--backup", "Video"}).status, 0);   // the common file, before it was per-device
    ASSERT_EQ(pc.Run({"--per-device", "Video", "video.cfg"}).status, 0);
    ASSERT_EQ(pc.Run({"--backup", "Video"}).status, 0);
    ASSERT_EQ(deck.Run({"--source", "Video", (Game(deck) / "video.cfg").string()}).status, 0);
    const Result first = deck.Run({"--restore", "Video"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(ReadFile(Game(deck) / "video.cfg"), "pc\n");   // nothing of the Deck's own yet
    WriteFile(Game(deck) / "video.cfg", "deck\n");
    ASSERT_EQ(deck.Run({"--backup", "Video"}).status, 0);
    WriteFile(Game(pc) / "video.cfg", "pc 2\n");
    ASSERT_EQ(pc.Run({"--backup", "Video"}).status, 0);
    ASSERT_EQ(deck.Run({"--restore", "Video"}).status, 0);
    EXPECT_EQ(ReadFile(Game(deck) / "video.cfg"), "deck\n");
    ASSERT_EQ(pc.Run({"--restore", "Video"}).status, 0);
    EXPECT_EQ(ReadFile(Game(pc) / "video.cfg"), "pc 2\n");
}


// A per-device RESTORE stages the files it copies in a folder of its own; one killed part-way
// leaves that folder behind. The next such operation removes it, but never the folder of one
// still running (here stopped), nor anything else in the safety copies' folder.
TEST_F(PerDeviceCommandTest, StagingFoldersOfKilledRunsGoAndThoseOfRunningOnesStay) {
    SetUpGame();
    for (int i = 0; i < 3000; ++i)
        WriteFile(Game(pc) / "maps" / ("m" + std::to_string(i) + ".cfg"), std::string(2000, 'x'));
    ASSERT_EQ(pc.Run({"--backup", "Game"}).status, 0);
    const fs::path undo = deck.work() / "Brindlecast.undo";
    const auto stagings = [&] {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator it(undo, error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string().rfind("staging-", 0) == 0)
                found.push_back(it->path());
        std::sort(found.begin(), found.end());
        return found;
    };
    // A RESTORE in a child process, caught (stopped or killed) once its staging folder is there.
    const auto caught = [&](int signal) -> pid_t {
        const auto before = stagings();
        const pid_t child = ::fork();
        if (child == 0) {
            deck.Run({"--restore", "Game"});
            ::_exit(0);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto fresh = [&] {
            for (const fs::path& folder : stagings())
                if (std::find(before.begin(), before.end(), folder) == before.end())
                    return true;
            return false;
        };
        while (!fresh() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::kill(child, signal);
        return child;
    };
    const pid_t killed = caught(SIGKILL);
    int status = 0;
    ::waitpid(killed, &status, 0);
    const auto left = stagings();
    ASSERT_EQ(left.size(), 1u);
    // The next RESTORE removes what the killed one left; it is stopped while it stages.
    const pid_t running = caught(SIGSTOP);
    const auto runningStaging = stagings();
    ASSERT_EQ(runningStaging.size(), 1u);
    EXPECT_NE(runningStaging.front(), left.front());
    // Another left behind as a killed run leaves it, and folders that are not staging folders.
    const fs::path leftover = undo / "staging-00000000000000ff";
    WriteFile(leftover / "Game/keys.cfg", "half");
    WriteFile(undo / "staging-mine/keep.txt", "not a staging folder of ours");

    // A per-device --diff of another configuration, whose folders the stopped RESTORE does not hold.
    const fs::path other = pc.home() / ".config/other";
    WriteFile(other / "video.ini", "other");
    ASSERT_EQ(pc.Run({"--create", "Other", other.string()}).status, 0);
    ASSERT_EQ(pc.Run({"--backup", "Other"}).status, 0);
    ASSERT_EQ(pc.Run({"--per-device", "Other", "video.ini"}).status, 0);
    const Result diff = deck.Run({"--diff", "Other"});
    EXPECT_EQ(stagings(), (std::vector<fs::path>{runningStaging.front(), undo / "staging-mine"})) << diff.err;
    ::kill(running, SIGKILL);
    ::waitpid(running, &status, 0);
    deck.Run({"--diff", "Other"});
    EXPECT_EQ(stagings(), std::vector<fs::path>{undo / "staging-mine"});
    EXPECT_EQ(ReadFile(undo / "staging-mine/keep.txt"), "not a staging folder of ours");
}

} // namespace
