// What the window says after an operation: the status line under the selector and its Undo, the
// undo entries named from the safety copy, the named passes of a long RESTORE, and whole paths
// where a display cuts them. Real folders, the real window, dialogs answered by wx's hooks.
#include <filesystem>
#include <functional>

#include <wx/dcclient.h>
#include <wx/eventfilter.h>
#include <wx/hyperlink.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/tooltip.h>

#include "operations/SafetyCopy.h"
#include "picker/SelectDirFileDlg.h"
#include "tests/window/NameDialogExpectation.h"
#include "tests/window/WindowFixture.h"
#include "rules/ConfigurationRules.h"

namespace fs = std::filesystem;
using testing_support::PressKey;
using testing_support::ReadFile;
using testing_support::Settle;
using testing_support::WriteFile;

namespace {

// Answers any message box with OK and keeps its text, for messages whose exact text other tests
// pin down.
class AnyMessage : public wxExpectModalBase<wxMessageDialog, AnyMessage> {
public:
    explicit AnyMessage(std::string* text) : m_Text(text) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        *m_Text = ToBytes(dlg->GetMessage());
        return wxID_OK;
    }

private:
    std::string* m_Text;
};

// Accepts `path` in the picker.
class PickPath : public wxExpectModalBase<CSELECTDIRFILEDLG, PickPath> {
public:
    PickPath(std::string path, bool isFolder) : m_Path(std::move(path)), m_IsFolder(isFolder) {}

protected:
    int OnInvoked(CSELECTDIRFILEDLG* picker) const override {
        picker->m_Path = m_Path;
        picker->m_IsFolder = m_IsFolder;
        return wxID_OK;
    }

private:
    std::string m_Path;
    bool m_IsFolder;
};

// The first line of every message the progress dialog showed while it lives, each once, in order.
class ProgressLines : public wxEventFilter {
public:
    ProgressLines() { wxEvtHandler::AddFilter(this); }
    ~ProgressLines() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent&) override {
        for (wxWindow* top : wxTopLevelWindows) {
            if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(top); dialog && dialog->IsShown()) {
                const std::string first = ToBytes(dialog->GetMessage().BeforeFirst('\n'));
                if (m_Lines.empty() || m_Lines.back() != first)
                    m_Lines.push_back(first);
            }
        }
        return Event_Skip;
    }
    const std::vector<std::string>& Lines() const { return m_Lines; }

private:
    std::vector<std::string> m_Lines;
};

} // namespace

class OperationFeedbackTest : public WindowTest {
protected:
    wxStaticText* Line() { return Inside(window).StatusLine(); }
    wxHyperlinkCtrl* UndoLink() { return Inside(window).StatusUndo(); }
    std::string Shown() { return ToBytes(Line()->GetLabelText()); }
    std::string Whole() {
        wxToolTip* tip = Line()->GetToolTip();
        return tip ? ToBytes(tip->GetTip()) : std::string();
    }
    void ClickUndoLink() {
        wxHyperlinkEvent event(UndoLink(), IDC_STATUS_UNDO, UndoLink()->GetURL());
        UndoLink()->GetEventHandler()->ProcessEvent(event);
    }
    // The labels and states of the window menu's two undo entries, as the menu shows them.
    struct UndoEntries {
        std::string overwrite, backup;
        bool overwriteEnabled = false, backupEnabled = false;
    };
    UndoEntries MenuUndoEntries() {
        UndoEntries entries;
        const auto look = [&](wxMenuEvent& event) {
            if (wxMenu* menu = event.GetMenu()) {
                if (wxMenuItem* item = menu->FindItem(IDM_UNDO_OVERWRITE)) {
                    entries.overwrite = ToBytes(item->GetItemLabelText());
                    entries.overwriteEnabled = item->IsEnabled();
                }
                if (wxMenuItem* item = menu->FindItem(IDM_UNDO_BACKUP)) {
                    entries.backup = ToBytes(item->GetItemLabelText());
                    entries.backupEnabled = item->IsEnabled();
                }
            }
            window->CallAfter([] { PressKey(WXK_ESCAPE); });
        };
        window->Bind(wxEVT_MENU_OPEN, look);
        window->Raise();
        Inside(window).Selector()->SetFocus();
        Settle();
        PressKey(WXK_MENU);
        Settle();
        window->Unbind(wxEVT_MENU_OPEN, look);
        return entries;
    }
};

TEST_F(OperationFeedbackTest, EachOperationSaysWhatItDidUntilTheNextAndItsUndoPutsBack) {
    WriteFile(dir / "live" / "config.cfg", "as I had it");
    WriteFile(dir / "saves" / "Team" / "config.cfg", "saved");
    WriteFile(dir / "downloads" / "pro.cfg", "pro");
    Open(IniText({{"Team", Path("live"), Path("saves") + "/Team"}, {"Gone", Path("nowhere"), Path("saves") + "/Gone"}}));
    Select("Team");
    EXPECT_FALSE(Line()->IsShown());
    EXPECT_FALSE(UndoLink()->IsShown());

    Click(IDC_RESTORE);
    ASSERT_EQ(ReadFile(dir / "live" / "config.cfg"), "saved");
    const std::string restored = "Restored Team into " + Path("live");
    EXPECT_TRUE(Line()->IsShown());
    EXPECT_EQ(Whole(), restored);
    EXPECT_EQ(Shown(), restored);
    EXPECT_TRUE(UndoLink()->IsShown());
    EXPECT_EQ(ToBytes(UndoLink()->GetLabel()), "Undo");
    ASSERT_NE(UndoLink()->GetToolTip(), nullptr);
    EXPECT_EQ(ToBytes(UndoLink()->GetToolTip()->GetTip()), "Undo the last RESTORE of Team");

    // Its Undo is the window menu's: the live settings come back, and the message says so.
    std::string said;
    wxTEST_DIALOG(ClickUndoLink(), AnyMessage(&said));
    EXPECT_EQ(ReadFile(dir / "live" / "config.cfg"), "as I had it");
    EXPECT_NE(said.find("are back as they were before the RESTORE of Team"), std::string::npos) << said;
    EXPECT_FALSE(Line()->IsShown());
    EXPECT_FALSE(UndoLink()->IsShown());

    // BACKUP over a save folder that held something: that is what its Undo puts back.
    Click(IDC_BACKUP);
    ASSERT_EQ(ReadFile(dir / "saves" / "Team" / "config.cfg"), "as I had it");
    EXPECT_EQ(Whole(), "Backed up Team into " + Path("saves") + "/Team");
    ASSERT_TRUE(UndoLink()->IsShown());
    // Another configuration selected meanwhile: the Undo still acts on the one the line names.
    Select("Gone");
    wxTEST_DIALOG(ClickUndoLink(), AnyMessage(&said));
    EXPECT_EQ(ReadFile(dir / "saves" / "Team" / "config.cfg"), "saved");
    EXPECT_EQ(window->SelectorText(), "Team");

    wxTEST_DIALOG(Click(IDC_IMPORT), PickPath(Path("downloads") + "/pro.cfg", false));
    ASSERT_EQ(ReadFile(dir / "live" / "pro.cfg"), "pro");
    EXPECT_EQ(Whole(), "Imported " + Path("downloads") + "/pro.cfg for Team into " + Path("live"));

    // The next operation, refused here, takes the line away.
    Select("Gone");
    wxTEST_DIALOG(Click(IDC_BACKUP), ExpectMessage(rules::kSourceHasNoData));
    EXPECT_FALSE(Line()->IsShown());
}

TEST_F(OperationFeedbackTest, ALongPathLosesItsMiddleOnTheLineAndIsReadWhole) {
    fs::path live = home / ".wine" / "drive_c" / "users" / "player" / "AppData" / "Roaming";
    for (int i = 0; i < 6; ++i)
        live /= "A folder with a long name " + std::to_string(i);
    live /= "game settings";
    WriteFile(live / "config.cfg", "mine");
    const std::string name = "Competitive League";
    WriteFile(dir / "saves" / name / "config.cfg", "saved");
    Open(IniText({{name, live.string(), Path("saves") + "/" + name}}));

    Click(IDC_RESTORE);
    const std::string whole = "Restored " + name + " into ~" + live.string().substr(home.str().size());
    EXPECT_EQ(Whole(), whole);
    const std::string shown = Shown();
    EXPECT_EQ(shown.rfind("Restored " + name + " into ~/.wine", 0), 0u) << shown;
    EXPECT_NE(shown.find("..."), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("game settings")) << shown;
    // It fits its place, which lies inside the window and beside its Undo.
    wxClientDC dc(Line());
    dc.SetFont(Line()->GetFont());
    EXPECT_LE(dc.GetTextExtent(Line()->GetLabelText()).x, Line()->GetSize().x);
    EXPECT_TRUE(wxRect(window->GetClientSize()).Contains(Line()->GetRect()));
    EXPECT_FALSE(Line()->GetRect().Intersects(UndoLink()->GetRect()));

    // The path displays give their whole paths too; the source field shows the end of its path.
    wxTextCtrl* source = Inside(window).SourcePathField();
    ASSERT_NE(source->GetToolTip(), nullptr);
    EXPECT_EQ(ToBytes(source->GetToolTip()->GetTip()), live.string());
    EXPECT_EQ(source->GetInsertionPoint(), source->GetLastPosition());
    ASSERT_NE(Inside(window).SavePathLabel()->GetToolTip(), nullptr);
    EXPECT_EQ(ToBytes(Inside(window).SavePathLabel()->GetToolTip()->GetTip()), Path("saves") + "/" + name);

    // A name as long as a name can be leaves no room for the path: the line loses its end.
    const std::string longest(79, 'W');
    WriteFile(dir / "saves" / longest / "config.cfg", "saved");
    CloseWindow();
    Open(IniText({{longest, live.string(), Path("saves") + "/" + longest}}));
    Click(IDC_RESTORE);
    EXPECT_EQ(Whole(), "Restored " + longest + " into ~" + live.string().substr(home.str().size()));
    EXPECT_TRUE(Shown().ends_with("...")) << Shown();
    wxClientDC again(Line());
    again.SetFont(Line()->GetFont());
    EXPECT_LE(again.GetTextExtent(Line()->GetLabelText()).x, Line()->GetSize().x);
}

// Two configurations on one live settings folder: each undo entry names what its safety copy
// will put back, whichever configuration is selected.
TEST_F(OperationFeedbackTest, UndoEntriesNameTheOperationAndConfigurationOfTheSafetyCopy) {
    WriteFile(dir / "live" / "config.cfg", "as I had it");
    WriteFile(dir / "saves" / "Casual" / "config.cfg", "casual");
    WriteFile(dir / "saves" / "Competitive" / "config.cfg", "competitive");
    WriteFile(dir / "downloads" / "pro.cfg", "pro");
    Open(IniText({{"Casual", Path("live"), Path("saves") + "/Casual"},
                  {"Competitive", Path("live"), Path("saves") + "/Competitive"}}));

    Select("Competitive");
    wxTEST_DIALOG(Click(IDC_IMPORT), PickPath(Path("downloads") + "/pro.cfg", false));
    ASSERT_EQ(ReadFile(dir / "live" / "pro.cfg"), "pro");
    Select("Casual");
    UndoEntries entries = MenuUndoEntries();
    EXPECT_EQ(entries.overwrite, "Undo the last IMPORT of Competitive");
    EXPECT_TRUE(entries.overwriteEnabled);
    // Nothing was backed up: that entry keeps its usual text, greyed out.
    EXPECT_EQ(entries.backup, "Undo the last BACKUP of Casual");
    EXPECT_FALSE(entries.backupEnabled);

    Click(IDC_RESTORE);
    Click(IDC_BACKUP);
    entries = MenuUndoEntries();
    EXPECT_EQ(entries.overwrite, "Undo the last RESTORE of Casual");
    EXPECT_EQ(entries.backup, "Undo the last BACKUP of Casual");
    EXPECT_TRUE(entries.backupEnabled);

    // An undo keeps what it replaced as a copy of its own: the entry then undoes the undo.
    // (Each operation finds the settings changed by play: a safety copy that would hold what the
    // newest already holds is not made.)
    std::string said;
    WriteFile(dir / "live" / "config.cfg", "played casual");
    WriteFile(dir / "downloads" / "pro2.cfg", "pro 2");
    wxTEST_DIALOG(Click(IDC_IMPORT), PickPath(Path("downloads") + "/pro2.cfg", false));
    wxTEST_DIALOG(ClickUndoLink(), AnyMessage(&said));
    EXPECT_NE(said.find("before the IMPORT of Casual"), std::string::npos) << said;
    entries = MenuUndoEntries();
    EXPECT_EQ(entries.overwrite, "Undo the last undo of Casual");

    Select("Competitive");
    WriteFile(dir / "live" / "config.cfg", "played competitive");
    Click(IDC_RESTORE);
    entries = MenuUndoEntries();
    EXPECT_EQ(entries.overwrite, "Undo the last RESTORE of Competitive");
    EXPECT_EQ(entries.backup, "Undo the last BACKUP of Competitive");
    EXPECT_FALSE(entries.backupEnabled);
}

// A RESTORE long enough to show its progress names its two passes: the safety copy, then the
// restore. The folder grows until the dialog shows in both, however fast the disk is.
TEST_F(OperationFeedbackTest, RestoreNamesItsTwoPassesInTheProgressDialog) {
    Open(IniText({{"Big", Path("live"), Path("saves") + "/Big"}}));
    const std::string safety = "Keeping a safety copy of the live settings\u2026";
    const std::string restoring = "Restoring Big\u2026";
    std::vector<std::string> lines;
    int written = 0;
    for (int files = 2000; files <= 64000; files *= 2) {
        for (; written < files; ++written) {
            const std::string leaf = std::to_string(written / 1000) + "/" + std::to_string(written) + ".cfg";
            WriteFile(dir / "live" / leaf, "live");
            WriteFile(dir / "saves" / "Big" / leaf, "saved");
        }
        fs::remove_all(dir / "Brindlecast.undo");
        ProgressLines progress;
        Click(IDC_RESTORE);
        lines = progress.Lines();
        if (std::find(lines.begin(), lines.end(), safety) != lines.end() &&
            std::find(lines.begin(), lines.end(), restoring) != lines.end())
            break;
    }
    ASSERT_EQ(ReadFile(dir / "live" / "0" / "0.cfg"), "saved");
    // Each pass under its name, the safety copy first, and no line without one.
    std::vector<std::string> passes;
    for (const std::string& line : lines)
        if (passes.empty() || passes.back() != line)
            passes.push_back(line);
    EXPECT_EQ(passes, (std::vector<std::string>{safety, restoring})) << "progress lines seen: " << lines.size();
}

// A new configuration's source is the program's own folder until ". . ." chooses another: its
// BACKUP says so, and names no hidden folder of the copy.
TEST_F(OperationFeedbackTest, BackupOfANewConfigurationSaysToChooseItsSource) {
    Open(IniText({}));
    wxTEST_DIALOG(Click(IDC_CREATE), wxExpectModal<NewProgramDialog>({"Competitive"}));
    ASSERT_NE(Record("Competitive"), nullptr);
    ASSERT_EQ(Record("Competitive")->GetRestorePath(), dir.str());
    std::string said;
    wxTEST_DIALOG(Click(IDC_BACKUP), AnyMessage(&said));
    EXPECT_EQ(said, "The source path of Competitive is still Brindlecast's own folder \"" + dir.str() +
                        "\", where every new configuration starts. Choose the folder that holds the settings with "
                        "\". . .\" beside the source path, then BACKUP again.");
    EXPECT_EQ(said.find("brindlecast-new"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "Competitive"));
    EXPECT_FALSE(Line()->IsShown());
}
