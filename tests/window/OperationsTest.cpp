// BACKUP, RESTORE, IMPORT, Create, Rename, Delete and ". . ." end to end: through the window's
// handlers on real temporary folders, with the dialogs answered by wx's testing hooks.
#include <filesystem>

#include "operations/CarryOut.h"
#include "operations/FolderLocks.h"
#include "operations/SafetyCopy.h"
#include "picker/SelectDirFileDlg.h"
#include "tests/support/PickerExpectation.h"
#include "tests/window/NameDialogExpectation.h"
#include "tests/window/WindowFixture.h"
#include "rules/ConfigurationRules.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// Answers the picker: checks where it started and accepts a path, or cancels.
class Pick : public wxExpectModalBase<CSELECTDIRFILEDLG, Pick> {
public:
    // Accepts `path`; `expectedStart` is the path the picker must already hold when it opens.
    Pick(std::string expectedStart, std::string path, bool isFolder)
        : m_Start(std::move(expectedStart)), m_Path(std::move(path)), m_IsFolder(isFolder), m_Accept(true) {}
    static Pick Cancel(std::string expectedStart) { return Pick(std::move(expectedStart)); }

protected:
    int OnInvoked(CSELECTDIRFILEDLG* picker) const override {
        // Checked before the answer is chosen, so a cancelled picker has its start path checked
        // too.
        EXPECT_EQ(picker->m_Path, m_Start);
        if (!m_Accept)
            return wxID_CANCEL;
        // The window takes the choice from these two fields once the dialog returns OK, so setting
        // them stands for the user's clicks.
        picker->m_Path = m_Path;
        picker->m_IsFolder = m_IsFolder;
        return wxID_OK;
    }

private:
    // Private, so tests reach it through Cancel; m_Path stays empty because a cancelled picker
    // hands nothing back.
    explicit Pick(std::string start) : m_Start(std::move(start)), m_IsFolder(false), m_Accept(false) {}
    std::string m_Start, m_Path;
    bool m_IsFolder, m_Accept;
};


} // namespace

class OperationsTest : public WindowTest {
protected:
    // Fills the folder with the tree that the first test reads back: config.cfg, sub/keys.cfg, the
    // hidden file .hidden and an empty folder. Tests that look for "bind w forward" rely on the
    // config.cfg written here.
    fs::path MakeSettings(const std::string& leaf) { return WriteSettingsTree(dir / leaf); }
};

// The whole round trip of a folder configuration: back up, damage the live settings, restore, then
// close and compare the INI file.
TEST_F(OperationsTest, BackupThenRestoreBringsBackChangedAndDeletedFiles) {
    const fs::path live = MakeSettings("live");
    // The save path does not end in the configuration's name yet, so the first BACKUP has to turn
    // "saves" into "saves/Team".
    Open(IniText({{"Team", live.string(), Path("saves")}}));

    Click(IDC_BACKUP);
    // The save path gains the name at once, and is shown.
    EXPECT_EQ(Record("Team")->GetSavePath(), Path("saves") + "/Team");
    EXPECT_EQ(SaveText(), Path("saves") + "/Team");
    const fs::path saved = dir / "saves" / "Team";
    EXPECT_EQ(ReadFile(saved / "config.cfg"), "bind w forward");
    EXPECT_EQ(ReadFile(saved / "sub" / "keys.cfg"), "bind s back");
    EXPECT_EQ(ReadFile(saved / ".hidden"), "secret");
    EXPECT_TRUE(fs::is_directory(saved / "empty"));

    // One file is changed and a whole subfolder removed, so RESTORE has to overwrite in one place
    // and create folders in the other.
    WriteFile(live / "config.cfg", "bind w jump");
    fs::remove_all(live / "sub");
    Click(IDC_RESTORE);
    EXPECT_EQ(ReadFile(live / "config.cfg"), "bind w forward");
    EXPECT_EQ(ReadFile(live / "sub" / "keys.cfg"), "bind s back");

    // The INI file is compared after closing because that is when the window writes it; it must
    // hold the extended save path, or the next start would look in "saves" again.
    CloseWindow();
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), IniText({{"Team", live.string(), Path("saves") + "/Team"}}));
}

// A configuration of one file: the last two values given to IniText say that it is not a folder
// and name the file.
TEST_F(OperationsTest, SingleFileBackupCreatesTheSaveFolderAndRestoreCopiesBack) {
    WriteFile(dir / "game" / "player.cfg", "name Player");
    WriteFile(dir / "game" / "other.cfg", "untouched");
    // This save path already ends in the name "Solo", so BACKUP leaves it as it is and the file
    // lands in Solo/player.cfg, not in Solo/Solo/player.cfg.
    Open(IniText({{"Solo", Path("game"), Path("Solo"), false, "player.cfg"}}));
    Click(IDC_BACKUP);
    EXPECT_EQ(ReadFile(dir / "Solo" / "player.cfg"), "name Player");
    // The neighbour in the same source folder must stay out of the copy, since only the named file
    // belongs to the configuration.
    EXPECT_FALSE(fs::exists(dir / "Solo" / "other.cfg"));

    WriteFile(dir / "game" / "player.cfg", "name Changed");
    Click(IDC_RESTORE);
    EXPECT_EQ(ReadFile(dir / "game" / "player.cfg"), "name Player");
}

// Each configuration breaks one rule, and the table says which button meets it and which message
// must come.
TEST_F(OperationsTest, BackupAndRestoreRefusals) {
    // This folder has to exist, so that "Same" is refused for having one folder as both source and
    // save path, and not for lacking data.
    fs::create_directories(dir / "same" / "Same");
    fs::create_directories(dir / "src");
    Open(IniText({{"NoFile", Path("src"), Path("s1"), false, ""},
                  {"Missing", Path("nowhere"), Path("s2")},
                  {"Same", Path("same") + "/Same", Path("same") + "/Same"},
                  {"Root", "/", Path("s3")},
                  {"System", "/etc/app", Path("s4")},
                  {"NoSave", Path("src"), Path("nosave")}}));
    struct Case {
        const char* name;
        int button;
        std::string message;
    };
    // The order of the checks matters for the message: "NoFile" has a source folder that exists
    // but no file name, "Missing" a source folder that does not exist, and "NoSave" was never
    // backed up, so RESTORE finds nothing to copy. For "System" the message names the protected
    // folder /etc, not the longer path /etc/app.
    const Case cases[] = {
        {"NoFile", IDC_BACKUP, rules::kFilenameMissing},
        {"NoFile", IDC_RESTORE, rules::kFilenameMissing},
        {"Missing", IDC_BACKUP, rules::kSourceHasNoData},
        {"Same", IDC_BACKUP, rules::kBackupGuard},
        {"Same", IDC_RESTORE, rules::kRestoreGuard},
        {"Root", IDC_BACKUP, rules::kBackupGuard},
        {"System", IDC_BACKUP, "Directory names cannot include  /etc"},
        {"NoSave", IDC_RESTORE, rules::kDestinationHasNoData},
    };
    for (const Case& c : cases) {
        // Adds the configuration's name to any failure below, since all cases share the same
        // lines.
        SCOPED_TRACE(c.name);
        Select(c.name);
        wxTEST_DIALOG(Click(c.button), ExpectMessage(c.message));
    }
    // "Filename is missing." comes before the save path is extended.
    EXPECT_EQ(Record("NoFile")->GetSavePath(), Path("s1"));
    // The extension is kept when a later check fails.
    EXPECT_EQ(Record("Missing")->GetSavePath(), Path("s2") + "/Missing");
    // Only the path in the record grew; a refused BACKUP must not leave an empty save folder
    // behind.
    EXPECT_FALSE(fs::exists(dir / "s2"));
}

// Unlike a missing source folder, which is refused beforehand with kSourceHasNoData, a missing
// file inside an existing folder gets as far as the copy, and the copy's own failure is what the
// message reports.
TEST_F(OperationsTest, FailedCopyShowsTheCommandMessage) {
    fs::create_directories(dir / "game");   // the folder exists, the file does not
    Open(IniText({{"Solo", Path("game"), Path("Solo"), false, "player.cfg"}}));
    wxTEST_DIALOG(Click(IDC_BACKUP), ExpectCommandFailure(rules::kWhatBackup));
}

// Covers a file into a folder, a folder into a folder and a file onto a file; ImportRefusals holds
// the fourth pairing, a folder onto a file.
TEST_F(OperationsTest, ImportCopiesFilesAndFolders) {
    const fs::path live = MakeSettings("live");
    WriteFile(dir / "game" / "player.cfg", "old");
    WriteFile(dir / "downloads" / "pro.cfg", "pro settings");
    const fs::path pack = MakeSettings("pack");
    // A file that the live folder lacks, so that finding it there later proves the pack was
    // copied.
    WriteFile(pack / "extra.cfg", "extra");
    Open(IniText({{"Folder", live.string(), Path("s1")},
                  {"File", Path("game"), Path("s2"), false, "player.cfg"}}));

    Select("Folder");   // a file goes into the folder under its own name
    wxTEST_DIALOG(Click(IDC_IMPORT), Pick(live.string(), Path("downloads") + "/pro.cfg", false));
    EXPECT_EQ(ReadFile(live / "pro.cfg"), "pro settings");

    // The contents of the chosen folder go straight into the live folder: extra.cfg arrives as
    // live/extra.cfg, not as live/pack/extra.cfg.
    wxTEST_DIALOG(Click(IDC_IMPORT), Pick(live.string(), pack.string(), true));
    EXPECT_EQ(ReadFile(live / "extra.cfg"), "extra");

    Select("File");     // a file replaces the configuration's file under its name
    // For a configuration of one file the picker starts at the file itself, not at its folder.
    wxTEST_DIALOG(Click(IDC_IMPORT), Pick(Path("game") + "/player.cfg", Path("downloads") + "/pro.cfg", false));
    EXPECT_EQ(ReadFile(dir / "game" / "player.cfg"), "pro settings");
    // The imported file's own name must not show up beside the configuration's file, or the game
    // folder would hold both.
    EXPECT_FALSE(fs::exists(dir / "game" / "pro.cfg"));
}

// Follows config.cfg through two overwrites: BACKUP saves "bind w forward", the live file becomes
// "mine", RESTORE keeps "mine" and brings back "bind w forward", and IMPORT then keeps that.
TEST_F(OperationsTest, RestoreAndImportKeepASafetyCopyFirst) {
    const fs::path live = MakeSettings("live");
    WriteFile(dir / "downloads" / "pro.cfg", "pro settings");
    Open(IniText({{"Team", live.string(), Path("Team")}}));
    Click(IDC_BACKUP);
    WriteFile(live / "config.cfg", "mine");
    Click(IDC_RESTORE);
    wxTEST_DIALOG(Click(IDC_IMPORT), Pick(live.string(), Path("downloads") + "/pro.cfg", false));
    // The empty second value goes with a folder configuration, which has no single file name.
    const operations::LiveSettings teamLive{live.string(), ""};
    const auto copies = operations::ListSafetyCopies(dir.str(), teamLive);
    // BACKUP does not overwrite the live settings, so it adds no copy to this list. The newest
    // comes first: index 0 belongs to IMPORT and index 1 to the earlier RESTORE.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].operation, "IMPORT");
    EXPECT_EQ(copies[1].operation, "RESTORE");
    EXPECT_EQ(ReadFile(fs::path(copies[1].folder) / "settings" / "config.cfg"), "mine");
    EXPECT_EQ(ReadFile(fs::path(copies[0].folder) / "settings" / "config.cfg"), "bind w forward");

    // When no safety copy can be made, nothing is overwritten and the window says why.
    fs::remove_all(dir / "Brindlecast.undo");
    // A plain file now has the name of the folder that holds the safety copies, so no folder can
    // be created below it and the system answers "Not a directory". The real folder had to be
    // removed first to free the name.
    WriteFile(dir / "Brindlecast.undo", "in the way");
    WriteFile(live / "config.cfg", "mine again");
    wxTEST_DIALOG(Click(IDC_RESTORE),
                  ExpectMessage("The safety copy of the live settings \"" + live.string() + "\" could not be made in \"" +
                                operations::SafetyCopyFolder(dir.str(), teamLive) +
                                "\" (Error #1: \"" + operations::SafetyCopyFolder(dir.str(), teamLive) +
                                "\" Not a directory), so RESTORE was stopped and nothing was overwritten. Make room on "
                                "that disk or let that folder be written to, then try again."));
    // The saved copy holds "bind w forward", so finding "mine again" shows that RESTORE stopped
    // before its first write.
    EXPECT_EQ(ReadFile(live / "config.cfg"), "mine again");
}

TEST_F(OperationsTest, ImportRefusals) {
    const fs::path live = MakeSettings("live");
    // Its name starts with the same letters as "live", so comparing the paths as plain text,
    // without regard to the separator, would wrongly take it for a folder inside the source.
    MakeSettings("livelier");
    WriteFile(dir / "game" / "player.cfg", "old");
    Open(IniText({{"Folder", live.string(), Path("s1")},
                  {"File", Path("game"), Path("s2"), false, "player.cfg"},
                  {"Empty", "", Path("s3")}}));
    const std::string sourceRefusal = "Directory names cannot include  " + live.string() + "  or Source Path";

    Select("Folder");
    // Two dialogs in a row: the picker accepts the source folder itself, then the window refuses
    // to copy a folder onto itself.
    wxTEST_DIALOG(Click(IDC_IMPORT), Pick(live.string(), live.string(), true), ExpectMessage(sourceRefusal));
    // A folder inside the source is refused with the same message, which names the source and not
    // the folder that was picked.
    wxTEST_DIALOG(Click(IDC_IMPORT), Pick(live.string(), live.string() + "/sub", true), ExpectMessage(sourceRefusal));
    wxTEST_DIALOG(Click(IDC_IMPORT), Pick(live.string(), "/etc/hosts", false),
                  ExpectMessage("Directory names cannot include  /etc  or Source Path"));
    // Cancelling must bring no message; wxTEST_DIALOG would report a dialog that no expectation
    // covers.
    wxTEST_DIALOG(Click(IDC_IMPORT), Pick::Cancel(live.string()));
    // A sibling whose name merely begins like the source is not inside it.
    wxTEST_DIALOG(Click(IDC_IMPORT), Pick(live.string(), Path("livelier") + "/config.cfg", false));
    EXPECT_TRUE(fs::exists(live / "config.cfg"));

    Select("File");
    // A folder cannot take the place of a single file, so this is refused and the old file has to
    // keep its text.
    wxTEST_DIALOG(Click(IDC_IMPORT), Pick(Path("game") + "/player.cfg", Path("livelier"), true),
                  ExpectMessage(rules::kDirectoryToFile));
    EXPECT_EQ(ReadFile(dir / "game" / "player.cfg"), "old");

    Select("Empty");    // no source path: nothing may be imported anywhere
    // The message puts the source path between two pairs of spaces; with an empty path the pairs
    // meet, which gives the four spaces before "or".
    wxTEST_DIALOG(Click(IDC_IMPORT), Pick("", Path("livelier") + "/config.cfg", false),
                  ExpectMessage("Directory names cannot include    or Source Path"));
}

// Creates a first configuration in an empty window and checks the record, the selector and the
// fields it fills.
TEST_F(OperationsTest, CreateRefusesBadNamesAndAddsTheConfiguration) {
    Open(IniText({}));
    // One character more than the longest name accepted, which is 79.
    const std::string tooLong(80, 'n');
    // The three names go into one dialog that stays open while it refuses: "..." brings the first
    // message, the 80 letters bring the second, and "My.Config" is accepted without its dot as
    // "MyConfig".
    wxTEST_DIALOG(Click(IDC_CREATE),
                  wxExpectModal<NewProgramDialog>({"...", tooLong, "My.Config"}),
                  ExpectMessage(rules::kCreateInvalid), ExpectMessage(rules::kNameTooLong));
    EXPECT_EQ(SelectorItems(), std::vector<std::string>{"MyConfig"});
    EXPECT_EQ(window->SelectorText(), "MyConfig");
    CProgramElement* record = Record("MyConfig");
    // The record is used right below, so the test has to stop here if it is missing.
    ASSERT_NE(record, nullptr);
    // A new configuration starts with the program's own folder as its source, and with a save path
    // made of that folder and the name.
    EXPECT_EQ(record->GetRestorePath(), dir.str());
    EXPECT_EQ(record->GetSavePath(), Path("MyConfig"));
    EXPECT_EQ(record->GetIsDirectory(), 1);
    // The operation buttons are off while there is no configuration, so creating the first one has
    // to switch them on.
    EXPECT_TRUE(Inside(window).BackupButton()->IsEnabled());
    EXPECT_EQ(SourceText(), dir.str());
    EXPECT_FALSE(fs::exists(dir / "MyConfig"));   // the folder comes with the first backup

    // Another letter case is the same name; a drive-like name keeps only its letters.
    wxTEST_DIALOG(Click(IDC_CREATE), wxExpectModal<NewProgramDialog>({"myconfig", "C:\\"}),
                  ExpectMessage(rules::kCreateInvalid));
    // The selector is sorted by name, so the later "C" stands before "MyConfig".
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"C", "MyConfig"}));
    // Closing without a name changes nothing.
    wxTEST_DIALOG(Click(IDC_CREATE), wxExpectModal<NewProgramDialog>({}));
    EXPECT_EQ(Inside(window).Collection()->GetCount(), 2);
}

// Renames one configuration that has a save folder and one that has none yet.
TEST_F(OperationsTest, RenameMovesTheSaveFolderAndKeepsEverythingInStep) {
    WriteFile(dir / "outside" / "Old" / "config.cfg", "saved");
    // A folder that belongs to no configuration; its name must still be refused, because the move
    // would meet something already there.
    fs::create_directories(dir / "Taken");
    Open(IniText({{"Old", Path("game"), Path("outside") + "/Old"}, {"Zed", Path("game"), Path("Zed")}}));
    Select("Old");
    // One dialog takes all five names. It refuses the current name in another letter case, the
    // name of another configuration, the name of an existing folder and an empty name, each with
    // its own message box, and then accepts "New".
    wxTEST_DIALOG(Click(IDC_RENAME), wxExpectModal<RenameConfigDialog>({"old", "zed", "Taken", "", "New"}),
                  ExpectMessage(rules::kRenameInvalid), ExpectMessage(rules::kRenameInvalid),
                  ExpectMessage(rules::kRenameInvalid), ExpectMessage(rules::kRenameInvalid));
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"New", "Zed"}));
    EXPECT_EQ(window->SelectorText(), "New");
    ASSERT_NE(Record("New"), nullptr);
    EXPECT_EQ(Record("Old"), nullptr);
    // The folder moves into the program's folder under the new name, so outside/Old becomes New
    // there, not outside/New.
    EXPECT_EQ(Record("New")->GetSavePath(), Path("New"));
    EXPECT_EQ(ReadFile(dir / "New" / "config.cfg"), "saved");
    EXPECT_FALSE(fs::exists(dir / "outside" / "Old"));
    EXPECT_EQ(SaveText(), Path("New"));

    // No save folder yet: no move, and the save path still follows the name.
    Select("Zed");
    wxTEST_DIALOG(Click(IDC_RENAME), wxExpectModal<RenameConfigDialog>({"Alpha"}));
    EXPECT_EQ(Record("Alpha")->GetSavePath(), Path("Alpha"));
    EXPECT_FALSE(fs::exists(dir / "Alpha"));

    CloseWindow();
    // The file keeps the configurations in their first order, with "New" before "Alpha", although
    // the selector sorts them by name.
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"),
              IniText({{"New", Path("game"), Path("New")}, {"Alpha", Path("game"), Path("Alpha")}}));
}

// After Rename, the undo of the last BACKUP reaches the copy made under the old name.
TEST_F(OperationsTest, UndoOfTheLastBackupFollowsARename) {
    // The save folder starts with older text, so BACKUP has something to replace and therefore
    // something that an undo can put back.
    WriteFile(dir / "live" / "config.cfg", "new");
    WriteFile(dir / "Old" / "config.cfg", "before the backup");
    Open(IniText({{"Old", Path("live"), Path("Old")}}));
    Select("Old");
    Click(IDC_BACKUP);
    ASSERT_EQ(ReadFile(dir / "Old" / "config.cfg"), "new");
    // The save folder moves from Old to New here, while the copy to undo was made for the folder's
    // old place.
    wxTEST_DIALOG(Click(IDC_RENAME), wxExpectModal<RenameConfigDialog>({"New"}));
    ASSERT_NE(Record("New"), nullptr);
    ASSERT_EQ(Record("New")->GetSavePath(), Path("New"));
    // Calls the operation directly with the renamed record, without the window's menu. It has to
    // find the copy made for Old and put it back into New.
    const auto undone = operations::CarryOutUndo(*Record("New"), operations::UndoTarget::SaveFolder, dir.str());
    ASSERT_TRUE(undone.ok) << undone.message;
    EXPECT_EQ(ReadFile(dir / "New" / "config.cfg"), "before the backup");
}

// A rename whose folder move fails does not happen: the name, the selector and the save path
// stay, so the next BACKUP and RESTORE still work on the saved copy.
TEST_F(OperationsTest, RenameWhoseMoveFailsChangesNothing) {
    WriteFile(dir / "saves" / "Old" / "config.cfg", "saved");
    // Only the saved copy has this file, so it can reach the game folder later only if RESTORE
    // still reads the right save folder.
    WriteFile(dir / "saves" / "Old" / "only-saved.cfg", "kept in the copy");
    WriteFile(dir / "game" / "config.cfg", "live");
    WriteFile(dir / "notafolder", "a file");
    Open(IniText({{"Old", Path("game"), Path("saves") + "/Old"}, {"Zed", Path("game"), Path("Zed")}}));
    Select("Old");
    // The target folder's parent is a file, so the move cannot succeed.
    const std::string workingDirectory = Inside(window).WorkingDirectory();
    // The accessor returns a reference, so this changes the directory that the window itself uses
    // when it builds the target path of the move.
    Inside(window).WorkingDirectory() = Path("notafolder");
    wxTEST_DIALOG(Click(IDC_RENAME), wxExpectModal<RenameConfigDialog>({"New"}),
                  ExpectCommandFailure(rules::kWhatRename));
    // Put back before the steps below, which need the real working directory again.
    Inside(window).WorkingDirectory() = workingDirectory;
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Old", "Zed"}));
    EXPECT_EQ(window->SelectorText(), "Old");
    EXPECT_EQ(Record("New"), nullptr);
    ASSERT_NE(Record("Old"), nullptr);
    EXPECT_EQ(Record("Old")->GetSavePath(), Path("saves") + "/Old");
    EXPECT_EQ(SaveText(), Path("saves") + "/Old");

    Click(IDC_BACKUP);
    // The save path still ends in the configuration's name, so BACKUP adds nothing to it. Had only
    // the name changed to "New", the path would have grown to saves/Old/New and the old copy would
    // no longer be found.
    EXPECT_EQ(Record("Old")->GetSavePath(), Path("saves") + "/Old");
    EXPECT_FALSE(fs::exists(dir / "saves" / "Old" / "New"));
    EXPECT_EQ(ReadFile(dir / "saves" / "Old" / "config.cfg"), "live");
    Click(IDC_RESTORE);
    // BACKUP wrote config.cfg but left the file that only the save folder had, so RESTORE can
    // bring it to the game folder.
    EXPECT_EQ(ReadFile(dir / "game" / "only-saved.cfg"), "kept in the copy");

    // A save folder that must not be moved keeps its configuration's name too.
    WriteFile(home / "notes.txt", "mine");
    // Makes the user's home folder the save folder by changing the record directly, to reach the
    // rule for protected folders.
    Record("Zed")->SetSavePath(home.str());
    Select("Zed");
    // Asks the same rule for its reason, so the expected message follows the rule's wording. The
    // test checks that there is a reason before it uses it.
    const auto reason = rules::ProtectedFolderReason(home.str(), Path("game"), dir.str(), home.str());
    ASSERT_TRUE(reason);
    wxTEST_DIALOG(Click(IDC_RENAME), wxExpectModal<RenameConfigDialog>({"Away"}),
                  ExpectMessage(*reason + " It was not moved, and the configuration keeps its name."));
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Old", "Zed"}));
    EXPECT_EQ(Record("Zed")->GetSavePath(), home.str());
    EXPECT_EQ(ReadFile(home / "notes.txt"), "mine");

    CloseWindow();
    // Neither failed rename may reach the file: both configurations keep their names, and "Zed"
    // keeps the home folder as its save path.
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"),
              IniText({{"Old", Path("game"), Path("saves") + "/Old"}, {"Zed", Path("game"), home.str()}}));
}

TEST_F(OperationsTest, DeleteRemovesTheSaveFolderAndTheConfiguration) {
    WriteFile(dir / "Beta" / "config.cfg", "saved");
    WriteFile(dir / "live" / "config.cfg", "live");
    // "alpha" and "Gamma" have save paths without a folder behind them, so the test also covers
    // deleting a configuration that was never backed up.
    Open(IniText({{"Beta", Path("live"), Path("Beta")}, {"alpha", Path("live"), Path("nofolder")}, {"Gamma", Path("live"), Path("G")}}));
    Select("Beta");
    // Answering No must leave the selector and the save folder as they were.
    wxTEST_DIALOG(Click(IDC_DELETE),
                  ExpectMessage("Are you sure you want to delete the config and all data from option Beta", wxID_NO));
    EXPECT_EQ(SelectorItems().size(), 3u);
    EXPECT_TRUE(fs::exists(dir / "Beta"));

    wxTEST_DIALOG(Click(IDC_DELETE),
                  ExpectMessage("Are you sure you want to delete the config and all data from option Beta", wxID_YES));
    EXPECT_FALSE(fs::exists(dir / "Beta"));
    EXPECT_EQ(ReadFile(dir / "live" / "config.cfg"), "live");   // the live settings are never touched
    // Sorted without regard to letter case: in plain byte order the capital G would put "Gamma"
    // before "alpha".
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"alpha", "Gamma"}));
    EXPECT_EQ(window->SelectorText(), "alpha");   // the first remaining is shown
    EXPECT_EQ(Record("Beta"), nullptr);

    for (const char* name : {"alpha", "Gamma"}) {
        Select(name);
        // With no folder to remove, the question is the only dialog; a complaint about the missing
        // folder would fail the test.
        wxTEST_DIALOG(Click(IDC_DELETE),
                      ExpectMessage(std::string("Are you sure you want to delete the config and all data from option ") + name, wxID_YES));
    }
    EXPECT_EQ(Inside(window).Collection()->GetCount(), 0);
    EXPECT_EQ(Inside(window).Selector()->GetCount(), 0u);
    // With no configuration left there is nothing to select or to work on, so all these controls
    // must be off; Create stays on, as it is the way to start again.
    for (int id : {IDC_SELECTOR, IDC_RENAME, IDC_DELETE, IDC_ADD_PRECONFIGURED, IDC_BACKUP, IDC_RESTORE,
                   IDC_IMPORT, IDC_CHOOSE_SOURCE})
        EXPECT_FALSE(window->FindWindow(id)->IsEnabled()) << id;
    EXPECT_TRUE(window->FindWindow(IDC_CREATE)->IsEnabled());
    EXPECT_EQ(SourceText(), "");
    EXPECT_EQ(SaveText(), "");
}

// Each save path is a folder whose removal would destroy more than a saved copy. The configuration
// goes, the folder stays, and the window gives the reason.
TEST_F(OperationsTest, DeleteNeverRemovesProtectedFolders) {
    WriteFile(dir / "live" / "config.cfg", "live");
    WriteFile(home / "notes.txt", "mine");
    // "Here" saves into the program's own folder, "Home" into the user's home, "Above" into a
    // folder that contains its own live settings, and "Root" into the root of the file system.
    Open(IniText({{"Here", Path("live"), dir.str()},
                  {"Home", Path("live"), home.str()},
                  {"Above", Path("live") + "/x", Path("live")},
                  {"Root", Path("live"), "/"}}));
    for (const char* name : {"Above", "Here", "Home", "Root"}) {
        SCOPED_TRACE(name);
        Select(name);
        // Read before the click, because Delete removes the record that holds it.
        const std::string save = Record(name)->GetSavePath();
        const auto reason = rules::ProtectedFolderReason(save, Record(name)->GetRestorePath(), dir.str(), home.str());
        // The reason is dereferenced in the expected message, so the test must stop if the rule
        // finds none.
        ASSERT_TRUE(reason.has_value());
        // The question comes first and is answered with Yes; the second message then says why only
        // the configuration was deleted.
        wxTEST_DIALOG(Click(IDC_DELETE),
                      ExpectMessage(std::string(rules::kDeleteQuestion) + name, wxID_YES),
                      ExpectMessage(*reason + " It was not removed; only the configuration was deleted."));
        EXPECT_EQ(Record(name), nullptr);
    }
    EXPECT_EQ(ReadFile(dir / "live" / "config.cfg"), "live");
    EXPECT_EQ(ReadFile(home / "notes.txt"), "mine");
    EXPECT_TRUE(fs::exists(dir / "Brindlecast.ini"));
}

TEST_F(OperationsTest, ChooseSourceTakesFoldersAndFiles) {
    WriteFile(dir / "games" / "cfg" / "player.cfg", "p");
    fs::create_directories(dir / "games" / "a");
    // The save path does not end in the configuration's name, which makes it visible when a choice
    // of source replaces it.
    Open(IniText({{"Deathmatch", Path("games") + "/cfg", Path("keep")}}));
    const std::string cfg = Path("games") + "/cfg";

    wxTEST_DIALOG(Click(IDC_CHOOSE_SOURCE), Pick(cfg, Path("games") + "/a", true));
    CProgramElement* r = Record("Deathmatch");
    EXPECT_EQ(r->GetRestorePath(), Path("games") + "/a");   // a one-character folder keeps its name
    EXPECT_EQ(r->GetIsDirectory(), 1);
    // Choosing a folder leaves the save path alone; choosing a file below sets it to a folder
    // named after the configuration.
    EXPECT_EQ(r->GetSavePath(), Path("keep"));

    // The picker starts at the source chosen just before, which shows that the first choice was
    // taken over.
    wxTEST_DIALOG(Click(IDC_CHOOSE_SOURCE), Pick(Path("games") + "/a", cfg + "/player.cfg", false));
    // The chosen file is split into its folder and its name in the record, while the source field
    // shows both joined.
    EXPECT_EQ(r->GetRestorePath(), cfg);
    EXPECT_EQ(r->GetSingleFileName(), "player.cfg");
    EXPECT_EQ(r->GetIsDirectory(), 0);
    EXPECT_EQ(r->GetSavePath(), Path("Deathmatch"));
    EXPECT_EQ(SourceText(), cfg + "/player.cfg");

    // The picker starts at the file; cancelling changes nothing.
    wxTEST_DIALOG(Click(IDC_CHOOSE_SOURCE), Pick::Cancel(cfg + "/player.cfg"));
    EXPECT_EQ(r->GetSingleFileName(), "player.cfg");

    // The INI file holds one entry on a line, so a path with a line break could not be read back
    // as it was written.
    wxTEST_DIALOG(Click(IDC_CHOOSE_SOURCE), Pick(cfg + "/player.cfg", Path("games") + "/bad\nname", true),
                  ExpectMessage(rules::kPathHasLineBreak));
    // The path has 301 bytes, more than the 259 a path can hold. The picker again starts at the
    // file, so the refusal before it changed nothing.
    wxTEST_DIALOG(Click(IDC_CHOOSE_SOURCE), Pick(cfg + "/player.cfg", "/" + std::string(300, 'p'), true),
                  ExpectMessage(rules::kPathTooLongMessage));
    EXPECT_EQ(r->GetRestorePath(), cfg);

    CloseWindow();
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"),
              IniText({{"Deathmatch", cfg, Path("Deathmatch"), false, "player.cfg"}}));
}

TEST_F(OperationsTest, ChoosingAMountPointGivesAFolderConfiguration) {
    // A folder of the test stands for a mounted disk: the picker shows it as a drive of its own.
    const std::string usb = Path("media") + "/u/USB";
    WriteFile(fs::path(usb) / "player.cfg", "p");
    Open(IniText({{"Deathmatch", Path("games"), Path("keep")}}));
    // Gives the picker its own list of volumes, so the test does not depend on the disks mounted
    // on the machine that runs it.
    wxTEST_DIALOG(Click(IDC_CHOOSE_SOURCE),
                  wxExpectModal<CSELECTDIRFILEDLG>::Accept(usb, true).WithVolumes({"/", usb}));
    CProgramElement* r = Record("Deathmatch");
    EXPECT_EQ(r->GetRestorePath(), usb);
    EXPECT_EQ(r->GetIsDirectory(), 1);
    // A drive is taken as a folder with its full path; it must not be split into a parent folder
    // and a file named "USB".
    EXPECT_EQ(r->GetSingleFileName(), "");
    EXPECT_EQ(SourceText(), usb);
}

// A save folder that another configuration uses is neither removed by Delete nor moved by Rename:
// Delete removes the configuration only, Rename renames it and keeps the folder, and each says
// which configuration still uses it.
TEST_F(OperationsTest, DeleteAndRenameLeaveASaveFolderAnotherConfigurationUses) {
    WriteFile(dir / "Shared" / "config.cfg", "saved by both");
    WriteFile(dir / "live" / "config.cfg", "live");
    // The folder "Shared" has two roles: it is the save folder of "Alpha" and "Beta" and the live
    // settings folder of "Gamma". The expected messages differ by role.
    Open(IniText({{"Alpha", Path("live"), Path("Shared")},
                  {"Beta", Path("live"), Path("Shared")},
                  {"Gamma", Path("Shared"), Path("Gamma")}}));
    const std::string used = "The save folder \"" + Path("Shared") + "\" is still used by the configuration ";

    Select("Alpha");
    // The rename goes through despite the message, only without the move. "Gamma" uses the folder
    // as well, but the message names "Beta".
    wxTEST_DIALOG(Click(IDC_RENAME), wxExpectModal<RenameConfigDialog>({"Delta"}),
                  ExpectMessage(used + "\"Beta\": its saved copy is there. It was not moved: the configuration "
                                       "takes its new name and keeps this save folder."));
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Beta", "Delta", "Gamma"}));
    ASSERT_NE(Record("Delta"), nullptr);
    EXPECT_EQ(Record("Delta")->GetSavePath(), Path("Shared"));
    EXPECT_EQ(SaveText(), Path("Shared"));
    // The save path did not follow the name this time, so no folder with the new name may appear.
    EXPECT_FALSE(fs::exists(dir / "Delta"));

    Select("Delta");
    // First the question, then the note that the folder stays because "Beta" still has its saved
    // copy there.
    wxTEST_DIALOG(Click(IDC_DELETE), ExpectMessage(std::string(rules::kDeleteQuestion) + "Delta", wxID_YES),
                  ExpectMessage(used + "\"Beta\": its saved copy is there. It was not removed; only the "
                                       "configuration was deleted."));
    EXPECT_EQ(Record("Delta"), nullptr);
    // Beta's saved copy is Gamma's live settings too: still used after Beta goes.
    Select("Beta");
    wxTEST_DIALOG(Click(IDC_DELETE), ExpectMessage(std::string(rules::kDeleteQuestion) + "Beta", wxID_YES),
                  ExpectMessage(used + "\"Gamma\": its live settings are there. It was not removed; only the "
                                       "configuration was deleted."));
    EXPECT_EQ(SelectorItems(), std::vector<std::string>{"Gamma"});
    EXPECT_EQ(ReadFile(dir / "Shared" / "config.cfg"), "saved by both");
    EXPECT_EQ(ReadFile(dir / "live" / "config.cfg"), "live");

    CloseWindow();
    // Only the one configuration that was neither renamed nor deleted is written back.
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), IniText({{"Gamma", Path("Shared"), Path("Gamma")}}));
}

// While another copy of the program copies into the save folder, Delete cannot remove it: the
// configuration stays, and the message says where its folder is. Once that copy is done, Delete
// removes both.
TEST_F(OperationsTest, DeleteKeepsTheConfigurationWhileItsFolderIsBusy) {
    WriteFile(dir / "Team" / "config.cfg", "saved");
    Open(IniText({{"Team", Path("live"), Path("Team")}, {"Zed", Path("live"), Path("Zed")}}));
    Select("Team");
    {
        // Holds the lock on the save folder as another running copy would, until the end of this
        // block. The second Delete has to come after the block, when the folder is free again.
        const operations::FolderLocks otherCopy({Path("Team")});
        // Without the lock Delete would simply succeed, and the checks below would say nothing
        // about a busy folder.
        ASSERT_TRUE(otherCopy.Held());
        // After the question, one message box gives both parts: that the folder is busy, then what
        // this means for the configuration.
        wxTEST_DIALOG(Click(IDC_DELETE), ExpectMessage(std::string(rules::kDeleteQuestion) + "Team", wxID_YES),
                      ExpectMessage(operations::BusyFolderMessage(Path("Team")) + "\n\n" +
                                    "The configuration \"Team\" was not deleted: its save folder \"" + Path("Team") +
                                    "\" could not be removed now and is still there. Delete the configuration again "
                                    "when nothing else is using that folder."));
        EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Team", "Zed"}));
        ASSERT_NE(Record("Team"), nullptr);
        EXPECT_EQ(window->SelectorText(), "Team");
        EXPECT_EQ(SaveText(), Path("Team"));
        // The button must stay on, because the message tells the user to delete the configuration
        // again later.
        EXPECT_TRUE(window->FindWindow(IDC_DELETE)->IsEnabled());
        EXPECT_EQ(ReadFile(dir / "Team" / "config.cfg"), "saved");
    }
    // Now the question is the only dialog, and both the folder and the configuration go.
    wxTEST_DIALOG(Click(IDC_DELETE), ExpectMessage(std::string(rules::kDeleteQuestion) + "Team", wxID_YES));
    EXPECT_EQ(Record("Team"), nullptr);
    EXPECT_FALSE(fs::exists(dir / "Team"));
    EXPECT_EQ(SelectorItems(), std::vector<std::string>{"Zed"});
}

// A value too long for its field (an edited file) is read cut, and a cut path can name another
// folder: the window says so, BACKUP, Delete and the rest leave that configuration's folders
// alone, and the file is not written back, so the full entry stays for the user to mend.
TEST_F(OperationsTest, AConfigurationWithAValueReadCutIsNeitherUsedNorWrittenBack) {
    WriteFile(dir / "live" / "a.cfg", "live");
    // The 300 letters alone are more than the 259 bytes a path can hold, wherever the test folder
    // lies.
    const std::string longSave = Path("saves") + "/" + std::string(300, 'x');
    // "Long" is the first entry, so the message calls its section OPTION0.
    const std::string text = IniText({{"Long", Path("live"), longSave}, {"Fine", Path("live"), Path("saves") + "/Fine"}});
    const std::string ini = Path("Brindlecast.ini");
    const std::string message = "The entry SavePath of [OPTION0] in " + ini +
                                " is longer than the 259 bytes a path can hold, so it would be cut and that "
                                "configuration is not used. Shorten it in the file.\nBrindlecast will not write " +
                                ini + " when this window closes, so the full entry stays.";
    // The warning comes while the window opens, before the user can start an operation.
    wxTEST_DIALOG(Open(text), ExpectMessage(message));
    Select("Long");
    wxTEST_DIALOG(Click(IDC_BACKUP), ExpectMessage(message));
    wxTEST_DIALOG(Click(IDC_RESTORE), ExpectMessage(message));
    // Delete shows the same message in place of its question, so the user is not asked about a
    // folder that will not be touched.
    wxTEST_DIALOG(Click(IDC_DELETE), ExpectMessage(message));
    // Neither the full path nor a cut one was created, as both would lie below this folder.
    EXPECT_FALSE(fs::exists(dir / "saves"));
    ASSERT_NE(Inside(window).Collection()->FindByName("Long"), nullptr);
    // The other configuration works as before.
    Select("Fine");
    Click(IDC_BACKUP);
    EXPECT_EQ(ReadFile(dir / "saves" / "Fine" / "a.cfg"), "live");
    CloseWindow();
    // Compared with the text the test wrote at the start: even after a BACKUP of "Fine", closing
    // must leave the file as it was, or the long entry would be lost.
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), text);
}
