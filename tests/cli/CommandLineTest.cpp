// The command line on real temporary trees with a real configuration file: every command's
// success and refusal, exit statuses, usage errors, the launch wrapper, undo, the restore
// preview, and the locks between copies of the program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLineInterface.h"
#include "commands/RunCommand.h"
#include "operations/FolderLocks.h"
#include "operations/DeletedConfigurations.h"
#include "operations/SafetyCopy.h"
#include "platform/InstanceLock.h"
#include "store/ConfigFile.h"
#include "tests/support/WinePrefixFixture.h"
#include "tests/support/ConfigFileText.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeState.h"
#include "rules/ConfigurationRules.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

using testing_support::StateOf;
using testing_support::TreeState;

// Moves a modification time into the past, so that it differs from the time of anything the test
// writes now.
void SetTime(const fs::path& path, int secondsAgo) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// Gives a test a working folder and a home folder of its own and runs the command line inside the
// test process. The order of the members matters: cwd and homeEnv are built from dir and home, so
// they have to come after them, and they are destroyed before them.
class CommandLineTest : public ::testing::Test {
protected:
    TempDir dir;    // the working folder
    TempDir home;   // stands for the user's home folder
    ScopedWorkingDirectory cwd{dir.path()};
    ScopedEnv homeEnv{"HOME", home.str().c_str()};
    // A lock of this test's own: a window of a real copy of the program may be open meanwhile.
    std::string windowLock = "cli-test-window-" + std::to_string(::getpid()) + "-" + std::to_string(++s_Count);

    struct Result {
        int status;
        std::string out, err;
    };

    // Puts the program name in front, as in argv, so the tests write only what a user types after
    // it. The answer holds the exit status and both outputs as text.
    Result Run(std::vector<std::string> arguments) {
        std::ostringstream out, err;
        // The environment points at the two local streams, so it must not be used after this call.
        cli::Environment environment{dir.str(), windowLock, &out, &err, false};
        arguments.insert(arguments.begin(), "Brindlecast");
        const int status = cli::Run(arguments, environment);
        return {status, out.str(), err.str()};
    }

    std::string Path(const std::string& leaf) const { return (dir / leaf).string(); }

    // Tests below count on config.cfg in this tree reading "bind w forward"; a change to that text
    // breaks their checks.
    fs::path MakeSettings(const std::string& leaf) { return WriteSettingsTree(dir / leaf); }

    // Replaces the whole configuration file, so a test that calls it again goes on with a new
    // list. The position of a row decides the number of its [OPTION] section, starting at 0.
    void WriteIni(const std::vector<ConfigRow>& configs) { WriteFile(dir / kConfigFileName, IniText(configs)); }

    // Shared by all tests of the process, which is what gives each fixture a new number.
    static inline std::atomic<int> s_Count{0};
};

// ---------------------------------------------------------------------------------------------

TEST_F(CommandLineTest, EachCommandLineGivesItsStatusAndOutput) {
    const fs::path live = MakeSettings("live");
    WriteFile(dir / "game" / "player.cfg", "name Player");
    // The folder of Same exists, so that its refusals come from its two equal paths and not from
    // missing data.
    fs::create_directories(dir / "same" / "Same");
    // Team, Solo and alpha can be backed up. The other rows each lead to one refusal: NoFile names
    // no file, Missing has no live folder, Same would be copied onto itself and System lies under
    // /etc. The rows are not in alphabetical order, so --list has to sort them.
    WriteIni({{"Team", live.string(), Path("saves")},
              {"Solo", Path("game"), Path("Solo"), false, "player.cfg"},
              {"NoFile", Path("game"), Path("s1"), false, ""},
              {"Missing", Path("nowhere"), Path("s2")},
              {"Same", Path("same") + "/Same", Path("same") + "/Same"},
              {"System", "/etc/app", Path("s4")},
              {"alpha", Path("game"), Path("alpha")}});
    const std::string ini = Path("Brindlecast.ini");
    const std::string help = "Run Brindlecast --help for the commands and options.\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;   // exactly; "*" + text: contains text
        std::string err;
    };
    // The rows run in this order on one tree, so a row sees what earlier ones left. The restores
    // of Team and Solo expect no saved data and would need other answers after a backup of those
    // two. In the list, alpha stands before Missing because the case of letters is ignored; by
    // byte value it would come last.
    const Case cases[] = {
        // The selector's order, one configuration a line.
        {{"--list"}, 0,
         "alpha\tfolder\t" + Path("game") + "\t" + Path("alpha") + "\n" +
             "Missing\tfolder\t" + Path("nowhere") + "\t" + Path("s2") + "\n" +
             "NoFile\tfile\t" + Path("game") + "\t" + Path("s1") + "\n" +
             "Same\tfolder\t" + Path("same") + "/Same\t" + Path("same") + "/Same\n" +
             "Solo\tfile\t" + Path("game") + "/player.cfg\t" + Path("Solo") + "\n" +
             "System\tfolder\t/etc/app\t" + Path("s4") + "\n" +
             "Team\tfolder\t" + live.string() + "\t" + Path("saves") + "\n",
         ""},
        {{"--version"}, 0, "Brindlecast 1.2\n", ""},
        {{"--help"}, 0, "*--restore NAME -- COMMAND [ARGS...]", ""},
        // The window's messages.
        {{"--backup", "Nobody"}, 1, "", "There is no configuration called \"Nobody\" in " + ini + ".\n"},
        {{"--backup", "NoFile"}, 1, "", std::string(rules::kFilenameMissing) + "\n"},
        {{"--restore", "NoFile"}, 1, "", std::string(rules::kFilenameMissing) + "\n"},
        {{"--backup", "Missing"}, 1, "", std::string(rules::kSourceHasNoData) + "\n"},
        {{"--backup", "Same"}, 1, "", std::string(rules::kBackupGuard) + "\n"},
        {{"--restore", "Same"}, 1, "", std::string(rules::kRestoreGuard) + "\n"},
        {{"--backup", "System"}, 1, "", "Directory names cannot include  /etc\n"},
        {{"--restore", "Team"}, 1, "", std::string(rules::kDestinationHasNoData) + "\n"},
        {{"--diff", "Team"}, 3, "", std::string(rules::kDestinationHasNoData) + "\n"},
        {{"--import", "Solo", live.string()}, 1, "", std::string(rules::kDirectoryToFile) + "\n"},
        {{"--import", "Team", (live / "sub").string()}, 1, "",
         "Directory names cannot include  " + live.string() + "  or Source Path\n"},
        {{"--import", "Team", "nowhere.cfg"}, 1, "", "\"" + Path("nowhere.cfg") + "\" does not exist.\n"},
        {{"--undo", "Team"}, 1, "",
         "There is no safety copy of the live settings \"" + live.string() +
             "\": nothing was overwritten since the safety copies began, or they were removed.\n"},
        {{"--backup", "alpha"}, 0, "", ""},
        {{"--restore", "Solo"}, 1, "", std::string(rules::kDestinationHasNoData) + "\n"},
        // Bad usage.
        {{"--bogus"}, 2, "", "Brindlecast: The following argument was not expected: --bogus\n" + help},
        {{"--backup"}, 2, "", "Brindlecast: --backup: 1 required NAME missing\n" + help},
        {{"--import", "Team"}, 2, "", "Brindlecast: --import: At least 2 required but received 1\n" + help},
        {{"--list", "--detect"}, 2, "",
         "Brindlecast: give exactly one of --list, --backup, --restore, --import, --detect, --diff, --undo, "
         "--undo-backup, --undo-delete, --share, --share-configuration, --create, --source, --rename, --delete, --per-device.\n" +
             help},
        {{"--list", "--", "true"}, 2, "", "Brindlecast: a COMMAND after -- is run only after --restore NAME.\n" + help},
        {{"--restore", "Team", "--"}, 2, "", "Brindlecast: -- must be followed by the COMMAND to run.\n" + help},
        {{"--backup", "Team", "--keep-going"}, 2, "",
         "Brindlecast: --backup-after and --keep-going go with --restore NAME -- COMMAND.\n" + help},
        {{"--folder", Path("nowhere"), "--list"}, 2, "", "\"" + Path("nowhere") + "\" is not a folder.\n"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += a + " ";
        // The trace shows the whole command line, so a failing row can be told from its
        // neighbours.
        SCOPED_TRACE(line);
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        // --help is the one row with a star: a single line of its text is checked, and the rest
        // may be reworded freely.
        if (!c.out.empty() && c.out[0] == '*')
            EXPECT_NE(result.out.find(c.out.substr(1)), std::string::npos) << result.out;
        else
            EXPECT_EQ(result.out, c.out);
        // Error text is compared in full for every row, which also shows that the successful
        // commands stay silent there.
        EXPECT_EQ(result.err, c.err);
    }
    // Names match exactly: "team" is not Team.
    EXPECT_EQ(Run({"--backup", "team"}).err, "There is no configuration called \"team\" in " + ini + ".\n");
    // None of the rows above may have made Team's save folder. The backup below makes it by adding
    // the name to the stored path: saves becomes saves/Team.
    EXPECT_FALSE(fs::exists(dir / "saves" / "Team"));
    EXPECT_EQ(Run({"--backup", "Team"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "saves" / "Team" / "config.cfg"), "bind w forward");
    // The one-file configuration whose file is missing: the command runner's message.
    fs::remove(dir / "game" / "player.cfg");
    // The failure has to come from the copy itself here: Solo names a file, and its live folder
    // still exists.
    const Result failed = Run({"--backup", "Solo"});
    EXPECT_EQ(failed.status, 1);
    // Its first line; the file and the cause may follow, then what became of the save folder.
    EXPECT_EQ(failed.err.substr(0, failed.err.find('\n')), CommandFailureMessage(1, rules::kWhatBackup));
    EXPECT_TRUE(failed.err.ends_with(": No such file or directory. The save folder was not changed.\n")) << failed.err;
}

// The same backup runs twice, first with the window lock held by the test and then with it free.
// The lock decides whether the longer path is stored in the configuration file; the copy succeeds
// both times.
TEST_F(CommandLineTest, BackupStoresTheLongerSavePathUnlessTheWindowIsOpen) {
    MakeSettings("live");
    WriteIni({{"Team", Path("live"), Path("saves")}, {"Other", Path("live"), Path("other")}});
    {
        // A window is open: the copy runs, the file stays as the window will find it.
        CInstanceLock window(windowLock);
        // Without the lock in hand, the block would test the case of a closed window and prove
        // nothing.
        ASSERT_TRUE(window.IsHeld());
        const Result result = Run({"--backup", "Team"});
        EXPECT_EQ(result.status, 0);
        // The message has to give both paths, since the files now lie in a folder that the
        // configuration file does not name.
        EXPECT_EQ(result.err, "Brindlecast's window is open, so the configuration file was left as it is: the save "
                              "path of Team was used as \"" + Path("saves") + "/Team\" but stays \"" + Path("saves") +
                              "\" there.\n");
        EXPECT_EQ(ReadFile(dir / "saves" / "Team" / "config.cfg"), "bind w forward");
        EXPECT_EQ(ReadFile(dir / kConfigFileName),
                  IniText({{"Team", Path("live"), Path("saves")}, {"Other", Path("live"), Path("other")}}));
    }
    const Result result = Run({"--backup", "Team"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // Only the entry that was backed up gains its name at the end; Other was not copied and keeps
    // its path.
    EXPECT_EQ(ReadFile(dir / kConfigFileName),
              IniText({{"Team", Path("live"), Path("saves") + "/Team"}, {"Other", Path("live"), Path("other")}}));
}

TEST_F(CommandLineTest, NoCopyIntoFoldersAnotherCopyIsCopying) {
    const fs::path live = MakeSettings("live");
    WriteIni({{"Team", live.string(), Path("saves") + "/Team"}});
    ASSERT_EQ(Run({"--backup", "Team"}).status, 0);
    // Live and saved settings now differ, so a restore that slipped past the lock would show up in
    // the comparison below.
    WriteFile(live / "config.cfg", "changed");
    const TreeState before = StateOf(live);
    {
        // Another copy of the program copying into the live folder, named another way.
        const operations::FolderLocks other({live.string() + "/sub/.."});
        // The block is worth something only if the other side really holds its lock.
        ASSERT_TRUE(other.Held());
        const Result result = Run({"--restore", "Team"});
        EXPECT_EQ(result.status, 1);
        // The message gives the path as the configuration has it, not the roundabout spelling the
        // lock was taken with.
        EXPECT_EQ(result.err, operations::BusyFolderMessage(live.string()) + "\n");
        EXPECT_EQ(StateOf(live), before);
        EXPECT_EQ(Run({"--undo", "Team"}).status, 1);
    }
    // The lock ended with the block, so the same command goes through now.
    EXPECT_EQ(Run({"--restore", "Team"}).status, 0);
    EXPECT_EQ(ReadFile(live / "config.cfg"), "bind w forward");
}

// The proof compares whole tree states. The state before the restore must return after the first
// undo, and the state after the restore must return after the second.
TEST_F(CommandLineTest, RestoreThenUndoGivesBackTheLiveFolderExactly) {
    const fs::path live = MakeSettings("live");
    WriteIni({{"Team", live.string(), Path("Team")}});
    ASSERT_EQ(Run({"--backup", "Team"}).status, 0);
    // This file is missing in the live folder, so the restore adds it and the undo has to take it
    // away again.
    WriteFile(dir / "Team" / "added.cfg", "only in the saved copy");

    // The live settings drift: changed, a new file, modes and times of their own, a link.
    WriteFile(live / "config.cfg", "bind w jump!");
    WriteFile(live / "sub" / "extra.cfg", "live only");
    // The order of these steps matters. The text must be written before the file becomes
    // read-only, and the times are set last, because adding extra.cfg and the link changes the
    // times of the folders that receive them.
    fs::permissions(live / "config.cfg", fs::perms::owner_read);
    fs::create_symlink("config.cfg", live / "link.cfg");
    SetTime(live / "config.cfg", 3600);
    SetTime(live / "sub", 7200);
    const TreeState before = StateOf(live);

    const Result restored = Run({"--restore", "Team"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    // Taken before the undo, as the target for the second undo at the end.
    const TreeState afterRestore = StateOf(live);
    EXPECT_EQ(ReadFile(live / "config.cfg"), "bind w forward");
    EXPECT_EQ(ReadFile(live / "added.cfg"), "only in the saved copy");
    EXPECT_EQ(ReadFile(live / "sub" / "extra.cfg"), "live only");   // RESTORE never removes

    const Result undone = Run({"--undo", "Team"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    // rfind with position 0 succeeds only if the text begins with the given words. What follows
    // the opening bracket is left open.
    EXPECT_EQ(undone.out.rfind("The live settings \"" + live.string() + "\" are back as they were before the RESTORE of Team (", 0), 0u)
        << undone.out;
    EXPECT_EQ(StateOf(live), before);   // added file gone, replaced file back, modes and times kept

    // The undo kept a safety copy itself: undoing it brings the restored state back.
    ASSERT_EQ(Run({"--undo", "Team"}).status, 0);
    EXPECT_EQ(StateOf(live), afterRestore);
}

TEST_F(CommandLineTest, EveryOverwriteKeepsASafetyCopyTheLastThree) {
    const fs::path live = MakeSettings("live");
    WriteFile(dir / "game" / "player.cfg", "name Player");
    WriteFile(dir / "pack" / "player.cfg", "name Imported");
    WriteIni({{"Team", live.string(), Path("Team")}, {"Solo", Path("game"), Path("Solo"), false, "player.cfg"}});
    ASSERT_EQ(Run({"--backup", "Team"}).status, 0);
    // The live settings are named by their folder and, for a one-file configuration, the file; an
    // empty file name stands for the whole folder.
    const operations::LiveSettings teamLive{live.string(), ""};
    // Each restore overwrites "version n" with the saved text, so its safety copy holds that
    // version. Four rounds make versions 1 to 4; with three kept, version 1 has to go.
    for (int n = 1; n <= 4; ++n) {
        WriteFile(live / "config.cfg", "version " + std::to_string(n));
        ASSERT_EQ(Run({"--restore", "Team"}).status, 0);
    }
    const auto copies = operations::ListSafetyCopies(dir.str(), teamLive);
    ASSERT_EQ(copies.size(), 3u);
    // The newest copy comes first: index 0 holds version 4 and index 2 holds version 2.
    EXPECT_EQ(ReadFile(fs::path(copies[0].folder) / "settings" / "config.cfg"), "version 4");
    EXPECT_EQ(ReadFile(fs::path(copies[2].folder) / "settings" / "config.cfg"), "version 2");
    EXPECT_EQ(copies[0].operation, "RESTORE");
    EXPECT_EQ(copies[0].configuration, "Team");
    // A safety copy lies two levels below Brindlecast.undo, with the copied files in its settings
    // folder.
    EXPECT_TRUE(fs::path(copies[0].folder).parent_path().parent_path() == dir / "Brindlecast.undo");

    // IMPORT too, and for a one-file configuration only its file.
    ASSERT_EQ(Run({"--import", "Solo", "pack/player.cfg"}).status, 0);
    // The relative path given to --import was taken from the working folder, where pack lies.
    EXPECT_EQ(ReadFile(dir / "game" / "player.cfg"), "name Imported");
    const auto solo = operations::ListSafetyCopies(dir.str(), {Path("game"), "player.cfg"});
    ASSERT_EQ(solo.size(), 1u);
    EXPECT_EQ(solo[0].operation, "IMPORT");
    EXPECT_EQ(ReadFile(fs::path(solo[0].folder) / "settings" / "player.cfg"), "name Player");
    // Exactly one entry: the copy for a one-file configuration holds that file and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(solo[0].folder) / "settings"), fs::directory_iterator()), 1);
    ASSERT_EQ(Run({"--undo", "Solo"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "game" / "player.cfg"), "name Player");
}

TEST_F(CommandLineTest, FailedSafetyCopyStopsTheRestoreAndOverwritesNothing) {
    const fs::path live = MakeSettings("live");
    WriteIni({{"Team", live.string(), Path("Team")}});
    ASSERT_EQ(Run({"--backup", "Team"}).status, 0);
    WriteFile(live / "config.cfg", "precious");
    // Taken after the edit, so it includes the text that a restore would have destroyed.
    const TreeState before = StateOf(live);
    // Nothing can be made where the safety copies go.
    WriteFile(dir / "Brindlecast.undo", "a file in the way");
    const Result result = Run({"--restore", "Team"});
    EXPECT_EQ(result.status, 1);
    // The message is checked at its beginning and for its closing promise; the cause between the
    // two is left open.
    EXPECT_EQ(result.err.rfind("The safety copy of the live settings \"" + live.string() + "\" could not be made", 0), 0u)
        << result.err;
    EXPECT_NE(result.err.find("so RESTORE was stopped and nothing was overwritten."), std::string::npos);
    EXPECT_EQ(StateOf(live), before);
}

// A file system that fills up during the safety copy: a small tmpfs as the working folder, so the
// safety copy runs out of room while the live settings sit on another disk.
TEST_F(CommandLineTest, FullFileSystemDuringTheSafetyCopyLeavesTheLiveSettingsUntouched) {
    // Mounting needs root, so an ordinary test run skips this case and does not fail.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs as the working folder";
    // Holds the live and the saved settings away from the small file system, so that the safety
    // copy is what runs out of room.
    TempDir outside;
    const fs::path small = dir / "small";
    fs::create_directories(small);
    if (std::system(("mount -t tmpfs -o size=512k tmpfs '" + small.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "this machine does not let a tmpfs be mounted";
    // Unmounts on every way out of the test body. This has to happen before the fixture removes
    // its folder, in which the mount point lies.
    struct Unmount {
        std::string path;
        ~Unmount() { std::system(("umount '" + path + "'").c_str()); }
    } unmount{small.string()};

    const fs::path live = outside / "live";
    WriteFile(live / "small.cfg", "bind w forward");
    // 2 << 20 is 2097152 bytes, against 524288 in the tmpfs. The file beside it is small enough to
    // fit, so the copy can get part of the way before it fails.
    WriteFile(live / "big.bin", std::string(2 << 20, 'x'));   // more than the working folder holds
    WriteFile(outside / "Team" / "small.cfg", "saved");
    WriteFile(small / kConfigFileName, IniText({{"Team", live.string(), (outside / "Team").string()}}));
    const TreeState before = StateOf(live);

    std::ostringstream out, err;
    // Built by hand because Run would name the fixture's folder here, not the small file system.
    cli::Environment environment{small.string(), windowLock, &out, &err, false};
    const int status = cli::Run({"Brindlecast", "--folder", small.string(), "--restore", "Team"}, environment);
    EXPECT_EQ(status, 1);
    // The path in the message must point at the full disk, since that is where the user has to
    // make room.
    EXPECT_NE(err.str().find("could not be made in \"" + small.string() + "/Brindlecast.undo/"), std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("so RESTORE was stopped and nothing was overwritten. Make room on that disk"),
              std::string::npos);
    EXPECT_EQ(StateOf(live), before);
    // Nothing half-made is left to take room or to be mistaken for a copy.
    EXPECT_TRUE(operations::ListSafetyCopies(small.string(), {live.string(), ""}).empty());
    // Empty folders may stay behind, but a file would be a piece of the copy that failed.
    for (const auto& entry : fs::recursive_directory_iterator(small / "Brindlecast.undo"))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

// A folder BACKUP makes every missing folder of its save path; one file's BACKUP makes only the
// last, and says that it failed when the one above is missing. Neither may write into a folder of
// the program's own, whether it is there or would be made.
TEST_F(CommandLineTest, ASavePathThroughTheProgramsOwnFoldersIsRefusedAndOneFileMakesOnlyTheLastLevel) {
    const fs::path live = MakeSettings("live");
    // Every save path here already ends in the configuration's name, so no name is added to it.
    // Hidden covers the backup of a folder, Inside that of one file.
    WriteIni({{"Team", live.string(), Path("saves/games/Team")},
              {"Solo", live.string(), Path("saves/single/Solo"), false, "config.cfg"},
              {"Hidden", live.string(), Path("Brindlecast.undo/x/Hidden")},
              {"Inside", live.string(), Path("Brindlecast.undo/y/Inside"), false, "config.cfg"}});
    for (const char* name : {"Hidden", "Inside"}) {
        SCOPED_TRACE(name);
        const Result refused = Run({"--backup", name});
        EXPECT_EQ(refused.status, 1);
        // Rebuilds the stored path: Brindlecast.undo/x/Hidden for the first round,
        // Brindlecast.undo/y/Inside for the second.
        EXPECT_EQ(refused.err, "The save path \"" + Path("Brindlecast.undo/") + (name == std::string("Hidden") ? "x" : "y") +
                                   "/" + name + "\" lies in Brindlecast's own \"Brindlecast.undo\". BACKUP does not "
                                   "write there.\n");
    }
    // The refusal has to come before any folder is made, or the path would now exist in part.
    EXPECT_FALSE(fs::exists(dir / "Brindlecast.undo"));

    // The same folder by another name: a link to it.
    fs::create_directory(dir / "Brindlecast.undo");
    // A comparison of the path texts would miss this one, since the paths below do not contain
    // Brindlecast.undo. Linked goes through the link into folders that do not exist yet, Direct
    // names the link itself.
    fs::create_directory_symlink(dir / "Brindlecast.undo", dir / "alias");
    WriteIni({{"Linked", live.string(), Path("alias/x/Linked")}, {"Direct", live.string(), Path("alias")}});
    for (const char* name : {"Linked", "Direct"}) {
        SCOPED_TRACE(name);
        const Result refused = Run({"--backup", name});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("lies in Brindlecast's own \"Brindlecast.undo\". BACKUP does not write there."),
                  std::string::npos)
            << refused.err;
    }
    EXPECT_TRUE(fs::is_empty(dir / "Brindlecast.undo"));
    // Removing a symbolic link leaves its target alone, so the folder itself needs the second
    // call, which works because it is empty.
    fs::remove(dir / "alias");
    fs::remove(dir / "Brindlecast.undo");
    WriteIni({{"Team", live.string(), Path("saves/games/Team")},
              {"Solo", live.string(), Path("saves/single/Solo"), false, "config.cfg"}});

    const Result team = Run({"--backup", "Team"});
    ASSERT_EQ(team.status, 0) << team.err;
    // All the missing levels, saves, games and Team, were made by this one backup.
    EXPECT_EQ(StateOf(dir / "saves/games/Team", false), StateOf(live, false));

    // The folder above Solo's is missing: the failure is reported and nothing is made.
    const Result failed = Run({"--backup", "Solo"});
    // Nothing but the missing level above stands in the way, as the second attempt shows once
    // saves/single is there.
    EXPECT_NE(failed.status, 0);
    EXPECT_EQ(failed.err.rfind("Error #", 0), 0u) << failed.err;
    EXPECT_FALSE(fs::exists(dir / "saves/single"));
    fs::create_directories(dir / "saves/single");
    const Result solo = Run({"--backup", "Solo"});
    ASSERT_EQ(solo.status, 0) << solo.err;
    EXPECT_EQ(ReadFile(dir / "saves/single/Solo/config.cfg"), "bind w forward");
    // One entry: config.cfg alone was copied, although Solo's live folder is the whole settings
    // tree.
    EXPECT_EQ(StateOf(dir / "saves/single/Solo", false).size(), 1u);
}

TEST_F(CommandLineTest, UndoBackupPutsTheSaveFolderBackAsBeforeTheLastBackup) {
    const fs::path live = MakeSettings("live");
    WriteIni({{"Team", live.string(), Path("Team")}});
    // Before the first backup there is nothing to go back to, and this must be an error and not a
    // silent success.
    const Result none = Run({"--undo-backup", "Team"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "There is no safety copy of the save folder \"" + Path("Team") +
                            "\": nothing was overwritten since the safety copies began, or they were removed.\n");
    ASSERT_EQ(Run({"--backup", "Team"}).status, 0);
    // The state after the first backup is what the undo has to return to. The second backup
    // overwrites it with "bind w crouch", which gives the undo something to take back.
    const TreeState first = StateOf(dir / "Team");
    WriteFile(live / "config.cfg", "bind w crouch");
    ASSERT_EQ(Run({"--backup", "Team"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "Team" / "config.cfg"), "bind w crouch");
    const Result undone = Run({"--undo-backup", "Team"});
    ASSERT_EQ(undone.status, 0) << undone.err;
    // The bracket is followed by text that is not compared.
    EXPECT_EQ(undone.out.rfind("The save folder \"" + Path("Team") + "\" is back as it was before the BACKUP of Team (", 0), 0u)
        << undone.out;
    EXPECT_EQ(StateOf(dir / "Team"), first);
    EXPECT_EQ(ReadFile(live / "config.cfg"), "bind w crouch");   // the live settings are not touched
}

TEST_F(CommandLineTest, AFailedRestoreSaysWhetherTheLiveSettingsChangedAndHowToUndo) {
    const fs::path live = MakeSettings("live");
    WriteIni({{"Solo", live.string(), Path("Solo"), false, "config.cfg"}});
    fs::create_directories(dir / "Solo");
    // A named pipe takes the place of the saved file. The name exists, so the restore is not
    // refused for missing data, but the copy itself fails.
    ASSERT_EQ(::mkfifo((dir / "Solo" / "config.cfg").c_str(), 0600), 0);
    const TreeState before = StateOf(live);
    const Result result = Run({"--restore", "Solo"});
    EXPECT_EQ(result.status, 1);
    const std::string unchanged = "The live settings were not changed.\n";
    EXPECT_EQ(result.err.rfind(CommandFailureMessage(1, rules::kWhatRestore) + "\n", 0), 0u) << result.err;
    // Keeps the subtraction in the next check from going below zero, where an unsigned size would
    // wrap round to a huge number.
    ASSERT_GE(result.err.size(), unchanged.size());
    EXPECT_EQ(result.err.substr(result.err.size() - unchanged.size()), unchanged) << result.err;
    EXPECT_EQ(StateOf(live), before);
    // Nothing was overwritten, so no safety copy may stay in the list; otherwise a later undo
    // would offer a step that changes nothing.
    EXPECT_TRUE(operations::ListSafetyCopies(dir.str(), {live.string(), "config.cfg"}).empty());

    // A copy that stops half-way: the folder it made stays, and the undo says how to go back.
    WriteIni({{"Team", live.string(), Path("Team")}});
    WriteFile(dir / "Team" / "d" / "big.cfg", std::string(256 * 1024, 'b'));   // more than the disk takes
    const std::string changed = "The live settings were changed in part. Run --undo Team to put them back.\n";
    // A limit of 65536 bytes on the size of a file stands for a full disk: the file of 262144
    // bytes cannot be written whole. The lambda answers with one bool, so the status, the first
    // line and the ending of the message are checked together.
    EXPECT_TRUE(testing_support::HoldsWithFileSizeLimit(
        [&] {
            const Result partly = Run({"--restore", "Team"});
            return partly.status == 1 &&
                   partly.err.rfind(CommandFailureMessage(5, rules::kWhatRestore) + "\n", 0) == 0 &&
                   partly.err.ends_with(changed);
        },
        64 * 1024));
    // The folder was made before its file failed, which is why the message speaks of a change in
    // part.
    ASSERT_TRUE(fs::exists(live / "d"));
    ASSERT_EQ(Run({"--undo", "Team"}).status, 0);
    // The state from the beginning of the test is back, so the undo removed the folder d as well.
    EXPECT_EQ(StateOf(live), before);
}

// Builds pairs of saved and live files that differ in one respect each, so every kind of line in
// the preview appears at least once, apart from conflicts, which the next test covers.
TEST_F(CommandLineTest, DiffListsWhatARestoreWouldChange) {
    const fs::path live = dir / "live";
    const fs::path saved = dir / "Team";
    WriteFile(saved / "same.cfg", "same");
    WriteFile(live / "same.cfg", "same");
    WriteFile(saved / "touched.cfg", "same bytes");         // only the time differs
    WriteFile(live / "touched.cfg", "same bytes");
    // Set after both files are written, since writing would replace the time again.
    SetTime(live / "touched.cfg", 100);
    WriteFile(saved / "edited.cfg", "aaaa");                 // same size, other bytes
    WriteFile(live / "edited.cfg", "bbbb");
    SetTime(live / "edited.cfg", 50);
    // Size and time give no hint for this pair, so only reading the bytes can find the difference.
    WriteFile(saved / "sametime.cfg", "cccc");               // same size and time, other bytes
    WriteFile(live / "sametime.cfg", "dddd");
    WriteFile(saved / "mode.cfg", "mode");                   // only the permission bits differ
    WriteFile(live / "mode.cfg", "mode");
    fs::permissions(live / "mode.cfg", fs::perms::owner_read);
    WriteFile(saved / "longer.cfg", "longer");
    WriteFile(live / "longer.cfg", "long");
    WriteFile(saved / "new" / "n.cfg", "new");
    WriteFile(live / "old.cfg", "kept");
    fs::create_directories(live / "oldfolder");
    WriteFile(saved / "line\nreplace forged.cfg", "x");     // a name that holds a line break
    // Runs after all the writing. Equal times leave nothing to tell for same.cfg, the permission
    // bits for mode.cfg and the bytes for sametime.cfg.
    for (const char* name : {"same.cfg", "sametime.cfg", "mode.cfg"})
        fs::last_write_time(live / name, fs::last_write_time(saved / name));
    // The save path is stored without the name, so the preview has to work out dir/Team itself.
    WriteIni({{"Team", live.string(), saved.parent_path().string()}});

    const Result changes = Run({"--diff", "Team"});
    EXPECT_EQ(changes.status, 1);
    // The lines for what a restore would do come first, in the order of their paths, then those
    // for what it leaves alone. The name with a line break is quoted and escaped, so it cannot
    // pass for a second line of the list. The three additions count the folder new/ as well as its
    // file.
    EXPECT_EQ(changes.out,
              "replace  edited.cfg\n"
              "add      \"line\\nreplace forged.cfg\"\n"
              "replace  longer.cfg\n"
              "mode     mode.cfg\n"
              "add      new/\n"
              "add      new/n.cfg\n"
              "replace  sametime.cfg\n"
              "time     touched.cfg\n"
              "keep     old.cfg\n"
              "keep     oldfolder/\n"
              "3 to add, 3 to replace, 1 with other permissions, 1 with another time, 2 only in the live settings "
              "(left alone), 1 unchanged\n");
    EXPECT_EQ(changes.err, "");
    // The preview looks; it stores nothing.
    EXPECT_EQ(ReadFile(dir / kConfigFileName), IniText({{"Team", live.string(), dir.str()}}));

    fs::permissions(live / "mode.cfg", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(Run({"--restore", "Team"}).status, 0);
    const Result none = Run({"--diff", "Team"});
    // Status 1 above means that there are changes, 0 that there are none. Files found only in the
    // live settings do not count as changes.
    EXPECT_EQ(none.status, 0);
    // The eight unchanged entries are the saved files, n.cfg among them; the folder new/ is not
    // counted here.
    EXPECT_EQ(none.out,
              "keep     old.cfg\n"
              "keep     oldfolder/\n"
              "0 to add, 0 to replace, 2 only in the live settings (left alone), 8 unchanged\n");
}

TEST_F(CommandLineTest, DiffTellsARestoreThatWouldFailOrBeRefusedByItsOwnStatus) {
    WriteFile(dir / "Team" / "cfg", "a folder in the save folder");
    WriteFile(dir / "Team" / "file.cfg", "a file in the save folder");
    WriteFile(dir / "live" / "cfg", "a file in the live settings");
    // A folder here meets a file of the same name in the save folder.
    fs::create_directories(dir / "live" / "file.cfg");
    WriteFile(dir / "game" / "player.cfg", "live");
    // The save folder of Solo exists but is empty, so its preview fails over the missing file and
    // not over a missing folder.
    fs::create_directories(dir / "Solo");
    WriteIni({{"Team", Path("live"), dir.str()},
              {"Solo", Path("game"), dir.str(), false, "player.cfg"},
              {"Nowhere", Path("live"), Path("nosave")}});

    // A folder over a file and a file over a folder: RESTORE would stop there.
    fs::remove(dir / "live" / "cfg");
    WriteFile(dir / "live" / "cfg", "file");
    fs::remove_all(dir / "Team" / "cfg");
    // The two conflicts now run in opposite directions: cfg is a folder in the save folder and a
    // file in the live settings, file.cfg the other way round.
    fs::create_directories(dir / "Team" / "cfg");
    const Result conflict = Run({"--diff", "Team"});
    // A script can tell this from the status 1 of a preview that merely found changes.
    EXPECT_EQ(conflict.status, cli::kExitRefused);
    // A conflict counts neither as an addition nor as a replacement, so both of those numbers stay
    // 0.
    EXPECT_EQ(conflict.out,
              "conflict cfg/ (a folder on one side, a file on the other: RESTORE would fail here)\n"
              "conflict file.cfg (a folder on one side, a file on the other: RESTORE would fail here)\n"
              "0 to add, 0 to replace, 2 in conflict, 0 only in the live settings (left alone), 0 unchanged\n");

    // The saved file of a one-file configuration is missing: an error, not "nothing to change".
    const Result missing = Run({"--diff", "Solo"});
    EXPECT_EQ(missing.status, cli::kExitRefused);
    EXPECT_EQ(missing.out, "");
    // The message gives the full path with the name Solo added, although the stored save path is
    // the folder above.
    EXPECT_EQ(missing.err, "The saved file \"" + Path("Solo") + "/player.cfg\" is missing, so RESTORE would have "
                           "nothing to copy.\n");

    // Refusals.
    EXPECT_EQ(Run({"--diff", "Nowhere"}).status, cli::kExitRefused);
    EXPECT_EQ(Run({"--diff", "Nobody"}).status, cli::kExitRefused);
}

// ---------------------------------------------------------------------------------------------
// The launch wrapper.

class WrapperTest : public CommandLineTest {
protected:
    // Kept as a member so that the tests can reach the live tree that SetUp made.
    fs::path live;
    void SetUp() override {
        live = MakeSettings("live");
        // Both rows share one live folder. The save folder of NoSave is not made, so its restore
        // is refused.
        WriteIni({{"Team", live.string(), Path("Team")}, {"NoSave", live.string(), Path("nosave")}});
        ASSERT_EQ(Run({"--backup", "Team"}).status, 0);
        // Written after the backup, so "bind w forward" in the live folder later proves that a
        // restore took place.
        WriteFile(live / "config.cfg", "changed before the game");
    }
    // A command that writes its arguments, one a line, into `file` and ends with `status`.
    static std::vector<std::string> Recorder(const std::string& file, int status) {
        // After -c and its script, the shell takes the next argument as $0. The last "sh" fills
        // that place, so whatever a test appends starts at $1 and "$@" passes on exactly those
        // arguments.
        return {"/bin/sh", "-c", "printf '%s\\n' \"$@\" > '" + file + "'; exit " + std::to_string(status), "sh"};
    }
};

TEST_F(WrapperTest, RestoresThenRunsTheCommandWithItsArgumentsAndStatus) {
    std::vector<std::string> line = {"--restore", "Team", "--"};
    for (const std::string& a : Recorder("args.txt", 7))
        line.push_back(a);
    // A shell would split, expand or drop these if they were joined into one line. --keep-going is
    // an option of the wrapper too, but after -- it belongs to the command.
    for (const char* a : {"with blanks", "two  blanks", "$HOME", "*", "--keep-going", ""})
        line.push_back(a);
    const Result result = Run(line);
    // The status of the command becomes that of the wrapper; 7 cannot be mistaken for a failure of
    // the restore, which gives 1.
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.err, "");
    // The empty argument at the end appears as an empty line, so it was not lost.
    EXPECT_EQ(ReadFile(dir / "args.txt"), "with blanks\ntwo  blanks\n$HOME\n*\n--keep-going\n\n");
    EXPECT_EQ(ReadFile(live / "config.cfg"), "bind w forward");   // restored before it ran
}

TEST_F(WrapperTest, FailedRestoreDoesNotRunTheCommandUnlessKeepGoing) {
    std::vector<std::string> line = {"--restore", "NoSave", "--"};
    for (const std::string& a : Recorder("ran.txt", 0))
        line.push_back(a);
    const Result refused = Run(line);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, std::string(rules::kDestinationHasNoData) + "\n");
    // The command did not start at all: even with no arguments, the shell would have created this
    // file.
    EXPECT_FALSE(fs::exists(dir / "ran.txt"));

    // The line is used again. With the option in front it has eight entries; the last is the "sh"
    // for $0, and the one before it, at index 6, is the script that is replaced.
    line.insert(line.begin(), "--keep-going");
    line.back() = "sh";
    line[line.size() - 2] = "printf ran > ran.txt; exit 3";
    const Result kept = Run(line);
    // The command's own status wins over the failed restore, because --keep-going asked for the
    // command to run regardless.
    EXPECT_EQ(kept.status, 3);
    EXPECT_EQ(ReadFile(dir / "ran.txt"), "ran");
}

TEST_F(WrapperTest, BackupAfterSavesWhatTheCommandChanged) {
    const std::string change = "printf 'bind w sprint' > '" + (live / "config.cfg").string() + "'";
    const Result result = Run({"--restore", "Team", "--backup-after", "--", "/bin/sh", "-c", change});
    EXPECT_EQ(result.status, 0) << result.err;
    // Shows the order restore, command, backup: a backup made before the command ran would have
    // stored "bind w forward".
    EXPECT_EQ(ReadFile(dir / "Team" / "config.cfg"), "bind w sprint");
}

// The saved configuration is written over only with settings that came from it and that a
// command left after it finished.
TEST_F(WrapperTest, BackupAfterIsSkippedAfterAFailedRestoreOrACommandEndedByASignal) {
    const std::string skipped = "The backup into ";
    // The restore was refused, the command ran all the same: the live settings are not NoSave's.
    const Result refused = Run({"--restore", "NoSave", "--keep-going", "--backup-after", "--", "/bin/sh", "-c", "exit 0"});
    // The skipped backup does not change the status, which stays that of the command.
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.err, std::string(rules::kDestinationHasNoData) + "\n" + skipped +
                               "NoSave after the command was skipped: the restore before it did not succeed, so the "
                               "live settings are not NoSave's and its saved settings stay as they were.\n");
    // Had the backup run, it would have filled NoSave's folder with settings that belong to Team.
    EXPECT_FALSE(fs::exists(dir / "nosave"));

    // The game crashed half-way through writing its settings.
    const std::string crash = "printf 'half' > '" + (live / "config.cfg").string() + "'; kill -KILL $$";
    // The shell writes half of the settings and then kills itself with a signal that no program
    // can catch.
    const Result crashed = Run({"--restore", "Team", "--backup-after", "--", "/bin/sh", "-c", crash});
    // A command ended by a signal gives 128 plus the signal's number, here 137, as shells do.
    EXPECT_EQ(crashed.status, 128 + 9);
    EXPECT_EQ(crashed.err, skipped + "Team after the command was skipped: the command was ended by signal 9, so what "
                                     "it left may be half-written; the saved settings stay as they were.\n");
    // The saved copy is now the one good copy, since the live file holds just the half that was
    // written.
    EXPECT_EQ(ReadFile(dir / "Team" / "config.cfg"), "bind w forward");
    EXPECT_EQ(ReadFile(live / "config.cfg"), "half");
}

TEST_F(WrapperTest, AScriptWithoutInterpreterLineIsRunByTheShell) {
    WriteFile(dir / "game", "printf ran > ran.txt\nexit 6\n");
    // The file may be executed, but without a #! line the system refuses to start it directly, so
    // it has to be handed to a shell.
    fs::permissions(dir / "game", fs::perms::owner_all);
    const Result result = Run({"--restore", "Team", "--", (dir / "game").string()});
    EXPECT_EQ(result.status, 6) << result.err;
    EXPECT_EQ(ReadFile(dir / "ran.txt"), "ran");
}

TEST_F(WrapperTest, ACommandThatCannotStart) {
    const Result result = Run({"--restore", "Team", "--", "/nonexistent/game", "-x"});
    // 127 is what a shell gives for a command it cannot find. The restore of Team succeeded, so
    // this status comes from the failed start alone.
    EXPECT_EQ(result.status, 127);
    EXPECT_EQ(result.err, "Cannot run \"/nonexistent/game\": No such file or directory\n");
}

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// A configuration file edited by hand or by another program.

TEST_F(CommandLineTest, StoringTheLongerSavePathChangesOnlyThatEntry) {
    // The configuration below names this folder as live, and the backup needs data in it.
    MakeSettings("live");
    // Comments, keys the program does not know, LF line ends, blanks, a value longer than a path
    // holds, and a configuration after a gap in the numbering: all stay byte for byte.
    const std::string head = "; my settings\n[OPTION0]\nIsDirectory=1\nRestorePath=" + Path("live") +
                             "\nSavePath=" + Path("saves");
    // The file is split exactly where the new text belongs: head ends with the old value of
    // SavePath. The path of 300 bytes is longer than the 259 a field holds, the numbering jumps
    // from OPTION1 to OPTION3, and the last line has no line end.
    const std::string tail = "\nOptionName=Team\nColour = blue\n\n[OPTION1]\nIsDirectory=1\nRestorePath=" +
                             std::string(300, 'r') + "\nSavePath=x\nOptionName=Long\n[OPTION3]\nIsDirectory=1\n"
                             "OptionName=AfterTheGap\n[Main]\nNumberItems=4\nExtra=kept";
    WriteFile(dir / kConfigFileName, head + tail);
    const Result result = Run({"--backup", "Team"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Putting /Team between the two halves must give the whole file. Writing the list out afresh
    // would lose the comment, the unknown keys and the long path.
    EXPECT_EQ(ReadFile(dir / kConfigFileName), head + "/Team" + tail);
    EXPECT_EQ(ReadFile(dir / "saves" / "Team" / "config.cfg"), "bind w forward");
}

TEST_F(CommandLineTest, AConfigurationFileThatCannotBeReadIsReportedAndLeftAlone) {
    struct Case {
        std::string what;
        std::function<void()> make;
        std::string why;
    };
    // The length 20 is given because the text holds zero bytes, which would end it early. The
    // literal is in two parts because the E of ELF is a hexadecimal digit and would otherwise be
    // read as part of the \x7f before it.
    const std::string content = std::string("\x7f" "ELF\0\0garbage[Main]\0", 20);
    const Case cases[] = {
        {"binary", [&] { WriteFile(dir / kConfigFileName, content); },
         "it holds binary data, not the text of a configuration file"},
        {"no list", [&] { WriteFile(dir / kConfigFileName, "hello\nworld\n"); },
         "it is not a configuration file of Brindlecast (it has no NumberItems entry in [Main])"},
        {"folder", [&] { fs::create_directories(dir / kConfigFileName); }, "it is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all also copes with the folder that a case may have left under this name.
        fs::remove_all(dir / kConfigFileName);
        c.make();
        // The folder case has no bytes to compare, so for that one only the kind of the entry is
        // checked.
        const bool isFile = fs::is_regular_file(dir / kConfigFileName);
        const std::string before = isFile ? ReadFile(dir / kConfigFileName) : "";
        const std::string message = "The configuration file " + Path(kConfigFileName) + " cannot be read: " + c.why +
                                    ". Nothing was done, and the file was left as it is.\n";
        // Reading and writing commands alike must stop with the same message before they look for
        // a configuration.
        for (const std::vector<std::string>& line :
             {std::vector<std::string>{"--list"}, {"--backup", "Team"}, {"--restore", "Team"}, {"--undo", "Team"}}) {
            const Result result = Run(line);
            EXPECT_EQ(result.status, 1) << line[0];
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, message);
        }
        // The preview reports this with its own status, since 1 would mean that it had found
        // changes.
        EXPECT_EQ(Run({"--diff", "Team"}).status, cli::kExitRefused);
        EXPECT_EQ(fs::is_regular_file(dir / kConfigFileName), isFile);
        if (isFile) {
            EXPECT_EQ(ReadFile(dir / kConfigFileName), before);
        }
    }
    // An empty file holds an empty list, as no file does.
    fs::remove_all(dir / kConfigFileName);
    WriteFile(dir / kConfigFileName, "");
    // Only a file with content has to prove that it is a configuration file, by its NumberItems
    // entry.
    EXPECT_EQ(Run({"--list"}).status, 0);
}

TEST_F(CommandLineTest, UnsafePathsAndNamesFromAnEditedFileAreRefused) {
    const fs::path live = MakeSettings("live");
    WriteFile(dir / "above.cfg", "must stay");
    WriteFile(dir / "afile", "a file, not a folder");
    WriteFile(dir / "Cfg", "a file where a save folder would be");
    // Used as a configuration name below. The save path already ends in it, so nothing is added
    // and the save folder is the home folder itself.
    const std::string homeName = home.path().filename().string();
    // The 260 letters alone are more than the 259 bytes of a path, wherever the temporary folder
    // lies.
    const std::string longPath = Path("saves/") + std::string(260, 'x');
    // The order counts: Long is the eleventh row and so becomes [OPTION10], the section that its
    // message names. Dup and dup differ in case alone and stand for two separate configurations.
    WriteIni({{"..", live.string(), Path("saves")},
              {".", live.string(), Path("saves")},
              {"a/b", live.string(), Path("saves")},
              {"Brindlecast", live.string(), dir.str()},
              {"Cfg", live.string(), dir.str()},
              {"Through", live.string(), Path("afile")},
              {homeName, live.string(), home.str()},
              {"Work", dir.str(), Path("Work")},
              {"Up", dir.path().parent_path().string(), Path("Up")},
              {"Home", home.str(), Path("Home")},
              {"Long", live.string(), longPath},
              {"Dup", live.string(), Path("first")},
              {"dup", live.string(), Path("second")}});
    // Gives the three save folders some content, so that the restores below are refused for their
    // live folders and not for missing data.
    fs::create_directories(dir / "Work" / "Work");
    fs::create_directories(dir / "Up" / "Up");
    fs::create_directories(dir / "Home" / "Home");
    // As a folder name, ".." would turn saves/.. into the working folder, and "a/b" would reach
    // down two levels.
    auto notAFolderName = [](const std::string& name) {
        return "\"" + name + "\" cannot be the name of a folder, so it cannot name a save folder. Choose a different "
                             "name.\n";
    };
    const std::string live_ = "The live settings folder \"";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // The backups are refused for where they would write, the restores and the import for the live
    // folder they would write over. The name ".." is refused in both directions.
    const Case cases[] = {
        {{"--backup", ".."}, notAFolderName("..")},
        {{"--restore", ".."}, notAFolderName("..")},
        {{"--backup", "."}, notAFolderName(".")},
        {{"--backup", "a/b"}, notAFolderName("a/b")},
        {{"--backup", "Brindlecast"},
         "\"Brindlecast\" is the name of one of Brindlecast's own files. Choose a different name.\n"},
        {{"--backup", "Cfg"}, "The save path \"" + Path("Cfg") + "\" is a file, not a folder. BACKUP does not write "
                                                                  "there.\n"},
        {{"--backup", "Through"}, "The save path \"" + Path("afile") + "/Through\" lies under \"" + Path("afile") +
                                      "\", which is a file, not a folder. BACKUP does not write there.\n"},
        {{"--backup", homeName}, "The save folder \"" + home.str() + "\" holds your home folder. BACKUP does not "
                                                                      "write there.\n"},
        {{"--restore", "Work"}, live_ + dir.str() + "\" holds the program's own folder, so RESTORE does not write "
                                                    "over it.\n"},
        {{"--restore", "Up"}, live_ + dir.path().parent_path().string() +
                                  "\" holds the program's own folder, so RESTORE does not write over it.\n"},
        {{"--restore", "Home"}, live_ + home.str() + "\" is your home folder itself, so RESTORE does not write over "
                                                     "it.\n"},
        {{"--import", "Home", (dir / "above.cfg").string()},
         live_ + home.str() + "\" is your home folder itself, so IMPORT does not write over it.\n"},
        {{"--backup", "Long"}, "The entry SavePath of [OPTION10] in " + Path(kConfigFileName) +
                                   " is longer than the 259 bytes a path can hold, so it would be cut and that "
                                   "configuration is not used. Shorten it in the file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 1);
        // The whole message is compared, because it has to tell the user which path or name to
        // change.
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_EQ(ReadFile(dir / "above.cfg"), "must stay");
    EXPECT_EQ(ReadFile(dir / "Cfg"), "a file where a save folder would be");
    EXPECT_EQ(ReadFile(dir / "afile"), "a file, not a folder");
    // A copy that went through "..", or into the home folder, would have left its config.cfg in
    // one of these two places.
    EXPECT_FALSE(fs::exists(dir / "config.cfg"));
    EXPECT_FALSE(fs::exists(home / "config.cfg"));

    // Names are looked up exactly.
    ASSERT_EQ(Run({"--backup", "dup"}).status, 0);
    // The second path was used, with the name added to it. Dup, which differs only in case, was
    // not touched.
    EXPECT_TRUE(fs::exists(dir / "second" / "dup" / "config.cfg"));
    EXPECT_FALSE(fs::exists(dir / "first"));
}

// Two copies never work on folders one of which holds the other, whichever starts first.
TEST_F(CommandLineTest, OverlappingFoldersAreNeverCopiedAtOnce) {
    const fs::path live = MakeSettings("live");
    WriteFile(live / "dir01" / "a.cfg", "a");
    // The live folder of Inner lies inside that of Team, so work on one would also change files of
    // the other.
    WriteIni({{"Team", live.string(), Path("Team")}, {"Inner", (live / "dir01").string(), Path("Inner")}});
    ASSERT_EQ(Run({"--backup", "Team"}).status, 0);
    ASSERT_EQ(Run({"--backup", "Inner"}).status, 0);
    {
        // Another copy works inside the live folder (named through a link): RESTORE of the whole
        // folder waits for it.
        fs::create_directory_symlink(live / "dir01", dir / "link");
        // The link's own path has nothing in common with the live folder, so the clash shows only
        // once the link is followed.
        const operations::FolderLocks inside({(dir / "link").string()});
        ASSERT_TRUE(inside.Held());
        const Result result = Run({"--restore", "Team"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, operations::BusyFolderMessage(live.string()) + "\n");
    }
    {
        // Another copy works on the folder that holds the live folder.
        const operations::FolderLocks outside({live.string()});
        ASSERT_TRUE(outside.Held());
        const Result result = Run({"--restore", "Inner"});
        EXPECT_EQ(result.status, 1);
        // Both blocks expect the same folder in the message: above it is the one to be restored,
        // here it is the one that the other side holds.
        EXPECT_EQ(result.err, operations::BusyFolderMessage(live.string()) + "\n");
    }
    // With both locks gone, each of the two restores works, so the refusals above were due to the
    // locks.
    EXPECT_EQ(Run({"--restore", "Inner"}).status, 0);
    EXPECT_EQ(Run({"--restore", "Team"}).status, 0);
}

TEST_F(CommandLineTest, DetectListsTheNinePrograms) {
    // Fixes the variables of the user's session, so that the result does not depend on who runs
    // the test.
    ScopedEnv config("XDG_CONFIG_HOME", nullptr), data("XDG_DATA_HOME", nullptr), user("USER", "player");
    testing_support::FakePrefix prefix(home / "prefix");
    testing_support::Touch(prefix.AppData() / "teamspeak2/TeamSpeak.Conf");
    prefix.Save();
    // Set once the prefix is complete; the search then looks in this one and not in one that
    // belongs to the user.
    ScopedEnv wine("WINEPREFIX", prefix.Root().c_str());
    const Result result = Run({"--detect"});
    EXPECT_EQ(result.status, 0);
    // All nine programs get a line in a fixed order, found or not. TeamSpeak is the one with a
    // path, since only its file was made.
    EXPECT_EQ(result.out,
              "TeamSpeak\t" + (prefix.AppData() / "teamspeak2/TeamSpeak.Conf").string() + "\n"
              "Ventrilo\tnot installed\n"
              "Call of Duty 4\tnot installed\n"
              "Medal of Honor Allied Assault\tnot installed\n"
              "Medal of Honor - Spearhead\tnot installed\n"
              "Titan Quest\tnot installed\n"
              "Titan Quest - Immortal Throne\tnot installed\n"
              "Call of Duty World At War\tnot installed\n"
              "Diablo II / LOD\tnot installed\n");
}

#ifdef PROGRAM_PATH
// The real program: with arguments it never starts the toolkit, so it runs with no display.
TEST_F(CommandLineTest, TheProgramRunsItsCommandLineWithoutADisplay) {
    // The live folder is not created: --list shows its path all the same, while the backup has to
    // fail with 1.
    WriteIni({{"Team", Path("live"), Path("Team")}});
    struct Case {
        std::string arguments;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"--list", 0, "Team\tfolder\t" + Path("live") + "\t" + Path("Team") + "\n"},
        {"--version", 0, "Brindlecast 1.2\n"},
        {"--backup Team", 1, ""},
        {"--frobnicate", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Both display variables are taken out of the environment, so a start of the toolkit would
        // fail. The error output is dropped because the pipe carries standard output alone.
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY '" PROGRAM_PATH "' --folder '" + dir.str() +
                                    "' " + c.arguments + " 2>/dev/null";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[256];
        // Reads until the program closes its end, so that a full pipe cannot hold it up before
        // pclose waits for it.
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        const int status = ::pclose(pipe);
        // The exit status below has a meaning only if the program ended by itself and not through
        // a signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(out, c.out);
    }
}
#endif

} // namespace

namespace {

// --undo-delete brings back a configuration deleted in the window, with its save folder, into
// Brindlecast.ini; not while the window is open, not over a configuration or a folder that took
// its place since.
TEST_F(CommandLineTest, UndoDeleteBringsBackTheConfigurationAndItsSaveFolder) {
    MakeSettings("live");
    WriteFile(dir / "Team" / "config.cfg", "saved");
    WriteIni({{"Other", Path("live"), Path("other")}});
    // The deletion is made through the operations code that keeps deleted configurations, so no
    // window has to be opened.
    CProgramElement team;
    team.SetOptionName("Team");
    team.SetRestorePath(Path("live"));
    team.SetSavePath(Path("Team"));
    // The flag must be 0 for the file name to count: a nonzero flag empties the stored name, and
    // the name reads as empty while the flag is set.
    team.SetIsDirectory(0);
    team.SetSingleFileName("config.cfg");
    ASSERT_TRUE(operations::KeepDeletedConfiguration(dir.str(), team, true).ok);
    // The save folder has left its place, so if it is there again later, --undo-delete brought it
    // back.
    ASSERT_FALSE(fs::exists(dir / "Team"));

    Result result = Run({"--undo-delete", "Nothing"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "No deleted configuration called \"Nothing\" is kept in " + Path("Brindlecast.undo") + ".\n");
    {
        CInstanceLock window(windowLock);
        // The refusal below has to come from the lock, so the test makes sure that it holds it.
        ASSERT_TRUE(window.IsHeld());
        result = Run({"--undo-delete", "Team"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Brindlecast's window is open, so nothing was brought back: choose \"Undo the last "
                              "Delete\" in its window menu, or close it and run this again.\n");
        EXPECT_FALSE(fs::exists(dir / "Team"));
    }
    // A configuration has since taken the name in lower case. For this check the case of letters
    // does not count, whereas --backup tells Team and team apart.
    WriteIni({{"Other", Path("live"), Path("other")}, {"team", Path("live"), Path("elsewhere")}});
    result = Run({"--undo-delete", "Team"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, operations::NameTakenSinceMessage("Team") + "\n");
    // The refusal comes before the save folder is moved, so it is not left lying there without a
    // configuration.
    EXPECT_FALSE(fs::exists(dir / "Team"));

    WriteIni({{"Other", Path("live"), Path("other")}});
    // The deleted configuration is found under a name in another case, and the message gives the
    // name as it was stored.
    result = Run({"--undo-delete", "team"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Team was brought back with its save folder \"" + Path("Team") + "\".\n");
    EXPECT_EQ(ReadFile(dir / "Team" / "config.cfg"), "saved");
    // The expected entry stands after Other, at the end of the list, and is still a one-file
    // configuration with its file name.
    ConfigRow row{"Team", Path("live"), Path("Team")};
    row.isDirectory = false;
    row.singleFile = "config.cfg";
    EXPECT_EQ(ReadFile(dir / kConfigFileName), IniText({{"Other", Path("live"), Path("other")}, row}));
    EXPECT_EQ(Run({"--undo-delete", "Team"}).status, 1);   // brought back once only
}

} // namespace
