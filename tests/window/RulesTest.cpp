// The window's rules as plain functions: name cleaning, the source choice, protected folders,
// the plans of the copy operations.
#include <gtest/gtest.h>

#include "platform/PathRules.h"
#include "platform/SystemFolders.h"
#include "tests/support/TempDir.h"
#include "window/rules/ConfigurationRules.h"
#include "window/rules/MainWindowRules.h"

using namespace rules;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The cases are written as POSIX paths; on Windows each becomes the same path on drive C:
// ("/a/b" is "C:\a\b", "/" is "C:\"), so the rules meet the paths of their host.
std::string HostPath(std::string_view posixPath) {
#ifdef _WIN32
    std::string path = "C:";
    for (char c : posixPath)
        path += c == '/' ? '\\' : c;
    return path;
#else
    return std::string(posixPath);
#endif
}

const std::string kSep(1, platform::HostSeparator());

} // namespace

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

TEST(SourceChoice, SplitsThePickedPath) {
    struct Case {
        std::string picked;
        bool isFolder;
        std::string restore, file;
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
        auto result = PlanSourceChoice(HostPath(c.picked), c.isFolder, "Deathmatch", HostPath("/tools"));
        ASSERT_TRUE(std::holds_alternative<SourceChoice>(result));
        const auto& choice = std::get<SourceChoice>(result);
#ifdef _WIN32
        // A drive root keeps no backslash once its last one is taken off: "C:".
        EXPECT_EQ(choice.restorePath, c.restore == "/" ? "C:" : HostPath(c.restore));
#else
        EXPECT_EQ(choice.restorePath, c.restore);
#endif
        EXPECT_EQ(choice.singleFileName, c.file);
        EXPECT_EQ(choice.isDirectory, c.isFolder);
        EXPECT_EQ(choice.savePath.has_value(), c.hasSave);
        if (c.hasSave) {
            EXPECT_EQ(*choice.savePath, HostPath("/tools/Deathmatch"));
        }
    }
}

TEST(SourceChoice, RefusesWhatTheFileCannotKeep) {
    const std::string root = HostPath("/");
    EXPECT_EQ(std::get<std::string>(PlanSourceChoice(HostPath("/a\nb"), true, "N", HostPath("/t"))), kPathHasLineBreak);
    // 260 characters do not fit the 259 of a path; 259 do.
    EXPECT_EQ(std::get<std::string>(PlanSourceChoice(root + std::string(260 - root.size(), 'x'), true, "N", HostPath("/t"))),
              kPathTooLongMessage);
    EXPECT_TRUE(std::holds_alternative<SourceChoice>(
        PlanSourceChoice(root + std::string(259 - root.size(), 'x'), true, "N", HostPath("/t"))));
    // The save path a file choice makes must fit too.
    EXPECT_EQ(std::get<std::string>(PlanSourceChoice(HostPath("/f.cfg"), false, std::string(79, 'n'),
                                                     root + std::string(190, 'w'))),
              kPathTooLongMessage);
}

TEST(ProtectedFolders, AreNeverRemoved) {
    struct Case {
        std::string save;
        bool isProtected;
    };
    // Working directory /opt/tool/run, home /home/me, source /home/me/game/cfg.
    const Case cases[] = {
        {"/", true},
        {"", true},
        {"", true},   // replaced below by a folder inside the system's own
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
    ASSERT_FALSE(platform::SystemFolders().empty());
    const std::string inSystemFolder = platform::SystemFolders().front() + kSep + "brindle";
    for (const Case& c : cases) {
        const std::string save = c.save.empty() ? "" : HostPath(c.save);
        EXPECT_EQ(ProtectedFolderReason(save, HostPath("/home/me/game/cfg"), HostPath("/opt/tool/run"),
                                        HostPath("/home/me")).has_value(),
                  c.isProtected)
            << save;
    }
    EXPECT_TRUE(ProtectedFolderReason(inSystemFolder, HostPath("/home/me/game/cfg"), HostPath("/opt/tool/run"),
                                      HostPath("/home/me")).has_value());
}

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

    record.SetIsDirectory(0);
    record.SetSingleFileName("a.cfg");
    backup = PlanBackup(record);
    ASSERT_TRUE(backup.command);
    EXPECT_EQ(backup.command->op, CommandOp::CopyFile);
    EXPECT_TRUE(backup.createSaveDirectory);

    Plan import = PlanImport(record, (dir / "other.cfg").string(), false);
    ASSERT_TRUE(import.command);
    EXPECT_EQ(import.command->operands[1], (dir / "live" / "a.cfg").string());

    record.SetIsDirectory(1);
    import = PlanImport(record, (dir / "other.cfg").string(), false);
    ASSERT_TRUE(import.command);
    EXPECT_EQ(import.command->operands[1], (dir / "live").string() + kSep);
}

TEST(SavePathWithName, AppendsOnlyAMissingSuffix) {
    CProgramElement record;
    record.SetOptionName("cfg");
    record.SetSavePath(HostPath("/tool/Cfg"));
    EXPECT_FALSE(SavePathWithName(record));
    record.SetOptionName("Other");
    EXPECT_EQ(SavePathWithName(record), std::optional<std::string>(HostPath("/tool/Cfg/Other")));
    record.SetSavePath(HostPath("/toolOther"));   // ends with the name but not with separator + name
    EXPECT_EQ(SavePathWithName(record), std::optional<std::string>(HostPath("/toolOther/Other")));
}

#ifndef _WIN32
// Linux's system folders by name; on Windows the one system folder is the Windows folder.
TEST(SystemFolderRefusal, NamesTheFolder) {
    EXPECT_EQ(SystemFolderRefusal("/usr/share/x", "/home/a"), std::optional<std::string>("Directory names cannot include  /usr"));
    EXPECT_EQ(SystemFolderRefusal("/home/a", "/var"), std::optional<std::string>("Directory names cannot include  /var"));
    EXPECT_FALSE(SystemFolderRefusal("/usrlocal", "/variety"));
}
#else
TEST(SystemFolderRefusal, NamesTheWindowsFolder) {
    const std::string windows = platform::SystemFolders().front();
    EXPECT_EQ(SystemFolderRefusal(windows + "\\System32\\x", "C:\\Users\\a"),
              std::optional<std::string>("Directory names cannot include  " + windows));
    EXPECT_FALSE(SystemFolderRefusal(windows + "x", "C:\\Users\\a"));
}
#endif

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

    WriteFile(work / "saves" / "Old" / "a.cfg", "saved");
    record.SetSavePath((work / "saves" / "Old").string());
    plan = PlanRenameMove(record, "New", work.str(), home.str());
    ASSERT_TRUE(plan.command);
    EXPECT_EQ(plan.command->op, CommandOp::Move);
    EXPECT_EQ(plan.command->text, "move \"" + (work / "saves" / "Old").string() + "\"  \"" + work.str() + kSep + "New\"");
    EXPECT_EQ(plan.what, kWhatRename);
}
