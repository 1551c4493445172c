// Configurations shared between machines in the window: the window menu shares a folder, and a
// configuration another machine put in the shared folder's catalogue is shown, backed up into the
// shared folder, kept out of Brindlecast.ini, and asks for its place here when it has none.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include <wx/dirdlg.h>
#include <wx/textdlg.h>
#include <wx/menu.h>

#include "platform/MachineName.h"
#include "rules/ConfigurationRules.h"
#include "sharing/ShareCommands.h"
#include "tests/support/PickerExpectation.h"
#include "tests/window/NameDialogExpectation.h"
#include "tests/window/WindowFixture.h"

namespace fs = std::filesystem;
using testing_support::PressKey;
using testing_support::ReadFile;
using testing_support::Settle;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Answers the folder chooser with a folder, as the user choosing it would. GTK's chooser keeps
// the accepted folder where its OK keeps it; SetPath only moves the view.
class ExpectFolderChooser : public wxExpectModalBase<wxDirDialog, ExpectFolderChooser> {
public:
    explicit ExpectFolderChooser(std::string folder) : m_Folder(std::move(folder)) {}

protected:
    struct Accepted : wxDirDialog {
        static constexpr wxString wxDirDialogBase::*kPath = &Accepted::m_path;
    };
    int OnInvoked(wxDirDialog* dlg) const override {
        dlg->*Accepted::kPath = wxString::FromUTF8(m_Folder);
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "folder chooser"; }

private:
    std::string m_Folder;
};

} // namespace

class SharedConfigurationsTest : public WindowTest {
protected:
    TempDir shared;      // the folder a sync engine would keep in step
    TempDir otherWork;   // the other machine's working folder

    // What the command line prints, for the sharing code run as another machine would.
    std::string Run(const std::function<int(const sharing::ShareStreams&)>& command) {
        std::ostringstream out, err;
        EXPECT_EQ(command({out, err, {}}), 0) << err.str();
        return out.str();
    }

    // The other machine shares the folder and creates configurations there; this machine
    // shares it too, before the window opens.
    void ShareOnBothMachines() {
        Run([&](const auto& s) { return sharing::ShareFolder(otherWork.str(), shared.str(), "Deck", s); });
        Run([&](const auto& s) { return sharing::ShareFolder(dir.str(), shared.str(), "PC", s); });
    }
    void CreateOnOtherMachine(const std::string& name, const fs::path& source) {
        Run([&](const auto& s) { return sharing::CreateConfiguration(otherWork.str(), name, source.string(), "", s); });
    }
};

TEST_F(SharedConfigurationsTest, TheWindowMenuSharesAFolder) {
    Open(IniText({{"Alpha", Path("a"), Path("sa")}}));
    // The menu key opens the window menu; its last entry is chosen with the keyboard.
    std::vector<std::string> entries;
    const auto choose = [&](wxMenuEvent& event) {
        if (wxMenu* menu = event.GetMenu())
            for (const wxMenuItem* item : menu->GetMenuItems())
                entries.push_back(ToBytes(item->GetItemLabelText()));
        window->CallAfter([] {
            PressKey(WXK_UP);
            PressKey(WXK_RETURN);
        });
    };
    window->Raise();
    Inside(window).Selector()->SetFocus();
    Settle();
    window->Bind(wxEVT_MENU_OPEN, choose);
    struct ShareAnswer : wxExpectModalBase<wxMessageDialog, ShareAnswer> {
        std::string* text;
        explicit ShareAnswer(std::string* t) : text(t) {}
        int OnInvoked(wxMessageDialog* dlg) const override {
            *text = ToBytes(dlg->GetMessage());
            return wxID_OK;
        }
    };
    // The first share asks for this machine's name, offering its network name.
    struct MachineName : wxExpectModalBase<wxTextEntryDialog, MachineName> {
        int OnInvoked(wxTextEntryDialog* dlg) const override {
            EXPECT_EQ(ToBytes(dlg->GetValue()), platform::MachineName());
            dlg->SetValue(" Deck ");
            return wxID_OK;
        }
    };
    std::string said;
    wxTEST_DIALOG(PressKey(WXK_MENU), ExpectFolderChooser(shared.str()), MachineName(), ShareAnswer(&said));
    window->Unbind(wxEVT_MENU_OPEN, choose);
    Settle();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), "Share configurations...");

    // Exactly what --share does: this machine's file names the folder, the catalogue is made.
    std::string problem;
    const auto settings = sharing::LoadShareSettings(dir.str(), problem);
    ASSERT_TRUE(settings) << problem << " / " << said;
    EXPECT_EQ(settings->folder, shared.str());
    EXPECT_TRUE(fs::exists(shared / sharing::kCatalogueFileName));
    EXPECT_EQ(settings->machine, "Deck");
    // Written for the window: no options of the command line.
    EXPECT_EQ(said, "Shared folder " + shared.str() +
                        ", this machine \"Deck\" (device group \"Deck\"): 0 shared configurations.\nThis machine's own configurations stay in "
                        "Brindlecast.ini: Alpha.\nTo share one, select it and choose \"Share NAME with the other "
                        "machines\" in the window menu.");
}

TEST_F(SharedConfigurationsTest, AnotherMachinesConfigurationIsShownBackedUpAndNeverWrittenToTheIni) {
    ShareOnBothMachines();
    // Under the home folder: every machine finds it in its own home.
    WriteFile(home / ".config" / "game" / "config.cfg", "bind q quit");
    CreateOnOtherMachine("Competitive", home / ".config" / "game");
    Open(IniText({{"Alpha", Path("a"), Path("sa")}, {"Zulu", Path("z"), Path("sz")}}));

    // In the selector's order, among this machine's own.
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha", "Competitive  (shared)", "Zulu"}));
    Select("Competitive");
    EXPECT_EQ(SourceText(), (home / ".config" / "game").string());
    EXPECT_EQ(SaveText(), (shared / "Competitive").string());

    Click(IDC_BACKUP);
    EXPECT_EQ(ReadFile(shared / "Competitive" / "config.cfg"), "bind q quit");
    // The backup is recorded for naming two versions of a file later.
    EXPECT_TRUE(fs::exists(shared / sharing::kBackupStampsFolderName / "PC.txt"));

    // Closing saves Brindlecast.ini without it; it lives in the catalogue and is there next time.
    CloseWindow();
    const std::string ini = ReadFile(dir / "Brindlecast.ini");
    EXPECT_NE(ini.find("Alpha"), std::string::npos);
    EXPECT_EQ(ini.find("Competitive"), std::string::npos);
    OpenWithoutFile();
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha", "Competitive  (shared)", "Zulu"}));

    // A configuration the other machine makes while the window is open shows before the next
    // operation.
    WriteFile(home / "casual" / "c.cfg", "casual");
    CreateOnOtherMachine("Casual", home / "casual");
    Select("Zulu");
    wxTEST_DIALOG(Click(IDC_BACKUP), ExpectMessage(rules::kSourceHasNoData));
    EXPECT_EQ(SelectorItems(),
              (std::vector<std::string>{"Alpha", "Casual  (shared)", "Competitive  (shared)", "Zulu"}));
    EXPECT_EQ(window->SelectorText(), "Zulu");
}

TEST_F(SharedConfigurationsTest, ACatalogueThatCannotBeReadLeavesThisMachinesOwnConfigurationsWorking) {
    ShareOnBothMachines();
    WriteFile(home / "game" / "config.cfg", "bind q quit");
    CreateOnOtherMachine("Competitive", home / "game");
    WriteFile(dir / "a" / "alpha.cfg", "alpha");
    Open(IniText({{"Alpha", Path("a"), Path("sa")}}));
    // A hand edit of the catalogue reached this machine while the window is open.
    const fs::path catalogue = shared / sharing::kCatalogueFileName;
    WriteFile(catalogue, ReadFile(catalogue) + "not a key\n");
    Select("Alpha");
    const std::string broken = ReadFile(catalogue);
    const std::string fault = "Shared configurations cannot be used: the catalogue " + catalogue.string() +
                              " cannot be read (line " +
                              std::to_string(std::count(broken.begin(), broken.end(), '\n')) +
                              " is not KEY=VALUE); it is left as it is for you to mend or to take from another machine. "
                              "Nothing was done. This machine's own configurations can be used as ever.";
    wxTEST_DIALOG(Click(IDC_BACKUP), ExpectMessage(fault));
    EXPECT_EQ(ReadFile(dir / "sa" / "Alpha" / "alpha.cfg"), "alpha");
    EXPECT_EQ(ReadFile(catalogue), broken);   // never written back
}

TEST_F(SharedConfigurationsTest, RenameAndDeleteGoThroughTheCatalogue) {
    ShareOnBothMachines();
    WriteFile(home / "game" / "config.cfg", "x");
    CreateOnOtherMachine("Competitive", home / "game");
    Open(IniText({{"Alpha", Path("a"), Path("sa")}}));
    Select("Competitive");
    // A name of the other list is refused like a name of this one.
    wxTEST_DIALOG(Click(IDC_CREATE), wxExpectModal<NewProgramDialog>({"competitive"}),
                  ExpectMessage("\"competitive\" is a shared configuration already. Choose a different name."));
    EXPECT_EQ(Inside(window).Collection()->GetCount(), 1);
    wxTEST_DIALOG(Click(IDC_RENAME), wxExpectModal<RenameConfigDialog>({"Ranked"}),
                  ExpectMessage("Renamed Competitive to Ranked on every machine that shares " + shared.str() + "."));
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha", "Ranked  (shared)"}));
    EXPECT_EQ(window->SelectorText(), "Ranked");
    std::string problem;
    auto catalogue = sharing::SyncCatalogue(shared.str(), problem);
    ASSERT_TRUE(catalogue) << problem;
    ASSERT_TRUE(catalogue->FindLive("Ranked"));

    // The question says that the configuration goes from every machine.
    wxTEST_DIALOG(Click(IDC_DELETE),
                  ExpectMessage(rules::kDeleteQuestion + std::string("Ranked") +
                                    "\n\nThis configuration is shared: it is deleted on every machine that shares it.",
                                wxID_YES),
                  ExpectMessage("Deleted Ranked on every machine that shares " + shared.str() +
                                "; its saved settings stay in " + (shared / "Ranked").string() + "."));
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha"}));
    catalogue = sharing::SyncCatalogue(shared.str(), problem);
    ASSERT_TRUE(catalogue) << problem;
    EXPECT_FALSE(catalogue->FindLive("Ranked"));
}

TEST_F(SharedConfigurationsTest, AConfigurationWithoutItsPlaceHereSaysSoAndDotsChooseIt) {
    ShareOnBothMachines();
    // A path of the other machine only: outside every known folder.
    TempDir elsewhere;
    WriteFile(elsewhere / "settings" / "a.cfg", "a");
    CreateOnOtherMachine("Streaming", elsewhere / "settings");
    Open(IniText({{"Alpha", Path("a"), Path("sa")}}));

    // The list marks it, and what it still needs here.
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha", "Streaming  (shared, needs a source here)"}));
    const std::string needs = NeedsSourceMessage("Streaming");
    wxTEST_DIALOG(Select("Streaming"), ExpectMessage(needs));
    EXPECT_EQ(SourceText(), "");
    EXPECT_EQ(SaveText(), (shared / "Streaming").string());
    wxTEST_DIALOG(Click(IDC_BACKUP), ExpectMessage(needs));
    wxTEST_DIALOG(Click(IDC_RESTORE), ExpectMessage(needs));
    EXPECT_FALSE(fs::exists(shared / "Streaming"));

    // ". . ." opens the picker; the place chosen is kept for this machine only.
    const fs::path here = dir / "my-streaming";
    WriteFile(here / "a.cfg", "mine");
    wxTEST_DIALOG(Click(IDC_CHOOSE_SOURCE), wxExpectModal<CSELECTDIRFILEDLG>::Accept(here.string(), true),
                  ExpectMessage("On this machine Streaming is in " + here.string() + "."));
    EXPECT_EQ(SourceText(), here.string());
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha", "Streaming  (shared)"}));
    EXPECT_NE(ReadFile(dir / sharing::kShareSettingsFileName).find("=" + here.string()), std::string::npos);
    EXPECT_EQ(ReadFile(shared / sharing::kCatalogueFileName).find(here.string()), std::string::npos);
    Click(IDC_BACKUP);
    EXPECT_EQ(ReadFile(shared / "Streaming" / "a.cfg"), "mine");
}

// The window menu's entry for the selected configuration of this machine, chosen with the keys:
// the one above "Share configurations...".
class ShareSelectedTest : public SharedConfigurationsTest {
protected:
    struct Entry {
        std::string label;
        bool enabled;
    };
    std::vector<Entry> entries;

    // Opens the window menu with the menu key and chooses the entry above the last one; the
    // message it shows must be `said`.
    void ChooseShareSelected(const std::string& said) {
        entries.clear();
        const auto choose = [&](wxMenuEvent& event) {
            if (wxMenu* menu = event.GetMenu())
                for (const wxMenuItem* item : menu->GetMenuItems())
                    entries.push_back({ToBytes(item->GetItemLabelText()), item->IsEnabled()});
            window->CallAfter([] {
                PressKey(WXK_UP);
                PressKey(WXK_UP);
                PressKey(WXK_RETURN);
            });
        };
        window->Raise();
        Inside(window).Selector()->SetFocus();
        Settle();
        window->Bind(wxEVT_MENU_OPEN, choose);
        wxTEST_DIALOG(PressKey(WXK_MENU), ExpectMessage(said));
        window->Unbind(wxEVT_MENU_OPEN, choose);
        Settle();
    }
    std::string Catalogue() const { return ReadFile(shared / sharing::kCatalogueFileName); }
};

TEST_F(ShareSelectedTest, TheSelectedConfigurationBecomesSharedAndLeavesTheIni) {
    ShareOnBothMachines();
    WriteFile(home / ".config" / "game" / "config.cfg", "live");
    const std::string ownSave = rules::SaveFolderFor(dir.str(), "Alpha");
    WriteFile(fs::path(ownSave) / "config.cfg", "saved");
    WriteFile(fs::path(ownSave) / "sub" / "more.cfg", "saved too");
    Open(IniText({{"Alpha", (home / ".config" / "game").string(), ownSave}, {"Zulu", Path("z"), Path("sz")}}));
    Select("Alpha");

    const std::string said = "Alpha is shared now: every machine that shares " + shared.str() +
                             " lists it, and it is no longer one of this machine's own configurations.\n\nIts saved "
                             "settings are in " + (shared / "Alpha").string() +
                             ".\n\nEach machine finds its settings in its own home folder, under .config/game.";
    ChooseShareSelected(said);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2].label, "Share Alpha with the other machines");
    EXPECT_TRUE(entries[entries.size() - 2].enabled);

    // Shared: marked in the selector, still selected, its save folder the shared one.
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha  (shared)", "Zulu"}));
    EXPECT_EQ(window->SelectorText(), "Alpha");
    EXPECT_EQ(SaveText(), (shared / "Alpha").string());
    EXPECT_EQ(SourceText(), (home / ".config" / "game").string());
    // The saved settings went along, whole; the working folder's copy went once they had.
    EXPECT_EQ(ReadFile(shared / "Alpha" / "config.cfg"), "saved");
    EXPECT_EQ(ReadFile(shared / "Alpha" / "sub" / "more.cfg"), "saved too");
    EXPECT_FALSE(fs::exists(ownSave));
    EXPECT_NE(Catalogue().find("name=Alpha\n"), std::string::npos) << Catalogue();
    EXPECT_NE(Catalogue().find("source=home .config/game"), std::string::npos) << Catalogue();
    // Brindlecast.ini lost it at once, and the save on closing does not bring it back.
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini").find("Alpha"), std::string::npos);
    CloseWindow();
    const std::string ini = ReadFile(dir / "Brindlecast.ini");
    EXPECT_EQ(ini.find("Alpha"), std::string::npos);
    EXPECT_NE(ini.find("Zulu"), std::string::npos);
    // The other machine lists it.
    std::ostringstream out, err;
    sharing::SharedConfigurations other;
    ASSERT_TRUE(other.Load(otherWork.str(), err)) << err.str();
    EXPECT_EQ(other.Names(), std::vector<std::string>{"Alpha"});
}

TEST_F(ShareSelectedTest, APathOfThisMachineOnlySaysTheOtherMachinesChooseTheirOwn) {
    ShareOnBothMachines();
    TempDir elsewhere;
    WriteFile(elsewhere / "notes" / "x.ini", "notes");
    Open(IniText({{"Notes", (elsewhere / "notes").string(), Path("Notes")}}));
    Select("Notes");
    const std::string said = "Notes is shared now: every machine that shares " + shared.str() +
                             " lists it, and it is no longer one of this machine's own configurations.\n\nIts saved "
                             "settings are in " + (shared / "Notes").string() +
                             ".\n\nIts settings are in a folder of this machine only, so each other machine chooses "
                             "its own place for them with \". . .\".";
    ChooseShareSelected(said);
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Notes  (shared)"}));
    // The other machine has no place for it yet.
    std::ostringstream err;
    sharing::SharedConfigurations other;
    ASSERT_TRUE(other.Load(otherWork.str(), err)) << err.str();
    CProgramElement* record = nullptr;
    EXPECT_EQ(other.Find("Notes", record), sharing::SharedConfigurations::Lookup::NeedsSource);
}

TEST_F(ShareSelectedTest, ANameSharedAlreadyIsRefusedAndTheConfigurationStaysThisMachines) {
    ShareOnBothMachines();
    WriteFile(home / "game" / "config.cfg", "x");
    CreateOnOtherMachine("Comp", home / "game");
    Open(IniText({{"comp", Path("c"), Path("comp")}}));
    WriteFile(dir / "comp" / "kept.cfg", "kept");
    Select("comp");
    ChooseShareSelected("\"comp\" is a shared configuration already, so comp stays this machine's own. Rename it to "
                        "share it.");
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"comp", "Comp  (shared)"}));
    EXPECT_EQ(ReadFile(dir / "comp" / "kept.cfg"), "kept");
    CloseWindow();
    EXPECT_NE(ReadFile(dir / "Brindlecast.ini").find("comp"), std::string::npos);
}

TEST_F(ShareSelectedTest, WithoutASharedFolderTheEntryIsThereButCannotBeChosen) {
    Open(IniText({{"Alpha", Path("a"), Path("sa")}}));
    Select("Alpha");
    // Up twice lands on the enabled entry above: the About box.
    std::vector<Entry> seen;
    const auto look = [&](wxMenuEvent& event) {
        if (wxMenu* menu = event.GetMenu())
            for (const wxMenuItem* item : menu->GetMenuItems())
                seen.push_back({ToBytes(item->GetItemLabelText()), item->IsEnabled()});
        window->CallAfter([] { PressKey(WXK_ESCAPE); });
    };
    window->Raise();
    Inside(window).Selector()->SetFocus();
    Settle();
    window->Bind(wxEVT_MENU_OPEN, look);
    PressKey(WXK_MENU);
    for (int i = 0; i < 100 && seen.empty(); ++i)
        Settle();
    window->Unbind(wxEVT_MENU_OPEN, look);
    Settle();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2].label, "Share Alpha with the other machines");
    EXPECT_FALSE(seen[seen.size() - 2].enabled);
    EXPECT_EQ(seen.back().label, "Share configurations...");
}
