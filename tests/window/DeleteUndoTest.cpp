// Delete keeps what it deletes: the save folder goes aside into Brindlecast.undo, and "Undo the
// last Delete" in the window menu brings back the configuration (its record, its paths) with its
// folder, or says plainly why it cannot.
#include <filesystem>

#include <wx/menu.h>

#include "operations/DeletedConfigurations.h"
#include "rules/ConfigurationEdits.h"
#include "rules/ConfigurationRules.h"
#include "tests/window/WindowFixture.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

class DeleteUndoTest : public WindowTest {
protected:
    void Delete(const std::string& name) {
        Select(name);
        wxTEST_DIALOG(Click(IDC_DELETE), ExpectMessage(std::string(rules::kDeleteQuestion) + name, wxID_YES));
    }
    void UndoDelete() {
        wxCommandEvent event(wxEVT_MENU, IDM_UNDO_DELETE);
        window->ProcessWindowEvent(event);
    }
    // The window menu's entry as the menu would show it now.
    std::pair<std::string, bool> UndoDeleteEntry() {
        wxMenu menu;
        Inside(window).AppendUndoDelete(menu);
        wxMenuItem* item = menu.FindItem(IDM_UNDO_DELETE);
        return {item ? ToBytes(item->GetItemLabelText()) : "", item && item->IsEnabled()};
    }
};

TEST_F(DeleteUndoTest, UndoTheLastDeleteBringsBackTheConfigurationAndItsSaveFolder) {
    WriteFile(dir / "Beta" / "config.cfg", "saved");
    WriteFile(dir / "Beta" / "sub" / "more.cfg", "more");
    WriteFile(dir / "live" / "player.cfg", "live");
    ConfigRow beta{"Beta", Path("live"), Path("Beta")};
    beta.isDirectory = false;
    beta.singleFile = "player.cfg";
    Open(IniText({{"Alpha", Path("live"), Path("A")}, beta}));
    EXPECT_EQ(UndoDeleteEntry(), std::make_pair(std::string("Undo the last Delete"), false));

    Delete("Beta");
    EXPECT_FALSE(fs::exists(dir / "Beta"));
    EXPECT_EQ(Record("Beta"), nullptr);
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha"}));
    EXPECT_TRUE(fs::is_directory(dir / "Brindlecast.undo"));
    EXPECT_EQ(UndoDeleteEntry(), std::make_pair(std::string("Undo the last Delete (Beta)"), true));

    wxTEST_DIALOG(UndoDelete(), ExpectMessage("Beta was brought back with its save folder \"" + Path("Beta") + "\"."));
    EXPECT_EQ(ReadFile(dir / "Beta" / "config.cfg"), "saved");
    EXPECT_EQ(ReadFile(dir / "Beta" / "sub" / "more.cfg"), "more");
    ASSERT_NE(Record("Beta"), nullptr);
    EXPECT_EQ(Record("Beta")->GetRestorePath(), Path("live"));
    EXPECT_EQ(Record("Beta")->GetSavePath(), Path("Beta"));
    EXPECT_EQ(Record("Beta")->GetIsDirectory(), 0);
    EXPECT_EQ(Record("Beta")->GetSingleFileName(), "player.cfg");
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(window->SelectorText(), "Beta");
    EXPECT_EQ(SourceText(), Path("live") + "/player.cfg");
    EXPECT_EQ(UndoDeleteEntry().second, false);   // nothing more to bring back

    CloseWindow();
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), IniText({{"Alpha", Path("live"), Path("A")}, beta}));
}

TEST_F(DeleteUndoTest, UndoSaysWhyWhenTheNameOrTheSaveFolderWasTakenSince) {
    WriteFile(dir / "Beta" / "config.cfg", "saved");
    Open(IniText({{"Alpha", Path("live"), Path("A")}, {"Beta", Path("live"), Path("Beta")}}));
    Delete("Beta");

    // Something new at the save folder: it stays as it is, and so does the kept copy.
    WriteFile(dir / "Beta" / "new.cfg", "new");
    const auto kept = operations::FindDeletedConfiguration(dir.str(), "Beta");
    ASSERT_TRUE(kept);
    wxTEST_DIALOG(UndoDelete(),
                  ExpectMessage("Something is at the save folder of Beta again (\"" + Path("Beta") +
                                "\"), so nothing was brought back. Move or rename it, then undo the Delete again; the "
                                "deleted folder stays kept in \"" + kept->safetyCopy + "\"."));
    EXPECT_EQ(ReadFile(dir / "Beta" / "new.cfg"), "new");
    EXPECT_FALSE(fs::exists(dir / "Beta" / "config.cfg"));
    EXPECT_EQ(Record("Beta"), nullptr);
    fs::remove_all(dir / "Beta");

    // A new configuration of that name: refused, and nothing moves.
    const auto created = rules::CreateConfiguration(*Inside(window).Collection(), "beta", dir.str());
    ASSERT_FALSE(created.IsRefused());
    window->AddToSelector("beta");
    wxTEST_DIALOG(UndoDelete(), ExpectMessage(operations::NameTakenSinceMessage("Beta")));
    EXPECT_FALSE(fs::exists(dir / "Beta"));

    // Once that one is gone, the undo goes through.
    Delete("beta");
    EXPECT_EQ(UndoDeleteEntry().first, "Undo the last Delete (beta)");
    wxTEST_DIALOG(UndoDelete(), ExpectMessage("beta was brought back."));
    // The older Delete of Beta is the last one now; its name is taken by the one brought back.
    EXPECT_EQ(UndoDeleteEntry().first, "Undo the last Delete (Beta)");
    wxTEST_DIALOG(UndoDelete(), ExpectMessage(operations::NameTakenSinceMessage("Beta")));
}

// Folders Delete must never remove stay where they are; the record is still kept for the undo.
TEST_F(DeleteUndoTest, AFolderDeleteLeavesInPlaceIsNotMoved) {
    WriteFile(dir / "live" / "config.cfg", "live");
    Open(IniText({{"Here", Path("live"), dir.str()}}));
    Select("Here");
    wxTEST_DIALOG(Click(IDC_DELETE), ExpectMessage(std::string(rules::kDeleteQuestion) + "Here", wxID_YES),
                  wxExpectModal<wxMessageDialog>(wxID_OK));
    EXPECT_TRUE(fs::exists(dir / "Brindlecast.Read"));
    EXPECT_EQ(Record("Here"), nullptr);
    wxTEST_DIALOG(UndoDelete(), ExpectMessage("Here was brought back."));
    ASSERT_NE(Record("Here"), nullptr);
    EXPECT_EQ(Record("Here")->GetSavePath(), dir.str());
}

} // namespace
