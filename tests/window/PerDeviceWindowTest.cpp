// Per-device files in the window: the window menu marks a shared configuration's files and sets
// this machine's device group through the same commands as the command line, and BACKUP and
// RESTORE keep the group's own copies.
#include <filesystem>
#include <functional>
#include <sstream>

#include <wx/menu.h>
#include <wx/textdlg.h>

#include "sharing/ShareCommands.h"
#include "sharing/SharedFolder.h"
#include "tests/support/MessageExpectation.h"
#include "tests/window/WindowFixture.h"

namespace fs = std::filesystem;
using testing_support::PressKey;
using testing_support::ReadFile;
using testing_support::Settle;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Answers a text entry dialog of ours (by its name) with `value`, after checking what it offered.
class ExpectTextEntry : public wxExpectModalBase<wxTextEntryDialog, ExpectTextEntry> {
public:
    ExpectTextEntry(std::string name, std::string offered, std::string value)
        : m_Name(std::move(name)), m_Offered(std::move(offered)), m_Value(std::move(value)) {}

protected:
    int OnInvoked(wxTextEntryDialog* dlg) const override {
        EXPECT_EQ(ToBytes(dlg->GetName()), m_Name);
        EXPECT_EQ(ToBytes(dlg->GetValue()), m_Offered);
        dlg->SetValue(wxString::FromUTF8(m_Value));
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "text entry " + m_Name; }

private:
    std::string m_Name, m_Offered, m_Value;
};

} // namespace

class PerDeviceWindowTest : public WindowTest {
protected:
    TempDir shared;      // the folder a sync engine would keep in step
    TempDir otherWork;   // the other machine's working folder
    std::vector<std::string> entries;

    std::string Run(const std::function<int(const sharing::ShareStreams&)>& command) {
        std::ostringstream out, err;
        EXPECT_EQ(command({out, err, {}}), 0) << err.str();
        return out.str();
    }
    fs::path Game() const { return home / ".config" / "game"; }

    // The next opening of the window menu chooses the entry `up` places above its end; the test
    // opens it with the menu key inside wxTEST_DIALOG, then calls MenuDone.
    void ChooseFromMenu(int up) {
        entries.clear();
        m_Choose = [this, up](wxMenuEvent& event) {
            if (wxMenu* menu = event.GetMenu())
                for (const wxMenuItem* item : menu->GetMenuItems())
                    entries.push_back(ToBytes(item->GetItemLabelText()));
            window->CallAfter([up] {
                for (int i = 0; i < up; ++i)
                    PressKey(WXK_UP);
                PressKey(WXK_RETURN);
            });
        };
        window->Raise();
        Inside(window).Selector()->SetFocus();
        Settle();
        window->Bind(wxEVT_MENU_OPEN, m_Choose);
    }
    void MenuDone() {
        window->Unbind(wxEVT_MENU_OPEN, m_Choose);
        Settle();
    }

private:
    std::function<void(wxMenuEvent&)> m_Choose;
};

TEST_F(PerDeviceWindowTest, TheWindowMenuMarksFilesAndSetsTheGroupAndTheButtonsKeepTheGroupsCopies) {
    Run([&](const auto& s) { return sharing::ShareFolder(otherWork.str(), shared.str(), "Laptop", s, "Deck"); });
    Run([&](const auto& s) { return sharing::ShareFolder(dir.str(), shared.str(), "PC", s, "Desktop"); });
    WriteFile(Game() / "graphics.ini", "resolution=2560x1440\n");
    WriteFile(Game() / "keys.cfg", "jump=space\n");
    Run([&](const auto& s) { return sharing::CreateConfiguration(otherWork.str(), "Game", Game().string(), "", s); });
    Open(IniText({{"Alpha", Path("a"), Path("sa")}}));
    Select("Game");

    // Marked through the window menu: the dialog offers the files marked so far (none).
    const std::string marked = "Per-device files of Game: graphics.ini.\nEach device group keeps its own copies of "
                               "them in " + (shared / "Game.devices" / "Desktop").string() +
                               " (this machine's group, Desktop).";
    ChooseFromMenu(3);
    wxTEST_DIALOG(PressKey(WXK_MENU), ExpectTextEntry("PerDeviceFiles", "", "graphics.ini\n"), ExpectMessage(marked));
    MenuDone();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[entries.size() - 3], "Per-device files of Game...");
    EXPECT_EQ(entries[entries.size() - 2], "Device group of this machine: Desktop...");
    EXPECT_NE(ReadFile(shared / sharing::kCatalogueFileName).find("per-device=graphics.ini\n"), std::string::npos);

    // BACKUP: the graphics into Desktop's copies, the rest into the common files.
    Click(IDC_BACKUP);
    EXPECT_EQ(ReadFile(shared / "Game.devices" / "Desktop" / "graphics.ini"), "resolution=2560x1440\n");
    EXPECT_EQ(ReadFile(shared / "Game" / "keys.cfg"), "jump=space\n");
    EXPECT_FALSE(fs::exists(shared / "Game" / "graphics.ini"));

    // This machine becomes a Deck: its RESTORE takes Deck's copies, of which there are none yet.
    WriteFile(shared / "Game.devices" / "Deck" / "graphics.ini", "resolution=1280x800\n");
    ChooseFromMenu(2);
    wxTEST_DIALOG(PressKey(WXK_MENU), ExpectTextEntry("DeviceGroup", "Desktop", "Deck"),
                  ExpectMessage("Shared folder " + shared.str() +
                                 ", this machine \"PC\" (device group \"Deck\"): 1 shared configuration.\nThis "
                                 "machine's own configurations stay in Brindlecast.ini: Alpha.\nTo share one, select "
                                 "it and choose \"Share NAME with the other machines\" in the window menu."));
    MenuDone();
    std::string problem;
    EXPECT_EQ(sharing::LoadShareSettings(dir.str(), problem)->device, "Deck") << problem;
    Select("Game");
    WriteFile(Game() / "keys.cfg", "jump=changed here\n");
    Click(IDC_RESTORE);
    EXPECT_EQ(ReadFile(Game() / "graphics.ini"), "resolution=1280x800\n");
    EXPECT_EQ(ReadFile(Game() / "keys.cfg"), "jump=space\n");

    // The marks offered again are the ones kept; an empty list takes them away.
    ChooseFromMenu(3);
    wxTEST_DIALOG(PressKey(WXK_MENU), ExpectTextEntry("PerDeviceFiles", "graphics.ini", ""),
                  ExpectMessage("Game has no per-device files: every machine restores the same files."));
    MenuDone();
    EXPECT_EQ(ReadFile(shared / sharing::kCatalogueFileName).find("per-device="), std::string::npos);
}
