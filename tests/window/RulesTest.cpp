// The window's rules as plain functions: name cleaning, the source choice, protected folders,
// the plans of the copy operations.
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "window/rules/ConfigurationRules.h"
#include "window/rules/MainWindowRules.h"

using namespace rules;
using testing_support::TempDir;
using testing_support::WriteFile;

// The long case puts each of the ten characters once between the letters a to k, so one that is
// missed shows up in the result at its own place. The case of three dots shows that cleaning may
// leave an empty name and reports no error.
TEST(CleanConfigName, RemovesTheTenCharactersOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"...", ""},
        {"My.Config", "MyConfig"},
        {"C:\\", "C"},
        {"a/b\\c:d*e?f\"g.h<i>j|k", "abcdefghijk"},
        {"  spaced  ", "  spaced  "},          // blanks are kept
        {"Zoë.cfg", "Zoëcfg"},                 // multi-byte characters survive
        {"日本.語", "日本語"},
    };
    for (const auto& [typed, clean] : cases)
        EXPECT_EQ(CleanConfigName(typed), clean) << typed;
}

// A folder is kept whole as the restore path with an empty file name. A file is split at its last
// slash, so /games/cfg/player.cfg gives /games/cfg and player.cfg, and /top.cfg gives the root
// itself, not an empty path.
TEST(SourceChoice, SplitsThePickedPath) {
    struct Case {
        std::string picked;
        bool isFolder;
        std::string restore, file;
        // A picked file also brings a new save path; a picked folder leaves it unset.
        bool hasSave;
    };
    const Case cases[] = {
        {"/games/profiles", true, "/games/profiles", "", false},
        {"/games/a", true, "/games/a", "", false},              // a one-character folder is kept
        {"/games/cfg/player.cfg", false, "/games/cfg", "player.cfg", true},
        {"/games/x", false, "/games", "x", true},               // and a one-character file
        {"/games/.cfg", false, "/games", ".cfg", true},
        {"/", false, "/", "", true},                            // the root is not a folder entry
        {"/top.cfg", false, "/", "top.cfg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        auto result = PlanSourceChoice(c.picked, c.isFolder, "Deathmatch", "/tools");
        // The result holds either a choice or a refusal text, and std::get throws on the wrong
        // one, so the kind is settled first.
        ASSERT_TRUE(std::holds_alternative<SourceChoice>(result));
        const auto& choice = std::get<SourceChoice>(result);
        EXPECT_EQ(choice.restorePath, c.restore);
        EXPECT_EQ(choice.singleFileName, c.file);
        EXPECT_EQ(choice.isDirectory, c.isFolder);
        EXPECT_EQ(choice.savePath.has_value(), c.hasSave);
        // The save path is the last argument, a slash and the configuration name: /tools and
        // Deathmatch give /tools/Deathmatch.
        if (c.hasSave) {
            EXPECT_EQ(*choice.savePath, "/tools/Deathmatch");
        }
    }
}

// A refusal comes back as the string alternative. The length limit is pinned from both sides: a
// slash and 259 letters make 260 characters and are refused, while 259 pass. In the last case the
// picked path is short, but the save path would take 191 + 1 + 79 = 271.
TEST(SourceChoice, RefusesWhatTheFileCannotKeep) {
    EXPECT_EQ(std::get<std::string>(PlanSourceChoice("/a\nb", true, "N", "/t")), kPathHasLineBreak);
    EXPECT_EQ(std::get<std::string>(PlanSourceChoice("/" + std::string(259, 'x'), true, "N", "/t")),
              kPathTooLongMessage);
    EXPECT_TRUE(std::holds_alternative<SourceChoice>(PlanSourceChoice("/" + std::string(258, 'x'), true, "N", "/t")));
    // The save path a file choice makes must fit too.
    EXPECT_EQ(std::get<std::string>(PlanSourceChoice("/f.cfg", false, std::string(79, 'n'), "/" + std::string(190, 'w'))),
              kPathTooLongMessage);
}

// A folder is protected when it is the source, working or home folder or lies above one of them,
// since removing it would take that folder along. Folders below them stay removable. Names are
// compared whole: /opt/tool/running only shares its first letters with /opt/tool/run. A slash at
// the end makes no difference.
TEST(ProtectedFolders, AreNeverRemoved) {
    struct Case {
        std::string save;
        bool isProtected;
    };
    // Working directory /opt/tool/run, home /home/me, source /home/me/game/cfg.
    const Case cases[] = {
        {"/", true},
        {"", true},
        {"/etc/brindle", true},
        {"/opt/tool/run", true},
        {"/opt/tool", true},
        {"/opt/tool/run/", true},
        {"/home/me", true},
        {"/home", true},
        {"/home/me/game/cfg", true},
        {"/home/me/game", true},
        {"/opt/tool/run/Team", false},
        {"/opt/tool/running", false},
        {"/home/me/saves/Team", false},
        {"/home/me/game/cfg2", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProtectedFolderReason(c.save, "/home/me/game/cfg", "/opt/tool/run", "/home/me").has_value(),
                  c.isProtected)
            << c.save;
    }
}

// The plans are only built here, so Team never comes into being and the restore plan has a message
// to give. One record serves all the steps, and each step depends on what the earlier ones set.
TEST(CopyPlans, BuildTheRightCommands) {
    TempDir dir;
    WriteFile(dir / "live" / "a.cfg", "x");
    CProgramElement record;
    record.SetOptionName("Team");
    record.SetRestorePath((dir / "live").string());
    record.SetSavePath((dir / "Team").string());
    record.SetIsDirectory(1);

    Plan backup = PlanBackup(record);
    ASSERT_TRUE(backup.command);
    EXPECT_EQ(backup.command->op, CommandOp::XCopy);
    EXPECT_EQ(backup.command->operands, (std::vector<std::string>{(dir / "live").string(), (dir / "Team").string()}));
    EXPECT_EQ(backup.what, kWhatBackup);
    EXPECT_FALSE(backup.createSaveDirectory);

    // Nothing saved yet: nothing to restore.
    EXPECT_EQ(PlanRestore(record).message, std::optional<std::string>(kDestinationHasNoData));

    // For a single file the plan asks for the save folder to be created; the folder backup above
    // does not.
    record.SetIsDirectory(0);
    record.SetSingleFileName("a.cfg");
    backup = PlanBackup(record);
    ASSERT_TRUE(backup.command);
    EXPECT_EQ(backup.command->op, CommandOp::CopyFile);
    EXPECT_TRUE(backup.createSaveDirectory);

    // The second operand is the target: the imported file takes the name a.cfg of the configured
    // file, not its own name other.cfg.
    Plan import = PlanImport(record, (dir / "other.cfg").string(), false);
    ASSERT_TRUE(import.command);
    EXPECT_EQ(import.command->operands[1], (dir / "live" / "a.cfg").string());

    // The file name a.cfg is still set in the record, yet the target is now the live folder with a
    // slash at its end: the directory flag decides, not the leftover name.
    record.SetIsDirectory(1);
    import = PlanImport(record, (dir / "other.cfg").string(), false);
    ASSERT_TRUE(import.command);
    EXPECT_EQ(import.command->operands[1], (dir / "live").string() + "/");
}

// An empty result means that the path already ends with the name. Case is ignored in that
// comparison, so cfg matches /tool/Cfg.
TEST(SavePathWithName, AppendsOnlyAMissingSuffix) {
    CProgramElement record;
    record.SetOptionName("cfg");
    record.SetSavePath("/tool/Cfg");
    EXPECT_FALSE(SavePathWithName(record));
    record.SetOptionName("Other");
    EXPECT_EQ(SavePathWithName(record), std::optional<std::string>("/tool/Cfg/Other"));
    record.SetSavePath("/toolOther");   // ends with the name but not with separator + name
    EXPECT_EQ(SavePathWithName(record), std::optional<std::string>("/toolOther/Other"));
}

// Both paths are checked, and the text names the system folder that matched, not the whole path
// given. /usrlocal and /variety pass because a match must end at a separator.
TEST(SystemFolderRefusal, NamesTheFolder) {
    EXPECT_EQ(SystemFolderRefusal("/usr/share/x", "/home/a"), std::optional<std::string>("Directory names cannot include  /usr"));
    EXPECT_EQ(SystemFolderRefusal("/home/a", "/var"), std::optional<std::string>("Directory names cannot include  /var"));
    EXPECT_FALSE(SystemFolderRefusal("/usrlocal", "/variety"));
}

// The plan has three outcomes: a message without a command when the move is refused, neither when
// there is nothing to move, and a command otherwise.
TEST(RenameMove, NeverMovesProtectedFoldersAndSkipsMissingOnes) {
    TempDir work, home;
    WriteFile(home / "notes.txt", "mine");
    CProgramElement record;
    record.SetOptionName("Old");
    record.SetRestorePath((home / "game").string());

    record.SetSavePath(home.str());   // a save path that is the home folder is not moved
    Plan plan = PlanRenameMove(record, "New", work.str(), home.str());
    EXPECT_FALSE(plan.command);
    ASSERT_TRUE(plan.message);
    EXPECT_NE(plan.message->find("home folder"), std::string::npos) << *plan.message;

    record.SetSavePath((work / "missing").string());   // nothing to move
    plan = PlanRenameMove(record, "New", work.str(), home.str());
    EXPECT_FALSE(plan.command);
    EXPECT_FALSE(plan.message);

    // Writing the file also makes the folder saves/Old, without which the plan would be empty as
    // in the step before.
    WriteFile(work / "saves" / "Old" / "a.cfg", "saved");
    record.SetSavePath((work / "saves" / "Old").string());
    plan = PlanRenameMove(record, "New", work.str(), home.str());
    ASSERT_TRUE(plan.command);
    EXPECT_EQ(plan.command->op, CommandOp::Move);
    // The target lies directly in the working folder, not beside the old one: saves/Old becomes
    // New, not saves/New. The text is compared exactly, including the two blanks between the
    // quoted paths.
    EXPECT_EQ(plan.command->text, "move \"" + (work / "saves" / "Old").string() + "\"  \"" + work.str() + "/New\"");
    EXPECT_EQ(plan.what, kWhatRename);
}
