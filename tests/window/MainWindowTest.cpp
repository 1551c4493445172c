// The main window's wiring: selector order, display states, source text, saving on exit, first
// start.
#include <filesystem>

#include <wx/checkbox.h>

#include "app/BrindlecastApp.h"
#include "tests/window/NameDialogExpectation.h"
#include "tests/window/WindowFixture.h"
#include "rules/ConfigurationRules.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The tests run with the program's own application class, so wxGetApp().m_pMainDialog in them is
// the real member that the window sets.
wxApp* CreateTestApplication() {
    return new CBrindlecastApp;
}

namespace {

// Controls that act on a configuration, and those that are never disabled.
const int kConfigurationControls[] = {IDC_SELECTOR, IDC_RENAME, IDC_ADD_PRECONFIGURED, IDC_RESTORE,
                                      IDC_BACKUP, IDC_IMPORT, IDC_DELETE, IDC_CHOOSE_SOURCE};
// The source path field and the save path label are in neither list, because they stay disabled
// with and without a configuration; the tests check them separately.
const int kAlwaysEnabled[] = {IDC_CREATE, IDC_SAVE_ON_EXIT, IDC_HELP_BUTTON, IDC_ABOUT,
                              IDC_INSTALL_SHORTCUTS, IDC_DONATE, IDC_BANNER};

} // namespace

// The file names zeta first, so finding Alpha shown proves that the window starts on the first
// entry in sorted order, not the first in the file.
TEST_F(WindowTest, SelectorIsSortedIgnoringCaseAndShowsTheFirst) {
    Open(IniText({{"zeta", "/z", "/sz"}, {"Alpha", "/a", "/sa"}, {"beta", "/b", "/sb"}}));
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(window->SelectorText(), "Alpha");
    EXPECT_EQ(SourceText(), "/a");
    EXPECT_EQ(SaveText(), "/sa");
    EXPECT_EQ(wxGetApp().m_pMainDialog, window);

    Select("zeta");
    EXPECT_EQ(SourceText(), "/z");
    EXPECT_EQ(SaveText(), "/sz");
    EXPECT_EQ(window->SelectorText(), "zeta");
}

// With no record to act on, the controls that need one are disabled and both paths are blank,
// while the save-on-exit box still starts ticked.
TEST_F(WindowTest, EmptyFileOpensWithNothingShown) {
    Open(IniText({}));
    for (int id : kConfigurationControls)
        EXPECT_FALSE(window->FindWindow(id)->IsEnabled()) << id;
    for (int id : kAlwaysEnabled)
        EXPECT_TRUE(window->FindWindow(id)->IsEnabled()) << id;
    EXPECT_FALSE(Inside(window).SourcePathField()->IsEnabled());
    EXPECT_FALSE(Inside(window).SavePathLabel()->IsEnabled());
    EXPECT_EQ(SourceText(), "");
    EXPECT_EQ(SaveText(), "");
    EXPECT_TRUE(Inside(window).SaveOnExitCheck()->GetValue());
}

TEST_F(WindowTest, MissingFileOpensEmptyAndIsCreated) {
    OpenWithoutFile();
    EXPECT_EQ(Inside(window).Selector()->GetCount(), 0u);
    // The window is still open here, so this file was written by opening and not by the save on
    // closing. It holds a count of zero and has CRLF line ends.
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), "[Main]\r\nNumberItems=0\r\n");
}

TEST_F(WindowTest, ShownConfigurationEnablesItsControls) {
    Open(IniText({{"One", "/games/one", "/saves/one"}}));
    for (int id : kConfigurationControls)
        EXPECT_TRUE(window->FindWindow(id)->IsEnabled()) << id;
    // The user never types a path.
    EXPECT_FALSE(Inside(window).SourcePathField()->IsEnabled());
    EXPECT_FALSE(Inside(window).SavePathLabel()->IsEnabled());
}

// For a single file the text is the source folder, a slash and the file name. File and Folder
// share the source /games/cfg, so going from one to the other shows that the file name comes and
// goes with the record.
TEST_F(WindowTest, SourceTextShowsTheSingleFile) {
    Open(IniText({{"Folder", "/games/cfg", "/s1"},
                  {"File", "/games/cfg", "/s2", false, "player.cfg"},
                  {"Trailing", "/games/cfg/", "/s3", false, "x.cfg"}}));
    Select("File");
    EXPECT_EQ(SourceText(), "/games/cfg/player.cfg");
    Select("Folder");
    EXPECT_EQ(SourceText(), "/games/cfg");
    Select("Trailing");   // nothing is removed first
    EXPECT_EQ(SourceText(), "/games/cfg//x.cfg");
}

// A miss returns the number of entries, one past the last index: 0 for an empty selector, 2 when
// it holds Alpha and beta. A caller has to compare the result with the count before using it as an
// index.
TEST_F(WindowTest, FindSelectorIndexIgnoresCaseAndReportsMisses) {
    Open(IniText({}));
    EXPECT_EQ(window->FindSelectorIndex("anything"), 0);
    CloseWindow();
    Open(IniText({{"Alpha", "/a", "/sa"}, {"beta", "/b", "/sb"}}));
    EXPECT_EQ(window->FindSelectorIndex("BETA"), 1);
    EXPECT_EQ(window->FindSelectorIndex("gamma"), 2);
}

// Two forms of a name are in play: the selector's items hold the UTF-8 conversion (byte e9 becomes
// c3 a9), while SelectorText, Select and Record work with the bytes stored in the file.
TEST_F(WindowTest, NamesThatAreNotUtf8AreShownConvertedAndFoundByTheirStoredBytes) {
    // A configuration file from Windows, in Latin-1; "Caf\xe9" sorts first.
    const std::string cafe = "Caf\xe9", gruss = "Gr\xfc\xdf";
    Open(IniText({{"Zed", "/z", "/sz"}, {gruss, "/g", Path("sg")}, {cafe, "/c", Path("sc")}}));
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Caf\xc3\xa9", "Gr\xc3\xbc\xc3\x9f", "Zed"}));
    EXPECT_EQ(window->SelectorText(), cafe);
    EXPECT_EQ(SourceText(), "/c");
    for (int id : kConfigurationControls)
        EXPECT_TRUE(window->FindWindow(id)->IsEnabled()) << id;

    Select(gruss);
    // Both sides are pointers, so this checks that the very same record is found, not just one
    // with an equal name.
    EXPECT_EQ(window->FindCurrentConfiguration(), Record(gruss));
    EXPECT_EQ(SourceText(), "/g");
    wxTEST_DIALOG(Click(IDC_RENAME), wxExpectModal<RenameConfigDialog>({"Gruss"}));
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Caf\xc3\xa9", "Gruss", "Zed"}));
    EXPECT_EQ(window->SelectorText(), "Gruss");

    Select(cafe);
    // The question shows the converted name, although the record is looked up and removed by its
    // stored bytes.
    wxTEST_DIALOG(Click(IDC_DELETE),
                  ExpectMessage(std::string(rules::kDeleteQuestion) + "Caf\xc3\xa9", wxID_YES));
    EXPECT_EQ(Record(cafe), nullptr);
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Gruss", "Zed"}));

    CloseWindow();
    // Records are saved in their file order, Zed before Gruss, not in the selector's sorted order.
    // The rename also changed the save path from sg to the new name.
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), IniText({{"Zed", "/z", "/sz"}, {"Gruss", "/g", Path("Gruss")}}));
    // A name the user left alone is written back byte for byte.
    Open(IniText({{gruss, "/g", "/sg"}}));
    CloseWindow();
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), IniText({{gruss, "/g", "/sg"}}));
}

// The last folder is compared ignoring case, so /tool/Cfg already ends with the name cfg and keeps
// its spelling. For Other it does not match, and /Other is added.
TEST_F(WindowTest, EnsureSavePathEndsWithNameAppendsOnlyWhenMissing) {
    Open(IniText({{"cfg", "/games", "/tool/Cfg"}, {"Other", "/games", "/tool/Cfg"}, {"Long", "/g", "/x"}}));
    CProgramElement* same = Record("cfg");
    window->EnsureSavePathEndsWithName(same);
    EXPECT_EQ(same->GetSavePath(), "/tool/Cfg");

    CProgramElement* other = Record("Other");
    window->EnsureSavePathEndsWithName(other);
    EXPECT_EQ(other->GetSavePath(), "/tool/Cfg/Other");
    // The window opened on cfg, the first in sorted order, so this shows that extending a path
    // also moves the selection to the changed record.
    EXPECT_EQ(window->SelectorText(), "Other");   // shown at once
    EXPECT_EQ(SaveText(), "/tool/Cfg/Other");

    CProgramElement* shortSave = Record("Long");   // shorter than the suffix
    window->EnsureSavePathEndsWithName(shortSave);
    EXPECT_EQ(shortSave->GetSavePath(), "/x/Long");
}

// The save path has 256 characters, and adding /Name would make 261. The check returns false after
// its message, and the record keeps the old path whole.
TEST_F(WindowTest, SavePathThatWouldNotFitIsRefusedNotCut) {
    const std::string longSave = "/" + std::string(255, 's');
    Open(IniText({{"Name", "/games", longSave}}));
    CProgramElement* record = Record("Name");
    wxTEST_DIALOG(EXPECT_FALSE(window->CheckOutsideWindowsFolder(record)),
                  ExpectMessage(rules::kPathTooLongMessage));
    EXPECT_EQ(record->GetSavePath(), longSave);
}

// Etc is refused for its source path and Usr for its save path, so both are checked. /etcetera
// starts with the letters of /etc but passes, because whole folder names are compared.
TEST_F(WindowTest, SystemFoldersAreRefusedComponentByComponent) {
    Open(IniText({{"Etc", "/etc/app", "/saves"}, {"Usr", "/games", "/usr/share"}, {"Fine", "/etcetera", "/var2"}}));
    wxTEST_DIALOG(EXPECT_FALSE(window->CheckOutsideWindowsFolder(Record("Etc"))),
                  ExpectMessage("Directory names cannot include  /etc"));
    // The save path is extended before the refusal, and the extension is kept.
    wxTEST_DIALOG(EXPECT_FALSE(window->CheckOutsideWindowsFolder(Record("Usr"))),
                  ExpectMessage("Directory names cannot include  /usr"));
    EXPECT_EQ(Record("Usr")->GetSavePath(), "/usr/share/Usr");
    EXPECT_TRUE(window->CheckOutsideWindowsFolder(Record("Fine")));
}

TEST_F(WindowTest, UntickedSaveOnExitLeavesTheFileUntouched) {
    const std::string original = IniText({{"One", "/a", "/b"}});
    Open(original);
    // This change exists only in memory; if closing saved in spite of the cleared box, it would
    // show up in the file.
    Record("One")->SetSavePath("/changed");
    Inside(window).SaveOnExitCheck()->SetValue(false);
    // SetValue changes the tick without sending an event, so the test sends the one a user's click
    // would cause; the window's own flag follows from that.
    wxCommandEvent untick(wxEVT_CHECKBOX, IDC_SAVE_ON_EXIT);
    untick.SetEventObject(Inside(window).SaveOnExitCheck());
    Inside(window).SaveOnExitCheck()->GetEventHandler()->ProcessEvent(untick);
    EXPECT_EQ(Inside(window).SaveOnExit(), 0);
    CloseWindow();
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), original);

    // Ticked again at the next start, and then a change is written.
    Open(original);
    // Clearing the box holds for one session only: a new window starts with it ticked.
    EXPECT_TRUE(Inside(window).SaveOnExitCheck()->GetValue());
    Record("One")->SetSavePath("/changed");
    CloseWindow();
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), IniText({{"One", "/a", "/changed"}}));
}

TEST_F(WindowTest, FirstStartMarksTheFolderProtectsAndOpensHelpOnce) {
    // Without this marker file the next opening counts as a first start.
    fs::remove(dir / "Brindlecast.Read");
    WriteFile(dir / "Brindlecast.ico", "icon bytes");
    WriteFile(dir / "Brindlecast_HELP.txt", "help");
    Open(IniText({}));
    // The marker is made as a copy of the icon file, so its content tells where it came from.
    EXPECT_EQ(ReadFile(dir / "Brindlecast.Read"), "icon bytes");
    const auto perms = fs::status(dir / "Brindlecast_HELP.txt").permissions();
    EXPECT_EQ(perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write), fs::perms::none);
    EXPECT_EQ(opened, std::vector<std::string>{"Brindlecast_HELP.txt"});
    CloseWindow();

    opened.clear();
    // Write permission is given back so that a second round of protecting would be noticed: the
    // marker now exists, and the owner's write bit must survive the next opening.
    fs::permissions(dir / "Brindlecast_HELP.txt", fs::perms::owner_write, fs::perm_options::add);
    Open(IniText({}));
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(fs::status(dir / "Brindlecast_HELP.txt").permissions() & fs::perms::owner_write, fs::perms::none);
}
