// Esc, Enter, the close box and the window menu of the main window and the two name dialogs, with
// real key presses and clicks through the X server and the real close event.
#include <filesystem>
#include <functional>

#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/uiaction.h>

#include "operations/SafetyCopy.h"
#include "shell/AboutDlg.h"
#include "tests/window/WindowFixture.h"
#include "window/NameDialogs.h"
#include "rules/ConfigurationRules.h"

namespace fs = std::filesystem;
using testing_support::DriveModal;
using testing_support::PressKey;
using testing_support::ReadFile;
using testing_support::Settle;
using testing_support::TypeText;
using testing_support::WriteFile;

namespace {

// Notes whether a progress dialog showed up while it lives.
class ProgressSeen : public wxEventFilter {
public:
    ProgressSeen() { wxEvtHandler::AddFilter(this); }
    ~ProgressSeen() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (dynamic_cast<wxGenericProgressDialog*>(event.GetEventObject()))
            m_Seen = true;
        return Event_Skip;
    }
    bool Seen() const { return m_Seen; }

private:
    bool m_Seen = false;
};

// Answers the question that comes when the configurations cannot be saved as the window closes;
// `before` runs first (a test mends the cause there before it answers "Try Again").
class ExpectSaveFailure : public wxExpectModalBase<wxMessageDialog, ExpectSaveFailure> {
public:
    ExpectSaveFailure(std::string iniPath, std::string reason, int answer, std::function<void()> before = {})
        : m_Text("The configurations could not be saved in\n" + iniPath + "\nbecause " + reason +
                 ".\n\nThat file still holds what it held before. If the window closes now, the changes made "
                 "since it opened (new, renamed and deleted configurations, chosen folders) are lost."),
          m_Answer(answer), m_Before(std::move(before)) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(ToBytes(dlg->GetMessage()), m_Text);
        EXPECT_EQ(dlg->GetTitle(), ProgramCaption());
        EXPECT_TRUE(dlg->GetMessageDialogStyle() & wxICON_EXCLAMATION);
        EXPECT_EQ(dlg->GetYesLabel(), "Try Again");
        EXPECT_EQ(dlg->GetNoLabel(), "Close Without Saving");
        EXPECT_EQ(dlg->GetCancelLabel(), "Keep Window Open");
        if (m_Before)
            m_Before();
        return m_Answer;
    }
    wxString GetDefaultDescription() const override { return "message box \"" + wxString::FromUTF8(m_Text) + "\""; }

private:
    std::string m_Text;
    int m_Answer;
    std::function<void()> m_Before;
};

// How a test ends a dialog: a key or the close box.
using Ending = std::function<void(wxDialog&)>;
const Ending kEscape = [](wxDialog&) { PressKey(WXK_ESCAPE); };
const Ending kEnter = [](wxDialog&) { PressKey(WXK_RETURN); };
const Ending kCloseBox = [](wxDialog& dialog) {
    dialog.Close();
    Settle();
};

struct NameCase {
    const char* what;
    const char* typed;
    Ending end;
    bool done;   // the name was taken
};

const NameCase kNameCases[] = {
    {"Escape after typing", "Fresh", kEscape, false},
    {"Escape on an empty box", "", kEscape, false},
    {"close box after typing", "Fresh", kCloseBox, false},
    {"close box on an empty box", "", kCloseBox, false},
    {"Enter", "Fresh", kEnter, true},
};

// Types into the name box, as a user would, then ends the dialog.
template <class Dialog>
DriveModal<Dialog> TypeAndEnd(const NameCase& c) {
    return DriveModal<Dialog>([&c](Dialog& dialog) {
        dialog.m_NameEdit->SetFocus();
        TypeText(c.typed);
        EXPECT_EQ(ToBytes(dialog.m_NameEdit->GetValue()), c.typed);
        c.end(dialog);
        EXPECT_FALSE(dialog.IsModal()) << "the dialog stayed open";
    });
}

} // namespace

class DialogKeysTest : public WindowTest {
protected:
    void Reopen(const std::vector<ConfigRow>& configs) {
        CloseWindow();
        Open(IniText(configs));
    }

    // Runs the main window as start-up does (DoModal: open, modal loop, save); `actions` run
    // inside its loop. The configuration file is removed first thing inside the loop, so that
    // whether it exists afterwards tells whether closing saved it.
    int RunWindow(const std::function<void()>& actions) {
        CloseWindow();
        window = new CBrindlecastDlg(nullptr);
        return testing_support::RunModal(*window, [this] { return window->DoModal(); }, [&] {
            fs::remove(dir / "Brindlecast.ini");
            actions();
        });
    }
};

TEST_F(DialogKeysTest, CreateDialogCancelsOnEscapeAndTheCloseBoxAndTakesTheNameOnEnter) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.what);
        Reopen({{"Old", Path("game"), Path("Old")}});
        auto drive = TypeAndEnd<NewProgramDialog>(c);
        Click(IDC_CREATE);
        EXPECT_EQ(drive.Shown(), 1);
        EXPECT_EQ(SelectorItems(), c.done ? (std::vector<std::string>{"Fresh", "Old"})
                                          : (std::vector<std::string>{"Old"}));
        EXPECT_EQ(Record("Fresh") != nullptr, c.done);
        EXPECT_EQ(window->SelectorText(), c.done ? "Fresh" : "Old");
    }
}

TEST_F(DialogKeysTest, RenameDialogCancelsOnEscapeAndTheCloseBoxAndRenamesOnEnter) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "Fresh");
        WriteFile(dir / "saves" / "Old" / "config.cfg", "saved");
        Reopen({{"Old", Path("game"), Path("saves") + "/Old"}});
        auto drive = TypeAndEnd<RenameConfigDialog>(c);
        Click(IDC_RENAME);
        EXPECT_EQ(drive.Shown(), 1);
        const std::string name = c.done ? "Fresh" : "Old";
        EXPECT_EQ(SelectorItems(), std::vector<std::string>{name});
        ASSERT_NE(Record(name), nullptr);
        const fs::path saved = c.done ? dir / "Fresh" : dir / "saves" / "Old";
        EXPECT_EQ(Record(name)->GetSavePath(), saved.string());
        EXPECT_EQ(ReadFile(saved / "config.cfg"), "saved");
        EXPECT_EQ(SaveText(), saved.string());
    }
}

TEST_F(DialogKeysTest, EnterOnAnEmptyBoxRefusesAndEscapeThenLeaves) {
    Open(IniText({}));
    DriveModal<NewProgramDialog> drive([](NewProgramDialog& dialog) {
        dialog.m_NameEdit->SetFocus();
        wxTEST_DIALOG(PressKey(WXK_RETURN), ExpectMessage(rules::kCreateInvalid));
        EXPECT_TRUE(dialog.IsModal());
        PressKey(WXK_ESCAPE);
        EXPECT_FALSE(dialog.IsModal());
    });
    Click(IDC_CREATE);
    EXPECT_EQ(drive.Shown(), 1);
    EXPECT_EQ(Inside(window).Collection()->GetCount(), 0);
}

TEST_F(DialogKeysTest, MainWindowClosesOnEscapeTheCloseBoxAndEnterOffPushButtonsThenSaves) {
    const std::vector<ConfigRow> configs{{"Alpha", "/a", "/sa"}, {"beta", "/b", "/sb"}};
    struct Case {
        const char* what;
        std::function<wxWindow*()> focus;
        Ending end;
        int result;
    };
    const Case cases[] = {
        {"Escape", [this] { return Inside(window).Selector(); }, kEscape, wxID_CANCEL},
        {"Enter on the selector", [this] { return Inside(window).Selector(); }, kEnter, wxID_OK},
        {"Enter on the check box", [this] { return Inside(window).SaveOnExitCheck(); }, kEnter, wxID_OK},
        {"close box", [this] { return Inside(window).Selector(); }, kCloseBox, wxID_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(IniText(configs));
        const int result = RunWindow([&] {
            c.focus()->SetFocus();
            Settle();
            c.end(*window);
            EXPECT_FALSE(window->IsModal());
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), IniText(configs));
    }
}

TEST_F(DialogKeysTest, MainWindowStaysOpenWhereTheKeyBelongsToAControl) {
    Open(IniText({{"Alpha", "/a", "/sa"}, {"beta", "/b", "/sb"}}));
    const int result = RunWindow([&] {
        // Enter on a push button presses that button.
        window->FindWindow(IDC_CREATE)->SetFocus();
        Settle();
        wxTEST_DIALOG(PressKey(WXK_RETURN), wxExpectDismissableModal<NewProgramDialog>(wxID_CANCEL));
        EXPECT_TRUE(window->IsModal());

        // With the selector's list open, Escape closes the list and Enter picks the item.
        Inside(window).Selector()->SetFocus();
        Inside(window).Selector()->Popup();
        Settle();
        ASSERT_TRUE(Inside(window).Selector()->IsPopupShown());
        PressKey(WXK_ESCAPE);
        EXPECT_FALSE(Inside(window).Selector()->IsPopupShown());
        EXPECT_TRUE(window->IsModal());
        Inside(window).Selector()->Popup();
        Settle();
        PressKey(WXK_DOWN);
        PressKey(WXK_RETURN);
        EXPECT_FALSE(Inside(window).Selector()->IsPopupShown());
        EXPECT_TRUE(window->IsModal());
        EXPECT_EQ(window->SelectorText(), "beta");
        EXPECT_EQ(SourceText(), "/b");
    });
    EXPECT_EQ(result, wxID_ABORT);   // still open when the test ended it
}

TEST_F(DialogKeysTest, F1AndTheWindowMenuOpenTheAboutBox) {
    Open(IniText({{"Alpha", "/a", "/sa"}}));
    // F1 opens the box at once; the window menu opens with the menu key, Shift+F10 or a right
    // click on the window, and its first entry is chosen with the keyboard.
    struct Case {
        const char* what;
        std::function<void()> open;
        bool menu;
    };
    const Case cases[] = {
        {"F1", [] { PressKey(WXK_F1); }, false},
        {"menu key", [] { PressKey(WXK_MENU); }, true},
        {"Shift+F10", [] { PressKey(WXK_F10, wxMOD_SHIFT); }, true},
        {"right click", [this] {
             wxUIActionSimulator mouse;
             // A place on the window where there is no control.
             mouse.MouseMove(window->ClientToScreen(window->ConvertDialogToPixels(wxPoint(200, 185))));
             Settle();
             mouse.MouseClick(wxMOUSE_BTN_RIGHT);
             Settle();
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->Raise();
        Inside(window).Selector()->SetFocus();
        Settle();
        // Once the menu is up, its entry is chosen with the keyboard.
        std::vector<std::string> entries;
        const auto choose = [&](wxMenuEvent& event) {
            if (wxMenu* menu = event.GetMenu())
                for (const wxMenuItem* item : menu->GetMenuItems())
                    entries.push_back(ToBytes(item->GetItemLabelText()));
            window->CallAfter([] {
                PressKey(WXK_DOWN);
                PressKey(WXK_RETURN);
            });
        };
        window->Bind(wxEVT_MENU_OPEN, choose);
        wxTEST_DIALOG(c.open(), wxExpectDismissableModal<CAboutDlg>(wxID_OK));
        window->Unbind(wxEVT_MENU_OPEN, choose);
        Settle();
        const std::vector<std::string> expected{"About Brindlecast...", "", "Undo the last RESTORE or IMPORT of Alpha",
                                                "Undo the last BACKUP of Alpha", "", "Undo the last Delete", "",
                                                "Share Alpha with the other machines", "Share configurations..."};
        EXPECT_EQ(entries, c.menu ? expected : std::vector<std::string>{});
        EXPECT_TRUE(window->IsShown());
    }
    // The help file tells the user where the entry went.
    const std::string help = ReadFile(SHIPPED_HELP);
    EXPECT_NE(help.find("F1 shows the About box."), std::string::npos);
    EXPECT_NE(help.find("opens the window menu with \"About Brindlecast...\""), std::string::npos);
}

// A configuration file that cannot be written as the window closes is not passed over in
// silence: the user is told why and where, and chooses to try again, to keep the window open
// (nothing happens) or to close without saving; the file keeps what it held.
TEST_F(DialogKeysTest, MainWindowSaysWhenTheConfigurationsCannotBeSavedAndLetsTheUserChoose) {
    const std::vector<ConfigRow> before{{"Alpha", "/a", "/sa"}};
    const std::vector<ConfigRow> after{{"Alpha", "/a", "/sa"}, {"Beta", "/b", "/sb"}};
    const fs::path ini = dir / "Brindlecast.ini";
    struct Case {
        const char* what;
        std::function<std::string()> spoil;   // breaks the save; the ini path the window uses
        const char* reason;
        std::function<void()> mend;           // null: stays broken
    };
    const Case cases[] = {
        {"read-only file",
         [&] {
             WriteFile(ini, IniText(before));
             fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return ini.string();
         },
         "the file is read-only",
         [&] { fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write); }},
        {"folder in its place",
         [&] {
             fs::create_directories(ini / "inside");
             return ini.string();
         },
         "a folder of that name is in its place", nullptr},
        {"working folder moved away",
         [&] {
             Inside(window).IniPath() = (dir / "moved" / "Brindlecast.ini").string();
             return Inside(window).IniPath();
         },
         "its folder is no longer there (it was moved, renamed or removed)",
         [&] { fs::create_directories(dir / "moved"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "moved");
        Open(IniText(before));
        std::string path;
        const int result = RunWindow([&] {
            path = c.spoil();
            // A change of this session that must not be lost in silence.
            auto* beta = new CProgramElement;
            beta->SetOptionName("Beta");
            beta->SetRestorePath("/b");
            beta->SetSavePath("/sb");
            beta->SetIsDirectory(1);
            Inside(window).Collection()->Add(beta);
            Inside(window).Selector()->SetFocus();
            Settle();

            // Keep Window Open (also what Esc on the question means): the window stays, and works.
            wxTEST_DIALOG(PressKey(WXK_ESCAPE), ExpectSaveFailure(path, c.reason, wxID_CANCEL));
            EXPECT_TRUE(window->IsModal());
            EXPECT_EQ(window->FindFocus(), Inside(window).Selector());
            // Try Again, then (mended, or still failing) the window closes saved or, on the
            // user's word, unsaved.
            if (c.mend) {
                wxTEST_DIALOG(PressKey(WXK_ESCAPE), ExpectSaveFailure(path, c.reason, wxID_YES, c.mend));
            } else {
                wxTEST_DIALOG(PressKey(WXK_ESCAPE), ExpectSaveFailure(path, c.reason, wxID_YES),
                              ExpectSaveFailure(path, c.reason, wxID_NO));
            }
            EXPECT_FALSE(window->IsModal());
        });
        EXPECT_EQ(result, wxID_CANCEL);
        if (c.mend)
            EXPECT_EQ(ReadFile(path), IniText(after));
        else
            EXPECT_TRUE(fs::is_directory(path));
        fs::remove_all(ini);
    }
}

// After Delete, by keyboard or with the last configuration gone, the focus is on a control of
// the window again, so its keys work at once: Esc closes it.
TEST_F(DialogKeysTest, KeysWorkRightAfterDelete) {
    struct Case {
        const char* what;
        std::vector<ConfigRow> configs;
        int answer;
    };
    const Case cases[] = {
        {"one of two deleted", {{"Alpha", "/a", "/sa"}, {"beta", "/b", "/sb"}}, wxID_YES},
        {"the last one deleted", {{"Alpha", "/a", "/sa"}}, wxID_YES},
        {"not deleted", {{"Alpha", "/a", "/sa"}}, wxID_NO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(IniText(c.configs));
        const int result = RunWindow([&] {
            window->FindWindow(IDC_DELETE)->SetFocus();
            Settle();
            wxTEST_DIALOG(PressKey(WXK_SPACE),
                          ExpectMessage(std::string(rules::kDeleteQuestion) + "Alpha", c.answer));
            EXPECT_EQ(Record("Alpha") == nullptr, c.answer == wxID_YES);
            wxWindow* focus = window->FindFocus();
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(wxGetTopLevelParent(focus), window);
            EXPECT_TRUE(focus->IsEnabled());
            PressKey(WXK_ESCAPE);
            EXPECT_FALSE(window->IsModal()) << "Esc did nothing";
        });
        EXPECT_EQ(result, wxID_CANCEL);
    }
}

// The window menu puts back the live settings from the safety copy that RESTORE made, with the
// message the command line's --undo prints; the entry is there but disabled while there is no
// safety copy.
TEST_F(DialogKeysTest, TheWindowMenuUndoesTheLastRestore) {
    WriteFile(dir / "live" / "config.cfg", "as I had it");
    WriteFile(dir / "saves" / "A&B" / "config.cfg", "saved");
    Open(IniText({{"A&B", Path("live"), Path("saves") + "/A&B"}}));
    // Opens the window menu with the menu key; `keys` then run in the menu.
    const auto openMenu = [&](std::vector<int> keys, bool& undoEnabled, std::string& undoLabel) {
        const auto look = [&](wxMenuEvent& event) {
            if (wxMenu* menu = event.GetMenu()) {
                if (wxMenuItem* undo = menu->FindItem(IDM_UNDO_OVERWRITE)) {
                    undoEnabled = undo->IsEnabled();
                    undoLabel = ToBytes(undo->GetItemLabelText());
                }
            }
            window->CallAfter([keys] {
                for (int key : keys)
                    PressKey(key);
            });
        };
        window->Bind(wxEVT_MENU_OPEN, look);
        window->Raise();
        Inside(window).Selector()->SetFocus();
        Settle();
        PressKey(WXK_MENU);
        Settle();
        window->Unbind(wxEVT_MENU_OPEN, look);
    };
    bool enabled = true;
    std::string label;
    openMenu({WXK_ESCAPE}, enabled, label);
    EXPECT_EQ(label, "Undo the last RESTORE or IMPORT of A&B");
    EXPECT_FALSE(enabled);

    Click(IDC_RESTORE);
    ASSERT_EQ(ReadFile(dir / "live" / "config.cfg"), "saved");
    const auto copies = operations::ListSafetyCopies(dir.str(), {Path("live"), ""});
    ASSERT_EQ(copies.size(), 1u);
    const std::string undone = "The live settings \"" + Path("live") + "\" are back as they were before the RESTORE of A&B (" +
                               copies.front().made + "). What they held until now is the newest safety copy.";
    wxTEST_DIALOG(openMenu({WXK_DOWN, WXK_DOWN, WXK_RETURN}, enabled, label), ExpectMessage(undone));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(ReadFile(dir / "live" / "config.cfg"), "as I had it");
    EXPECT_EQ(wxGetTopLevelParent(window->FindFocus()), window);

    // BACKUP keeps the save folder's previous state, and the entry below puts it back.
    Click(IDC_BACKUP);
    ASSERT_EQ(ReadFile(dir / "saves" / "A&B" / "config.cfg"), "as I had it");
    const std::string saveFolder = Path("saves") + "/A&B";
    const auto saved = operations::ListSafetyCopies(dir.str(), {saveFolder, ""});
    ASSERT_EQ(saved.size(), 1u);
    const std::string backupUndone = "The save folder \"" + saveFolder + "\" is back as it was before the BACKUP of A&B (" +
                                     saved.front().made + "). What it held until now is the newest safety copy.";
    wxTEST_DIALOG(openMenu({WXK_DOWN, WXK_DOWN, WXK_DOWN, WXK_RETURN}, enabled, label), ExpectMessage(backupUndone));
    EXPECT_EQ(ReadFile(dir / "saves" / "A&B" / "config.cfg"), "saved");
    EXPECT_EQ(ReadFile(dir / "live" / "config.cfg"), "as I had it");
}

// A copy long enough to show its progress dialog leaves the focus on the window too: Esc closes
// it right after. The copy grows until its progress shows, however fast the disk is.
TEST_F(DialogKeysTest, KeysWorkRightAfterACopyThatShowedItsProgress) {
    Open(IniText({{"Big", Path("live"), Path("saves") + "/Big"}}));
    const int result = RunWindow([&] {
        bool shown = false;
        int written = 0;
        for (int files = 2000; !shown && files <= 128000; files *= 2) {
            for (; written < files; ++written)
                WriteFile(dir / "live" / std::to_string(written / 1000) / (std::to_string(written) + ".cfg"), "x");
            window->FindWindow(IDC_BACKUP)->SetFocus();
            Settle();
            ProgressSeen progress;
            PressKey(WXK_SPACE);
            shown = progress.Seen();
        }
        ASSERT_TRUE(shown) << "no copy was long enough to show its progress";
        EXPECT_TRUE(fs::exists(dir / "saves" / "Big" / "0" / "0.cfg"));
        wxWindow* focus = window->FindFocus();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(wxGetTopLevelParent(focus), window);
        PressKey(WXK_ESCAPE);
        EXPECT_FALSE(window->IsModal()) << "Esc did nothing";
    });
    EXPECT_EQ(result, wxID_CANCEL);
}
