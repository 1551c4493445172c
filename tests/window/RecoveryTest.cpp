// The recovery file: changes to the list are kept in Brindlecast.unsaved as they are made, a clean
// close removes it, and a start that finds it (the last run was killed) offers the changes back.
#include <filesystem>

#include <wx/checkbox.h>

#include "rules/ConfigurationRules.h"
#include "window/NameDialogs.h"
#include "tests/window/WindowFixture.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

constexpr const char* kQuestion =
    "Brindlecast did not close properly the last time it ran, so the changes made then to the list of "
    "configurations (new, renamed and deleted configurations, chosen folders) were not saved.\n\n"
    "Bring those changes back?\n\n"
    "Yes: the list is as it was when Brindlecast stopped.\n"
    "No: the list stays as it was saved, and those changes are dropped.";

class RecoveryTest : public WindowTest {
protected:
    fs::path Recovery() const { return dir / "Brindlecast.unsaved"; }
    std::string Saved() const { return IniText({{"Alpha", Path("live"), Path("A")}, {"Beta", Path("live"), Path("B")}}); }
    std::string Changed() const { return IniText({{"Alpha", Path("live"), Path("A")}, {"Gamma", Path("live"), Path("G")}}); }
    void SetSaveOnExit(bool on) {
        Inside(window).SaveOnExitCheck()->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, IDC_SAVE_ON_EXIT);
        event.SetInt(on);
        Inside(window).SaveOnExitCheck()->GetEventHandler()->ProcessEvent(event);
    }
};

TEST_F(RecoveryTest, ChangesAreKeptAsTheyAreMadeAndACleanCloseRemovesThem) {
    Open(Saved());
    EXPECT_FALSE(fs::exists(Recovery()));   // nothing changed yet
    Select("Beta");
    wxTEST_DIALOG(Click(IDC_DELETE), ExpectMessage(std::string(rules::kDeleteQuestion) + "Beta", wxID_YES));
    ASSERT_TRUE(fs::exists(Recovery()));
    EXPECT_EQ(ReadFile(Recovery()), IniText({{"Alpha", Path("live"), Path("A")}}));
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), Saved());   // the file itself waits for the close

    // Unticked, the session's changes are not to be kept; ticked again, they are.
    SetSaveOnExit(false);
    EXPECT_FALSE(fs::exists(Recovery()));
    SetSaveOnExit(true);
    EXPECT_EQ(ReadFile(Recovery()), IniText({{"Alpha", Path("live"), Path("A")}}));

    CloseWindow();
    EXPECT_FALSE(fs::exists(Recovery()));
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), IniText({{"Alpha", Path("live"), Path("A")}}));
}

TEST_F(RecoveryTest, AcloseWithSaveOnExitUntickedDropsTheChanges) {
    Open(Saved());
    Select("Beta");
    wxTEST_DIALOG(Click(IDC_DELETE), ExpectMessage(std::string(rules::kDeleteQuestion) + "Beta", wxID_YES));
    SetSaveOnExit(false);
    CloseWindow();
    EXPECT_FALSE(fs::exists(Recovery()));
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), Saved());
}

TEST_F(RecoveryTest, YesBringsTheChangesBack) {
    WriteFile(Recovery(), Changed());
    wxTEST_DIALOG(Open(Saved()), ExpectMessage(kQuestion, wxID_YES));
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha", "Gamma"}));
    // Still unsaved: another crash must not lose them.
    EXPECT_EQ(ReadFile(Recovery()), Changed());
    CloseWindow();
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), Changed());
    EXPECT_FALSE(fs::exists(Recovery()));
}

TEST_F(RecoveryTest, NoKeepsTheSavedListAndDropsTheChanges) {
    WriteFile(Recovery(), Changed());
    wxTEST_DIALOG(Open(Saved()), ExpectMessage(kQuestion, wxID_NO));
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_FALSE(fs::exists(Recovery()));
    CloseWindow();
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), Saved());
}

// A logout or termination signal: the list is saved at once without a question (nobody may be
// there to answer), and a dialog open above the window ends as its close box would end it.
TEST_F(RecoveryTest, AnEndOfSessionSavesWithoutAskingAndEndsOpenDialogs) {
    Open(Saved());
    Select("Beta");
    wxTEST_DIALOG(Click(IDC_DELETE), ExpectMessage(std::string(rules::kDeleteQuestion) + "Beta", wxID_YES));
    bool endedByIt = false;
    testing_support::DriveModal<NewProgramDialog> naming([&](NewProgramDialog& dialog) {
        window->EndForEndOfSession();
        endedByIt = !dialog.IsModal();
    });
    Click(IDC_CREATE);
    EXPECT_EQ(naming.Shown(), 1);
    EXPECT_TRUE(endedByIt);
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), IniText({{"Alpha", Path("live"), Path("A")}}));
    // Saved: nothing is left to offer, even if the system ends the process right away.
    EXPECT_FALSE(fs::exists(Recovery()));
    EXPECT_EQ(SelectorItems(), (std::vector<std::string>{"Alpha"}));
    CloseWindow();
    EXPECT_FALSE(fs::exists(Recovery()));
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), IniText({{"Alpha", Path("live"), Path("A")}}));
}

TEST_F(RecoveryTest, AnEndOfSessionThatCannotSaveKeepsTheChangesForTheNextStart) {
    Open(Saved());
    Select("Beta");
    wxTEST_DIALOG(Click(IDC_DELETE), ExpectMessage(std::string(rules::kDeleteQuestion) + "Beta", wxID_YES));
    fs::permissions(dir / "Brindlecast.ini", fs::perms::owner_read);   // read-only: never written
    window->EndForEndOfSession();
    EXPECT_EQ(ReadFile(Recovery()), IniText({{"Alpha", Path("live"), Path("A")}}));
    CloseWindow();
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), Saved());
    EXPECT_EQ(ReadFile(Recovery()), IniText({{"Alpha", Path("live"), Path("A")}}));
}

TEST_F(RecoveryTest, AnEndOfSessionWithSaveOnExitUntickedKeepsNothing) {
    Open(Saved());
    Select("Beta");
    wxTEST_DIALOG(Click(IDC_DELETE), ExpectMessage(std::string(rules::kDeleteQuestion) + "Beta", wxID_YES));
    SetSaveOnExit(false);
    window->EndForEndOfSession();
    EXPECT_FALSE(fs::exists(Recovery()));
    CloseWindow();
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), Saved());
    EXPECT_FALSE(fs::exists(Recovery()));
}

} // namespace
