// The window's rules as plain functions: name cleaning, the source choice, protected folders,
// the plans of the copy operations.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#endif

#include <filesystem>
#include <functional>
#include <map>

#include "commands/Interpreter.h"
#include "store/ProgramCollection.h"
#include "platform/PathRules.h"
#include "platform/SystemFolders.h"
#include "tests/support/TempDir.h"
#ifndef _WIN32
#include "tests/support/ChildProcess.h"
#endif
#include "rules/ConfigurationRules.h"
#include "rules/MainWindowRules.h"
#include "rules/OperationTexts.h"

using namespace rules;
using testing_support::ReadFile;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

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

// A string rather than a char, because the tests build paths with expressions such as "a" + kSep +
// "b"; with a char the first plus would move a pointer instead of joining text.
const std::string kSep(1, platform::HostSeparator());

} // namespace

TEST(CleanConfigName, RemovesTheTenCharactersAndTrimsBlanks) {
    // Cleaning can leave nothing at all: "..." and a run of blanks both end as "". CleanConfigName
    // reports no error for that, so its callers have to refuse the empty name, as CreateRefusal
    // and RenameRefusal do further down.
    const std::pair<std::string, std::string> cases[] = {
        {"...", ""},
        {"My.Config", "MyConfig"},
        {"C:\\", "C"},
        {"a/b\\c:d*e?f\"g.h<i>j|k", "abcdefghijk"},
        {"  spaced  ", "spaced"},              // blanks at either end cannot be seen in the list
        {"in  between", "in  between"},        // blanks inside are kept
        {" \t ", ""},                           // blanks only: no name
        {" .Team. ", "Team"},
        {"Zoë.cfg", "Zoëcfg"},                 // multi-byte characters survive
        {"日本.語", "日本語"},
    };
    for (const auto& [typed, clean] : cases)
        EXPECT_EQ(CleanConfigName(typed), clean) << typed;
}

// A picked folder becomes the restore path whole and brings no save path. A picked file is split
// at its last separator, and the save path is made from the working folder and the configuration's
// name: "/games/cfg/player.cfg" gives "/games/cfg", "player.cfg" and "/tools/Deathmatch".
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
        const auto result = PlanSourceChoice(HostPath(c.picked), c.isFolder, "Deathmatch", HostPath("/tools"));
        // The lines below read the choice, so a refusal ends the test here and prints its text. An
        // ASSERT leaves the whole test function, so the rows after a refused one are not run.
        ASSERT_FALSE(result.IsRefused()) << result.Refusal();
        const SourceChoice& choice = result.Result();
#ifdef _WIN32
        // A drive root keeps no backslash once its last one is taken off: "C:".
        EXPECT_EQ(choice.restorePath, c.restore == "/" ? "C:" : HostPath(c.restore));
#else
        EXPECT_EQ(choice.restorePath, c.restore);
#endif
        EXPECT_EQ(choice.singleFileName, c.file);
        EXPECT_EQ(choice.isDirectory, c.isFolder);
        EXPECT_EQ(choice.savePath.has_value(), c.hasSave);
        // The optional is read only in the rows that expect a save path; dereferencing it for a
        // picked folder would be undefined.
        if (c.hasSave) {
            EXPECT_EQ(*choice.savePath, HostPath("/tools/Deathmatch"));
        }
    }
}

// A refusal is matched by its message, so a path refused for another reason fails too. In the last
// case both inputs fit on their own, but on POSIX the save path joined from them has 191 + 1 + 79
// = 271 characters, over the limit of 259.
TEST(SourceChoice, RefusesWhatTheFileCannotKeep) {
    // The root is 1 character on POSIX and 3 on Windows ("C:\"). Taking its size off the filler
    // below keeps the total at exactly 260 or 259 on both.
    const std::string root = HostPath("/");
    EXPECT_EQ(PlanSourceChoice(HostPath("/a\nb"), true, "N", HostPath("/t")).Refusal(), kPathHasLineBreak);
    // 260 characters do not fit the 259 of a path; 259 do.
    EXPECT_EQ(PlanSourceChoice(root + std::string(260 - root.size(), 'x'), true, "N", HostPath("/t")).Refusal(),
              kPathTooLongMessage);
    EXPECT_FALSE(PlanSourceChoice(root + std::string(259 - root.size(), 'x'), true, "N", HostPath("/t")).IsRefused());
    // The save path a file choice makes must fit too.
    EXPECT_EQ(PlanSourceChoice(HostPath("/f.cfg"), false, std::string(79, 'n'), root + std::string(190, 'w')).Refusal(),
              kPathTooLongMessage);
}

// A folder is kept when it is the working folder, the home folder or the live settings, or when it
// holds one of them. A folder inside them may go. Whole path parts are compared, not the start of
// the text: "/opt/tool/running" is free although it begins with "/opt/tool/run".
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
    // Calling front() on an empty container is undefined, so the list is checked before its first
    // folder is taken.
    ASSERT_FALSE(platform::SystemFolders().empty());
    const std::string inSystemFolder = platform::SystemFolders().front() + kSep + "brindle";
    for (const Case& c : cases) {
        // On Windows HostPath makes "C:" out of an empty string, which would test a drive instead
        // of a record without a save path. The empty case therefore goes round it.
        const std::string save = c.save.empty() ? "" : HostPath(c.save);
        EXPECT_EQ(ProtectedFolderReason(save, HostPath("/home/me/game/cfg"), HostPath("/opt/tool/run"),
                                        HostPath("/home/me")).has_value(),
                  c.isProtected)
            << save;
    }
    // A folder inside a system folder is refused as well, unlike one inside the home or working
    // folder. The path need not exist for that.
    EXPECT_TRUE(ProtectedFolderReason(inSystemFolder, HostPath("/home/me/game/cfg"), HostPath("/opt/tool/run"),
                                      HostPath("/home/me")).has_value());
}

// One record is used throughout and switched between folder and single file, so each planner has
// to go by the record's state at the moment of the call. Nothing is run here; the plans are only
// looked at.
TEST(CopyPlans, BuildTheRightCommands) {
    TempDir dir;
    // Only the live folder is written. The restore planned after the backup still finds no saved
    // data, because planning a backup copies nothing.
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

    // As a single file the same record is planned as CopyFile, and the plan asks for the save
    // folder to be created. The folder copy above goes through XCopy and asks for no such step.
    record.SetIsDirectory(0);
    record.SetSingleFileName("a.cfg");
    backup = PlanBackup(record);
    ASSERT_TRUE(backup.command);
    EXPECT_EQ(backup.command->op, CommandOp::CopyFile);
    EXPECT_TRUE(backup.createSaveDirectory);

    // The imported file takes the configured file's name, not its own: "other.cfg" is to land on
    // live/a.cfg, the file the configuration restores.
    Plan import = PlanImport(record, (dir / "other.cfg").string(), false);
    ASSERT_TRUE(import.command);
    EXPECT_EQ(import.command->operands[1], (dir / "live" / "a.cfg").string());

    // For a folder configuration the target is the live folder with a separator at the end, so it
    // reads as a folder to copy into and not as a file called "live".
    record.SetIsDirectory(1);
    import = PlanImport(record, (dir / "other.cfg").string(), false);
    ASSERT_TRUE(import.command);
    EXPECT_EQ(import.command->operands[1], (dir / "live").string() + kSep);
}

// The result is empty when the save path already ends with a separator and the name, compared
// without regard to case: "Cfg" on disk satisfies the name "cfg". A caller must read an empty
// result as "leave the path as it is", not as a failure.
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
    // The message names the system folder that was hit, not the path that was passed. Either
    // argument can cause the refusal, and the last check shows that whole path parts count:
    // "/usrlocal" does not lie in "/usr", nor "/variety" in "/var".
    EXPECT_EQ(SystemFolderRefusal("/usr/share/x", "/home/a"), std::optional<std::string>("Directory names cannot include  /usr"));
    EXPECT_EQ(SystemFolderRefusal("/home/a", "/var"), std::optional<std::string>("Directory names cannot include  /var"));
    EXPECT_FALSE(SystemFolderRefusal("/usrlocal", "/variety"));
}
#else
TEST(SystemFolderRefusal, NamesTheWindowsFolder) {
    // The folder is asked for at run time, because Windows need not be installed under the same
    // path on every machine.
    const std::string windows = platform::SystemFolders().front();
    EXPECT_EQ(SystemFolderRefusal(windows + "\\System32\\x", "C:\\Users\\a"),
              std::optional<std::string>("Directory names cannot include  " + windows));
    EXPECT_FALSE(SystemFolderRefusal(windows + "x", "C:\\Users\\a"));
}
#endif

// Whoever carries a plan out tells the operations apart by the plan's kind alone: every planner
// names its own, whether it plans a command, refuses or finds nothing to do.
TEST(CopyPlans, EachPlanSaysWhichOperationItIs) {
    TempDir work, home;
    WriteFile(work / "live" / "a.cfg", "x");
    WriteFile(work / "Team" / "a.cfg", "saved");
    WriteFile(work / "pick" / "b.cfg", "picked");
    // With no other configuration in the collection, a delete or rename cannot be refused because
    // its save folder is shared, so the outcome depends on the record's own paths.
    ProgramCollection none;
    CProgramElement folder;
    folder.SetOptionName("Team");
    folder.SetRestorePath((work / "live").string());
    folder.SetSavePath((work / "Team").string());
    folder.SetIsDirectory(1);
    // A copy that keeps the name and the folder flag. Its two paths then point at folders that
    // were not written, which is what makes the planners below refuse or find nothing to do.
    CProgramElement empty = folder;   // nothing saved, no live settings: refusals
    empty.SetRestorePath((work / "nothing").string());
    empty.SetSavePath((work / "none").string());
    const Places places{work.str(), home.str()};

    struct Case {
        const char* what;
        // A function rather than a finished plan, so the planner runs inside the loop, under the
        // trace that names its row.
        std::function<Plan()> plan;
        OperationKind kind;
        bool runs;
    };
    // The whole copies plan on their own copy r, so no row can change the record the later rows
    // use. Plan(...) cuts the richer results of PlanCopyBetweenPaths and PlanRenameMove down to
    // their common part, and the kind has to survive that. The refused import picks the live
    // folder itself, which would be copied onto itself.
    const Case cases[] = {
        {"backup", [&] { return PlanBackup(folder); }, OperationKind::Backup, true},
        {"backup refused", [&] { return PlanBackup(empty); }, OperationKind::Backup, false},
        {"restore", [&] { return PlanRestore(folder); }, OperationKind::Restore, true},
        {"restore refused", [&] { return PlanRestore(empty); }, OperationKind::Restore, false},
        {"whole backup", [&] { CProgramElement r = folder; return Plan(PlanCopyBetweenPaths(r, true, places)); },
         OperationKind::Backup, true},
        {"whole restore", [&] { CProgramElement r = folder; return Plan(PlanCopyBetweenPaths(r, false, places)); },
         OperationKind::Restore, true},
        {"whole restore refused",
         [&] { CProgramElement r = empty; return Plan(PlanCopyBetweenPaths(r, false, places)); },
         OperationKind::Restore, false},
        {"import", [&] { return PlanImport(folder, (work / "pick").string(), true, places); }, OperationKind::Import,
         true},
        {"import refused", [&] { return PlanImport(folder, (work / "live").string(), true, places); },
         OperationKind::Import, false},
        {"delete", [&] { return PlanDelete(none, folder, work.str(), home.str()); }, OperationKind::Delete, true},
        {"delete of nothing", [&] { return PlanDelete(none, empty, work.str(), home.str()); },
         OperationKind::Delete, false},
        {"rename", [&] { return Plan(PlanRenameMove(none, folder, "New", work.str(), home.str())); },
         OperationKind::Rename, true},
        {"rename of nothing", [&] { return Plan(PlanRenameMove(none, empty, "New", work.str(), home.str())); },
         OperationKind::Rename, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Plan plan = c.plan();
        EXPECT_EQ(plan.kind, c.kind);
        // Where a command was expected, the planner's message says why there is none, so it is
        // printed with the failure.
        EXPECT_EQ(plan.command.has_value(), c.runs) << plan.message.value_or("");
    }
}

// A rename move can end in three ways, all shown here: a message without a command when the folder
// must stay, neither of them when there is no folder to move, and a command when there is one. A
// missing command alone therefore does not mean a refusal.
TEST(RenameMove, NeverMovesProtectedFoldersAndSkipsMissingOnes) {
    TempDir work, home;
    WriteFile(home / "notes.txt", "mine");
    ProgramCollection none;
    CProgramElement record;
    record.SetOptionName("Old");
    record.SetRestorePath((home / "game").string());

    record.SetSavePath(home.str());   // a save path that is the home folder is not moved
    Plan plan = PlanRenameMove(none, record, "New", work.str(), home.str());
    EXPECT_FALSE(plan.command);
    ASSERT_TRUE(plan.message);
    EXPECT_NE(plan.message->find("home folder"), std::string::npos) << *plan.message;

    // A configuration that was never backed up has no save folder yet. That must not stop its
    // rename or show a message, so both fields stay empty.
    record.SetSavePath((work / "missing").string());   // nothing to move
    plan = PlanRenameMove(none, record, "New", work.str(), home.str());
    EXPECT_FALSE(plan.command);
    EXPECT_FALSE(plan.message);

    WriteFile(work / "saves" / "Old" / "a.cfg", "saved");
    record.SetSavePath((work / "saves" / "Old").string());
    plan = PlanRenameMove(none, record, "New", work.str(), home.str());
    ASSERT_TRUE(plan.command);
    EXPECT_EQ(plan.command->op, CommandOp::Move);
    // The moved folder goes directly below the working folder, not beside its old place:
    // work/saves/Old becomes work/New. The text is compared whole, including the quotes and the
    // two blanks between the paths.
    EXPECT_EQ(plan.command->text, "move \"" + (work / "saves" / "Old").string() + "\"  \"" + work.str() + kSep + "New\"");
    EXPECT_EQ(plan.what, kWhatRename);
}

// A save folder that another configuration's saved copy or live settings use stays where it is:
// Delete removes only the record, the rename keeps the folder. Judged as text and by the real
// folder (links, relative paths).
TEST(SharedSaveFolders, AreNeitherRemovedNorMovedWhileAnotherConfigurationUsesThem) {
    struct Case {
        const char* what;
        std::string otherSave;     // "@" stands for the working folder
        std::string otherSource;
        std::string otherFile;     // the other's single file; empty: a folder configuration
        const char* use;           // how the refusal says it is used; null when the folder may go
    };
    const Case cases[] = {
        {"the same save folder", "@/Shared", "@/elsewhere", "", "its saved copy is there"},
        {"the same save folder, with a trailing separator", "@/Shared/", "@/elsewhere", "", "its saved copy is there"},
        {"a save folder inside", "@/Shared/Inner", "@/elsewhere", "", "its saved copy is there"},
        {"a save folder inside that does not exist yet", "@/Shared/Later", "@/elsewhere", "", "its saved copy is there"},
        {"the same save folder, written relative", "Shared", "@/elsewhere", "", "its saved copy is there"},
        {"the same save folder, through ..", "@/elsewhere/../Shared", "@/elsewhere", "", "its saved copy is there"},
#ifndef _WIN32
        {"the same save folder, through a link", "@/link-to-shared", "@/elsewhere", "", "its saved copy is there"},
        {"live settings through a link", "@/Other", "@/link-to-shared/Inner", "", "its live settings are there"},
#endif
        {"live settings are the folder", "@/Other", "@/Shared", "", "its live settings are there"},
        {"live settings inside", "@/Other", "@/Shared/Inner", "", "its live settings are there"},
        {"a single live file inside", "@/Other", "@/Shared", "player.cfg", "its live settings are there"},
        {"a folder beside it", "@/Other", "@/elsewhere", "", nullptr},
        {"a name that only starts the same", "@/SharedToo", "@/SharedToo/live", "", nullptr},
        {"the folder that holds it", "@", "@/elsewhere", "", nullptr},
    };
    // Every row builds its own folders and collection, so the tree is the same for each spelling
    // of the other configuration's paths.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir work, home;
        WriteFile(work / "Shared" / "Inner" / "b.cfg", "the other's");
        WriteFile(work / "elsewhere" / "x.cfg", "x");
        WriteFile(work / "SharedToo" / "live" / "y.cfg", "y");
#ifndef _WIN32
        fs::create_directory_symlink(work / "Shared", work / "link-to-shared");
#endif
        // "@" alone is the working folder and "@/Shared" is a path below it; substr(2) skips the
        // "@/" because kSep is put in its place. A path without "@" goes through unchanged, which
        // is how "Shared" stays relative.
        auto at = [&](const std::string& path) {
            return path[0] == '@' ? work.str() + (path.size() > 1 ? kSep + path.substr(2) : "") : path;
        };
        ProgramCollection collection;
        auto* mine = new CProgramElement;
        mine->SetOptionName("Mine");
        // The live settings of Mine are also the live settings of Other in many rows. Sharing a
        // source is no reason to keep a save folder: the row "a folder beside it" has the same
        // source in both and is allowed.
        mine->SetRestorePath(at("@/elsewhere"));
        mine->SetSavePath(at("@/Shared"));
        mine->SetIsDirectory(1);
        collection.Add(mine);
        auto* other = new CProgramElement;
        other->SetOptionName("Other");
        other->SetIsDirectory(c.otherFile.empty() ? 1 : 0);
        other->SetSingleFileName(c.otherFile);
        other->SetRestorePath(at(c.otherSource));
        other->SetSavePath(at(c.otherSave));
        collection.Add(other);

        // The test does not change the working folder of its process, so the relative row can be
        // recognised only when the planners read "Shared" against the working folder passed to
        // them. Neither plan is run, so the second sees the same tree as the first.
        const Plan removal = PlanDelete(collection, *mine, work.str(), home.str());
        const RenameMovePlan move = PlanRenameMove(collection, *mine, "New", work.str(), home.str());
        // Without a use, both operations must be planned with no message, and the rename must not
        // be told to keep the folder.
        if (!c.use) {
            EXPECT_FALSE(removal.message) << *removal.message;
            EXPECT_TRUE(removal.command);
            EXPECT_FALSE(move.message) << *move.message;
            EXPECT_TRUE(move.command);
            EXPECT_FALSE(move.keepSaveFolder);
            continue;
        }
        // The message quotes the save path as Mine has it recorded, even where Other reaches the
        // folder through "..", a link or a relative path.
        const std::string used = "The save folder \"" + mine->GetSavePath() +
                                 "\" is still used by the configuration \"Other\": " + c.use + ".";
        EXPECT_FALSE(removal.command) << "removal allowed";
        EXPECT_EQ(removal.message, used + " It was not removed; only the configuration was deleted.");
        EXPECT_FALSE(move.command) << "move allowed";
        // keepSaveFolder separates this outcome from a missing folder, where the move has no
        // command either. The rename itself still goes on, and the record must keep its old save
        // path so that it goes on pointing at its saved copy.
        EXPECT_TRUE(move.keepSaveFolder);
        EXPECT_EQ(move.message,
                  used + " It was not moved: the configuration takes its new name and keeps this save folder.");
    }
}

// Links, mounts, /proc and the system folders of a POSIX system.
#ifndef _WIN32

namespace {

// Everything below `root`, links described and never followed.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // Keyed by the path relative to the root, with what stands there as the value. Two snapshots
    // are equal only if the same entries exist with the same file contents and link targets.
    std::map<std::string, std::string> entries;
    // By default this iterator does not enter linked folders. That matters here, because
    // links/to-top points at a folder that contains the link and following it would lead round in
    // a circle.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = it->path().lexically_relative(root).string();
        // The link question comes first, because is_directory() follows links: a link to the home
        // folder would otherwise be noted as "folder", and a snapshot could not tell when a link
        // was replaced by a real folder.
        if (it->is_symlink())
            entries[relative] = "link -> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            entries[relative] = "folder";
        else
            entries[relative] = "file " + ReadFile(it->path());
    }
    return entries;
}

// A home folder with the live settings in it, the program's working folder, a folder that may
// go, and links into all of them, in one temporary folder:
//   home/notes.txt, home/game/cfg/live.cfg (the source), work/Brindlecast.ini, work/Cfg/a.cfg,
//   spare/Cfg/saved.cfg, sibling/s.cfg, links/{to-home,to-work,to-top,to-source,to-spare,dangling}
struct GuardTree {
    // Members are initialised in the order they are declared. top has to stay first and home
    // before source, since the paths below are built from them.
    TempDir top;
    fs::path home = top / "home";
    fs::path work = top / "work";
    fs::path source = home / "game" / "cfg";

    GuardTree() {
        WriteFile(home / "notes.txt", "mine");
        WriteFile(source / "live.cfg", "live");
        WriteFile(work / "Brindlecast.ini", "[Main]\r\n");
        WriteFile(work / "Cfg" / "a.cfg", "saved here");
        WriteFile(top / "spare" / "Cfg" / "saved.cfg", "saved");
        WriteFile(top / "sibling" / "s.cfg", "s");
        // Creating a symbolic link does not create the folder it lies in, so links/ is made first.
        fs::create_directories(top / "links");
        fs::create_directory_symlink(home, top / "links" / "to-home");
        fs::create_directory_symlink(work, top / "links" / "to-work");
        fs::create_directory_symlink(top.path(), top / "links" / "to-top");
        fs::create_directory_symlink(source, top / "links" / "to-source");
        fs::create_directory_symlink(top / "spare" / "Cfg", top / "links" / "to-spare");
        // The target is never created. A save path that leads here cannot be resolved, which the
        // table below expects to be a refusal and not a free pass.
        fs::create_symlink(top / "nowhere", top / "links" / "dangling");
    }

    // The save path is stored exactly as given, with its trailing slashes, dots and links, so the
    // planners get the raw spelling to judge. The source stays the real live folder in each
    // record.
    CProgramElement Record(const std::string& save) const {
        CProgramElement record;
        record.SetOptionName("Cfg");
        record.SetRestorePath(source.string());
        record.SetSavePath(save);
        record.SetIsDirectory(1);
        return record;
    }
};

} // namespace

// Delete and the rename move judge the folder that would really go: relative paths against the
// working folder, links however they are written, /proc's view of the working folder.
TEST(ProtectedFolders, AreJudgedByTheRealFolder) {
    struct Case {
        std::string save;      // "@" stands for the temporary folder holding the tree
        const char* reason;    // a piece of the refusal; null when the folder may go
    };
    // The links are followed before ".." is applied: "@/links/to-source/.." is home/game, which
    // holds the live settings, while reading it as text would give the harmless folder links/.
    // Where several reasons hold, the program's folder is named first, as for to-top, which
    // contains all three protected folders. /proc/self/cwd leads to the working folder but is
    // refused for lying in /proc.
    const Case cases[] = {
        {"@/links/to-home", "your home folder"},
        {"@/links/to-home/", "your home folder"},
        {"@/links/to-home//", "your home folder"},
        {"@/links/to-home/.", "your home folder"},
        {"@/links/to-work", "program's own folder"},
        {"@/links/to-work/", "program's own folder"},
        {"@/links/to-work/.", "program's own folder"},
        {"@/links/to-top", "program's own folder"},
        {"@/links/to-source/", "live settings"},
        {"@/links/to-source/..", "live settings"},
        {"@/links/to-home/game/cfg/..", "live settings"},
        {"@/links/dangling", "cannot be reached"},
        {".", "program's own folder"},
        {"./", "program's own folder"},
        {"..", "program's own folder"},
        {"Cfg/..", "program's own folder"},
        {"../links/to-home", "your home folder"},
        {"/proc/self/cwd/", "system folder /proc"},
        {"@/work/Cfg", nullptr},
        {"Cfg", nullptr},
        {"../sibling", nullptr},
        {"@/spare/Cfg", nullptr},
        {"@/links/to-spare", nullptr},
        {"@/links/to-spare/", nullptr},
    };
    for (const Case& c : cases) {
        GuardTree tree;
        std::string save = c.save;
        // The temporary folder gets its name at run time, so "@" is filled in per row. Rows
        // without it stay relative to the working folder or absolute as written.
        if (save[0] == '@')
            save.replace(0, 1, tree.top.str());
        SCOPED_TRACE(save);
        // The program's process works in its working folder, as the commands assume.
        ScopedWorkingDirectory inWork(tree.work);
        // Taken before the planners run, so the comparison after a refusal also shows that judging
        // a folder leaves the tree untouched.
        const auto before = Snapshot(tree.top.path());
        const CProgramElement record = tree.Record(save);
        ProgramCollection none;

        // Both plans are made before the removal is executed. Afterwards the folder would be gone
        // and the rename would find nothing to move.
        const Plan removal = PlanDelete(none, record, tree.work.string(), tree.home.string());
        const Plan move = PlanRenameMove(none, record, "New", tree.work.string(), tree.home.string());
        if (c.reason) {
            EXPECT_FALSE(removal.command) << "removal allowed";
            EXPECT_FALSE(move.command) << "move allowed";
            EXPECT_NE(removal.message.value_or("").find(c.reason), std::string::npos) << removal.message.value_or("");
            EXPECT_NE(move.message.value_or("").find(c.reason), std::string::npos) << move.message.value_or("");
            EXPECT_EQ(Snapshot(tree.top.path()), before);
            continue;
        }
        EXPECT_FALSE(removal.message.has_value()) << removal.message.value_or("");
        EXPECT_FALSE(move.message.has_value()) << move.message.value_or("");
        // A failure is recorded by hand and the row left, so the missing command is not
        // dereferenced and the remaining rows still run, which an ASSERT would prevent.
        if (!removal.command || !move.command) {
            ADD_FAILURE() << "refused";
            continue;
        }
        // What may go goes (a link as a link), and nothing else.
        fs::path gone = (tree.work / save).lexically_normal();
        // A trailing slash leaves an empty last part, which is taken off here: "links/to-spare/"
        // becomes "links/to-spare". The path was normalised as text on purpose; resolving it would
        // name spare/Cfg, the link's target, and the test would expect the wrong entry to go.
        while (gone.filename().empty() || gone.filename() == ".")
            gone = gone.parent_path();
        const std::string goneEntry = gone.lexically_relative(tree.top.path()).string();
        // Only the removal is carried out. For the row to-spare it has to take the link away and
        // leave spare/Cfg/saved.cfg, which the comparison below checks.
        EXPECT_EQ(ExecuteCommand(*removal.command), 0);
        const auto after = Snapshot(tree.top.path());
        for (const auto& [path, what] : before) {
            // rfind with position 0 asks whether the path starts with the entry. The added slash
            // limits this to what lies inside the folder: work/Cfg takes work/Cfg/a.cfg with it,
            // but a neighbour whose name only begins with "Cfg" must remain.
            if (path == goneEntry || path.rfind(goneEntry + "/", 0) == 0)
                EXPECT_EQ(after.count(path), 0u) << path;
            else
                EXPECT_EQ(after.count(path) ? after.at(path) : "gone", what) << path;
        }
    }
}

// A bind mount of the home folder is the home folder, whatever its path says. Mounting needs
// root and a kernel that lets the test make its own mount namespace.
TEST(ProtectedFolders, ABindMountOfTheHomeFolderIsTheHomeFolder) {
    // unshare and mount need privileges that an ordinary test run lacks, so the case is skipped
    // instead of failing.
    if (!testing_support::RunningAsRoot())
        GTEST_SKIP() << "bind mounts need root";
    GuardTree tree;
    fs::create_directories(tree.top / "mounted");
    const std::string mounted = (tree.top / "mounted").string();
    const auto before = Snapshot(tree.home);
    // Has to differ from 0 (refused) and 1 (not refused), the two results the child gives once the
    // mount stands.
    constexpr int kCannotMount = 77;
    const int result = testing_support::RunInChild([&] {
        // A mount namespace of its own, so the mount never shows outside this child.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(tree.home.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return kCannotMount;
        const CProgramElement record = tree.Record(mounted);
        ProgramCollection none;
        const Plan removal = PlanDelete(none, record, tree.work.string(), tree.home.string());
        const Plan move = PlanRenameMove(none, record, "New", tree.work.string(), tree.home.string());
        // A command that should not exist is really run, so a wrong plan does visible damage to
        // the test's own home folder, and the snapshot at the end catches it.
        if (removal.command)
            ExecuteCommand(*removal.command);
        if (move.command)
            ExecuteCommand(*move.command);
        // Refusing is not enough: the removal must also name the home folder, so that a refusal
        // for another reason, such as a path that cannot be reached, does not pass.
        const bool refused = !removal.command && !move.command && removal.message &&
                             removal.message->find("your home folder") != std::string::npos;
        return refused ? 0 : 1;
    });
    if (result == kCannotMount)
        GTEST_SKIP() << "mount --bind is not allowed here";
    EXPECT_EQ(result, 0) << "the bind mount of the home folder was not refused";
    // The parent looks at the home folder by its real path, after the child and its mount are
    // gone.
    EXPECT_EQ(Snapshot(tree.home), before);
}

// Where desktops keep drives and people's files, against the folders of the system: copying is
// refused only in system folders; Delete and the rename move also keep the shared parent
// folders themselves.
TEST(SystemFolders, DesktopLayouts) {
    // The paths in the table belong to the real system and need not exist on the machine. Nothing
    // is executed, so the rows only ask for judgements; the live folder is a temporary one, which
    // leaves the row's path as the one under test.
    TempDir work, home, live;
    struct Case {
        const char* path;
        bool copyAllowed;     // BACKUP, RESTORE and IMPORT
        bool removeAllowed;   // Delete and the rename move
    };
    // The rows come in pairs that set a folder against its neighbours: "/run/media" is open to
    // copies inside the closed "/run", but "/run/mediafiles" is not, and "/var/homework" does not
    // count as "/var/home". A folder shared by users, such as "/mnt", may be copied into yet not
    // removed. No row allows removal where copying is refused.
    const Case cases[] = {
        {"/media/player/USB/Cfg", true, true},
        {"/media/player", true, true},
        {"/media", true, false},
        {"/mnt/games/Cfg", true, true},
        {"/mnt", true, false},
        {"/mnt/", true, false},
        {"/run/media/player/Games/steamapps/compatdata/1/pfx", true, true},
        {"/run/media/player", true, true},
        {"/run/media", true, false},
        {"/run/media/", true, false},
        {"/run", false, false},
        {"/run/user/1000/Cfg", false, false},
        {"/run/mediafiles/Cfg", false, false},
        {"/proc/self/cwd", false, false},
        {"/sys/kernel", false, false},
        {"/dev/shm/Cfg", false, false},
        {"/usr/share/Cfg", false, false},
        {"/usr/local/games/Cfg", false, false},
        {"/etc/Cfg", false, false},
        {"/boot/Cfg", false, false},
        {"/var", false, false},
        {"/var/lib/Cfg", false, false},
        {"/var/tmp/Cfg", false, false},
        {"/var/home/player/Cfg", true, true},   // Silverblue and its kin keep homes here
        {"/var/home", true, false},
        {"/var/roothome/Cfg", true, true},
        {"/var/mnt/disk/Cfg", true, true},
        {"/var/homework/Cfg", false, false},
        {"/home/player/saves/Cfg", true, true},
        {"/home/player", true, true},
        {"/home", true, false},
        {"/home/", true, false},
        {"/root/Cfg", true, true},
        {"/root", true, false},
        {"/opt/game/Cfg", true, true},
        {"/opt", true, false},
        {"/srv/games/Cfg", true, true},
        {"/srv", true, false},
        {"/homework/Cfg", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The row's path is tried in both positions, since a system folder is refused as the
        // source of a copy as well as its target.
        EXPECT_EQ(!SystemFolderRefusal(c.path, live.str()).has_value(), c.copyAllowed);
        EXPECT_EQ(!SystemFolderRefusal(live.str(), c.path).has_value(), c.copyAllowed);
        CProgramElement record;
        record.SetOptionName("Cfg");
        record.SetRestorePath(live.str());
        record.SetIsDirectory(1);
        // Here the row's path is the picked folder. Only the message is checked.
        const Plan import = PlanImport(record, c.path, true);
        EXPECT_EQ(!import.message.has_value(), c.copyAllowed) << import.message.value_or("");
        const auto reason = ProtectedFolderReason(c.path, live.str(), work.str(), home.str());
        EXPECT_EQ(!reason.has_value(), c.removeAllowed) << reason.value_or("");
    }
}

#endif // _WIN32

TEST(SourceChoice, APickedFileNeverMovesTheSaveFolderOutOfItsFolder) {
    // Each name would put the save folder somewhere it must not be: ".." gives the folder above
    // the working folder, the second one two levels instead of one, and the third the place of a
    // file of the program.
    for (const std::string& name : {std::string(".."), "a" + kSep + "b", std::string("Brindlecast")}) {
        SCOPED_TRACE(name);
        const auto file = PlanSourceChoice(HostPath("/games/x/player.cfg"), false, name, HostPath("/work"));
        ASSERT_TRUE(file.IsRefused());
        // A folder leaves the save path alone.
        EXPECT_FALSE(PlanSourceChoice(HostPath("/games/x"), true, name, HostPath("/work")).IsRefused());
    }
}

TEST(FolderNames, OnlyNamesThatStayOneFolderPass) {
    struct Case {
        std::string name;
        bool posix, windows;   // may name a folder
    };
    // The path rules are passed in, so both columns are tested on either system. The name with a
    // zero byte is given its length of 3; as a plain literal it would end at the zero and be
    // tested as "a", which is allowed.
    const Case cases[] = {
        {"Team", true, true},
        {"Zoë", true, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"...", true, false},       // a trailing period is dropped on Windows
        {"a/b", false, false},
        {"a\\b", false, false},
        {"..\\up", false, false},
        {std::string("a\0b", 3), false, false},
        {"a:b", true, false},
        {"a*b", true, false},
        {"a?b", true, false},
        {"a<b>", true, false},
        {"a|b", true, false},
        {"a\"b", true, false},
        {"tab\there", true, false},
        {"trailing ", true, false},
        {"CON", true, false},
        {"con.txt", true, false},
        {"Lpt1", true, false},
        {"COM9", true, false},
        {"COM0", true, true},
        {"CONSOLE", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two results are checked separately, because a name such as "a:b" or "CON" is fine
        // for one system and refused for the other.
        EXPECT_EQ(!FolderNameRefusal(c.name, platform::kPosixPaths).has_value(), c.posix);
        EXPECT_EQ(!FolderNameRefusal(c.name, platform::kWindowsPaths).has_value(), c.windows);
    }
    // The complete wording is pinned for one name; the table above asks only whether there is a
    // refusal.
    EXPECT_EQ(FolderNameRefusal("..", platform::kPosixPaths),
              std::optional<std::string>("\"..\" cannot be the name of a folder, so it cannot name a save folder. "
                                         "Choose a different name."));
}

TEST(ProgramFileNames, AreKnownOnWindowsWithoutRegardToCase) {
    struct Case {
        std::string name;
        bool posix, windows;
    };
    // The whole name has to match, not its beginning: "Brindlecast.ini.bak" and "Brindlecast2" are
    // free on both systems. Case matters only in the POSIX column, where "BRINDLECAST.INI" is a
    // different file from the program's.
    const Case cases[] = {
        {"Brindlecast", true, true},        {"Brindlecast.exe", true, true},  {"Brindlecast.ini", true, true},
        {"Brindlecast_HELP.txt", true, true}, {"Brindlecast.ico", true, true}, {"Brindlecast.Read", true, true},
        {"Brindlecast.undo", true, true},   {"brindlecast", false, true},     {"BRINDLECAST.INI", false, true},
        {"brindlecast_help.txt", false, true}, {"Brindlecast2", false, false}, {"Brindlecast.ini.bak", false, false},
        {"Brindlecast.share", true, true},  {"BRINDLECAST.SHARE", false, true},
        {"Brindlecast.share.catalogue", true, true},
        {"Brindlecast.machine", true, true}, {"brindlecast.MACHINE", false, true},
        {"Brindlecast.unsaved", true, true}, {"brindlecast.UNSAVED", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsProgramFileName(c.name, platform::kPosixPaths), c.posix);
        EXPECT_EQ(IsProgramFileName(c.name, platform::kWindowsPaths), c.windows);
    }
}

TEST(NameRules, CreateAndRenameRefuseLookAlikesAndTheProgramsOwnNames) {
    TempDir dir;
    ProgramCollection collection;
    // "Team " goes in with its blank at the end, uncleaned. A new "Team" would look the same in
    // the list, so the comparison has to ignore outer blanks of the recorded names too.
    for (const char* name : {"Team ", "Solo"}) {
        auto* record = new CProgramElement();
        record->SetOptionName(name);
        collection.Add(record);
    }
    const std::string own = "\"Brindlecast\" is the name of one of Brindlecast's own files. Choose a different name.";
    struct Case {
        std::string typed;
        // An empty optional means the name is accepted.
        std::optional<std::string> create, rename;
    };
    const Case cases[] = {
        {"Team", kCreateInvalid, kRenameInvalid},        // "Team " is in the list already
        {" team\t", kCreateInvalid, kRenameInvalid},
        {"   ", kCreateInvalid, kRenameInvalid},
        {" solo ", kCreateInvalid, kRenameInvalid},
        {"Brindlecast", own, own},
        {" New ", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The name is cleaned first and judged afterwards, the order the refusals rely on: "
        // team\t" becomes "team", which matches "Team " without regard to case, and "   " becomes
        // the empty name.
        const std::string name = CleanConfigName(c.typed);
        EXPECT_EQ(CreateRefusal(collection, name, dir.str()), c.create);
        EXPECT_EQ(RenameRefusal(collection, name, dir.str()), c.rename);
    }
    EXPECT_EQ(CleanConfigName(" New "), "New");
}

#ifndef _WIN32
TEST(CopyPlans, NeverWriteIntoOverOrThroughAFileOrOutOfTheSaveFolder) {
    TempDir work, home;
    const Places places{work.str(), home.str()};
    WriteFile(work / "live" / "a.cfg", "x");
    WriteFile(work / "Brindlecast.ini", "[Main]\r\nNumberItems=0\r\n");
    WriteFile(work / "Brindlecast.undo", "a file of ours");
    WriteFile(work / "file", "not a folder");
    // These folders let one record be both a normal case and a refused one: work/Saved is the save
    // folder, and its inner folder serves as live settings in the last row.
    fs::create_directories(work / "Saved" / "Saved" / "in");
    fs::create_directory_symlink("/etc", work / "etclink");
    struct Case {
        std::string name, save;
        bool backup;
        std::string source;
        std::string refusal;   // empty: the copy runs
    };
    const std::string live = (work / "live").string();
    // The save column often names the folder around the save folder, to which the planner adds the
    // name: "Saved" with the working folder means work/Saved, and "file" means work/file, which is
    // a file. The row "Team" already ends with its name and gets nothing added. A path such as
    // Brindlecast.undo/Team is refused because its parent is a file.
    const Case cases[] = {
        {"Team", (work / "Team").string(), true, live, ""},
        {"..", work.str(), true, live, "\"..\" cannot be the name of a folder"},
        {"a/b", work.str(), true, live, "\"a/b\" cannot be the name of a folder"},
        {"Brindlecast.ini", work.str(), true, live, "\"Brindlecast.ini\" is the name of one of Brindlecast's own"},
        {"Brindlecast.undo", work.str(), false, live, "\"Brindlecast.undo\" is the name of one of Brindlecast's own"},
        {"Team", (work / "Brindlecast.undo").string(), true, live,
         "The save path \"" + (work / "Brindlecast.undo" / "Team").string() + "\" lies under"},
        {"file", work.str(), true, live, "The save path \"" + (work / "file").string() + "\" is a file, not a folder."},
        {"Saved", work.str(), true, live, ""},
        {"Saved", work.str(), false, live, ""},
        {"Saved", work.str(), false, work.str(), "holds the program's own folder, so RESTORE does not write over it."},
        {"Saved", work.str(), false, home.str(), "is your home folder itself, so RESTORE does not write over it."},
        {"Saved", work.str(), false, "/", std::string(kRestoreGuard)},
        {"Saved", work.str(), false, (work / "etclink").string(), "lies in the system folder /etc, so RESTORE"},
        {"Saved", work.str(), true, (work / "Saved" / "Saved" / "in").string(),
         "holds the configuration's live settings. BACKUP does not write there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.save + " " + c.source + (c.backup ? " backup" : " restore"));
        CProgramElement record;
        record.SetOptionName(c.name);
        record.SetRestorePath(c.source);
        record.SetSavePath(c.save);
        record.SetIsDirectory(1);
        const CopyPlan plan = PlanCopyBetweenPaths(record, c.backup, places);
        // For an allowed row it is enough that a command was planned. It is not executed.
        if (c.refusal.empty()) {
            EXPECT_TRUE(plan.command.has_value()) << plan.message.value_or("");
        } else {
            ASSERT_TRUE(plan.message.has_value());
            EXPECT_NE(plan.message->find(c.refusal), std::string::npos) << *plan.message;
            EXPECT_FALSE(plan.command.has_value());
        }
    }
    // Two rows aim at this file. Its contents must be unchanged, since a planner may not create,
    // clear or replace anything while it decides.
    EXPECT_EQ(ReadFile(work / "Brindlecast.undo"), "a file of ours");
}

TEST(ImportPlans, RefuseLiveSettingsThatHoldTheProgramOrTheHome) {
    TempDir work, home;
    const Places places{work.str(), home.str()};
    WriteFile(work / "pick" / "p.cfg", "x");
    fs::create_directories(home / "game");
    fs::create_directory_symlink(home.path(), work / "homelink");
    struct Case {
        std::string source;
        bool allowed;
    };
    // Live settings inside the home folder are normal; the home folder itself is not, however it
    // is spelled. "homelink/game/.." goes through the link and back up to the home folder, and the
    // parent of the working folder is refused because the program's folder lies in it.
    const Case cases[] = {
        {(home / "game").string(), true},
        {home.str(), false},
        {(work / "homelink").string(), false},   // the home folder through a link
        {work.str(), false},
        {work.path().parent_path().string(), false},
        {(work / "homelink" / "game" / "..").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        CProgramElement record;
        record.SetOptionName("Cfg");
        record.SetRestorePath(c.source);
        record.SetIsDirectory(1);
        // The picked folder is valid in each row and the record has no save path, so the source
        // alone decides the result.
        const Plan plan = PlanImport(record, (work / "pick").string(), true, places);
        EXPECT_EQ(plan.command.has_value(), c.allowed) << plan.message.value_or("");
    }
}
#endif // _WIN32

#ifndef _WIN32
// A BACKUP whose source folder holds its save folder would copy the folder into itself; a new
// configuration's source is the program's folder, which is said in the user's terms, never with
// a temporary name of the copy.
TEST(CopyPlans, BackupOfAFolderThatHoldsItsSaveFolderSaysWhy) {
    TempDir work, home, other;
    const Places places{work.str(), home.str()};
    WriteFile(work / "Brindlecast.ini", "[Main]\r\nNumberItems=0\r\n");
    WriteFile(other / "game" / "a.cfg", "x");
    // Lets a source reach the program's folder under a path that shares no text with it.
    fs::create_directory_symlink(work.path(), other / "worklink");
    const std::string workLeaf = work.str();
    struct Case {
        const char* what;
        std::string source, save;
        std::string refusal;   // empty: the copy runs
    };
    const std::string programMessage = "The source path of Comp is still Brindlecast's own folder \"";
    // In the first row the save folder also lies inside the source, yet the message about the
    // program's folder has to win, since it tells the user what to do next. The second and third
    // rows save elsewhere, so there the source alone causes the refusal. Messages quote the source
    // as recorded, such as the link and not its target.
    const Case cases[] = {
        {"a new configuration", work.str(), (work / "Comp").string(),
         programMessage + work.str() +
             "\", where every new configuration starts. Choose the folder that holds the settings with \". . .\" "
             "beside the source path, then BACKUP again."},
        {"the program's folder through a link", (other / "worklink").string(), (home / "s" / "Comp").string(),
         programMessage + (other / "worklink").string() +
             "\", where every new configuration starts. Choose the folder that holds the settings with \". . .\" "
             "beside the source path, then BACKUP again."},
        {"a folder above the program's", work.path().parent_path().string(), (home / "Comp").string(),
         programMessage + work.path().parent_path().string() +
             "\", where every new configuration starts. Choose the folder that holds the settings with \". . .\" "
             "beside the source path, then BACKUP again."},
        {"a user folder holding its save folder", (other / "game").string(), (other / "game" / "Comp").string(),
         "The save path \"" + (other / "game" / "Comp").string() + "\" lies inside the source folder \"" +
             (other / "game").string() +
             "\", so BACKUP would copy the folder into itself. Choose another source folder with \". . .\", or "
             "rename the configuration so that its save folder lies elsewhere."},
        {"a user folder elsewhere", (other / "game").string(), (home / "Comp").string(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CProgramElement record;
        record.SetOptionName("Comp");
        record.SetRestorePath(c.source);
        record.SetSavePath(c.save);
        record.SetIsDirectory(1);
        const CopyPlan plan = PlanCopyBetweenPaths(record, true, places);
        if (c.refusal.empty()) {
            EXPECT_TRUE(plan.command.has_value()) << plan.message.value_or("");
        } else {
            // The full text is compared, so a temporary name slipping into the message would fail,
            // as would a change of wording made in one place only.
            EXPECT_EQ(plan.message.value_or(""), c.refusal);
            EXPECT_FALSE(plan.command.has_value());
        }
    }
}
#endif // _WIN32

#ifndef _WIN32   // "~" is how POSIX paths are read
TEST(OperationTexts, FinishedOperationsAndUndoEntries) {
    const std::string home = "/home/ann";
    struct Case {
        OperationKind operation;
        std::string target, from, text;
    };
    // The home folder is replaced only at a whole path part: "/home/anna/game" begins with
    // "/home/ann" but stays as it is. An import line shortens both of its paths, and the home
    // folder itself becomes a bare "~".
    const Case cases[] = {
        {OperationKind::Restore, "/home/ann/.config/game", "", "Restored Comp into ~/.config/game"},
        {OperationKind::Backup, "/srv/saves/Comp", "", "Backed up Comp into /srv/saves/Comp"},
        {OperationKind::Import, "/home/ann/.config/game", "/home/ann/Downloads/pro.cfg",
         "Imported ~/Downloads/pro.cfg for Comp into ~/.config/game"},
        // Only a folder inside the home folder becomes "~".
        {OperationKind::Restore, "/home/anna/game", "", "Restored Comp into /home/anna/game"},
        {OperationKind::Restore, "/home/ann", "", "Restored Comp into ~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StatusLine line = FinishedOperationLine(c.operation, "Comp", c.target, c.from, home);
        EXPECT_EQ(line.Text(), c.text);
        // The line is also kept in two parts, and joining them has to give the same text. The path
        // must therefore come last, with nothing after it.
        EXPECT_EQ(line.lead + line.path, c.text);
    }
    // A home folder written with a trailing slash must not swallow the slash of the result or fail
    // to match.
    EXPECT_EQ(PathForPeople("/home/ann/x", "/home/ann/"), "~/x");
    EXPECT_EQ(UndoEntryText("IMPORT", "Competitive"), "Undo the last IMPORT of Competitive");
    EXPECT_EQ(UndoEntryText("BACKUP", "Casual"), "Undo the last BACKUP of Casual");
    // UNDO is the one operation name tested here that is put into small letters; the others appear
    // as recorded.
    EXPECT_EQ(UndoEntryText("UNDO", "Casual"), "Undo the last undo of Casual");
    EXPECT_EQ(OperationPass(OperationKind::Restore, "Competitive"), "Restoring Competitive\u2026");
    EXPECT_EQ(OperationPass(OperationKind::Backup, "Casual"), "Backing up Casual\u2026");
    EXPECT_EQ(OperationPass(OperationKind::Import, "Casual"), "Importing into Casual\u2026");
    EXPECT_EQ(OperationPass(OperationKind::Undo, "Casual"), "Putting back the settings of Casual\u2026");
    // The undo entry is named from what the safety copy recorded, which is the operation's name.
    EXPECT_EQ(UndoEntryText(OperationName(OperationKind::Restore), "Casual"), "Undo the last RESTORE of Casual");
}
#endif // _WIN32
