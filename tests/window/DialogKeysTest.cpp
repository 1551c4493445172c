// Esc, Enter, the close box and the window menu of the main window and the two name dialogs, with
// real key presses and clicks through the X server and the real close event.
#include <filesystem>
#include <functional>

#include <wx/menu.h>
#include <wx/uiaction.h>

#include "shell/AboutDlg.h"
#include "tests/window/WindowFixture.h"
#include "window/NameDialogs.h"
#include "window/rules/ConfigurationRules.h"

namespace fs = std::filesystem;
using testing_support::DriveModal;
using testing_support::PressKey;
using testing_support::ReadFile;
using testing_support::Settle;
using testing_support::TypeText;
using testing_support::WriteFile;

namespace {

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
    void Reopen(const std::vector<ConfigSpec>& configs) {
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
    EXPECT_EQ(window->m_Collection->GetCount(), 0);
}

TEST_F(DialogKeysTest, MainWindowClosesOnEscapeTheCloseBoxAndEnterOffPushButtonsThenSaves) {
    const std::vector<ConfigSpec> configs{{"Alpha", "/a", "/sa"}, {"beta", "/b", "/sb"}};
    struct Case {
        const char* what;
        std::function<wxWindow*()> focus;
        Ending end;
        int result;
    };
    const Case cases[] = {
        {"Escape", [this] { return window->m_Selector; }, kEscape, wxID_CANCEL},
        {"Enter on the selector", [this] { return window->m_Selector; }, kEnter, wxID_OK},
        {"Enter on the check box", [this] { return window->m_SaveOnExitCheck; }, kEnter, wxID_OK},
        {"close box", [this] { return window->m_Selector; }, kCloseBox, wxID_CANCEL},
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
        window->m_Selector->SetFocus();
        window->m_Selector->Popup();
        Settle();
        ASSERT_TRUE(window->m_Selector->IsPopupShown());
        PressKey(WXK_ESCAPE);
        EXPECT_FALSE(window->m_Selector->IsPopupShown());
        EXPECT_TRUE(window->IsModal());
        window->m_Selector->Popup();
        Settle();
        PressKey(WXK_DOWN);
        PressKey(WXK_RETURN);
        EXPECT_FALSE(window->m_Selector->IsPopupShown());
        EXPECT_TRUE(window->IsModal());
        EXPECT_EQ(window->SelectorText(), "beta");
        EXPECT_EQ(SourceText(), "/b");
    });
    EXPECT_EQ(result, wxID_ABORT);   // still open when the test ended it
}

TEST_F(DialogKeysTest, F1AndTheWindowMenuOpenTheAboutBox) {
    Open(IniText({{"Alpha", "/a", "/sa"}}));
    // F1 opens the box at once; the window menu opens with the menu key, Shift+F10 or a right
    // click on the window, and its one entry is chosen with the keyboard.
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
        window->m_Selector->SetFocus();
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
        EXPECT_EQ(entries, c.menu ? std::vector<std::string>{"About Brindlecast..."} : std::vector<std::string>{});
        EXPECT_TRUE(window->IsShown());
    }
    // The help file tells the user where the entry went.
    const std::string help = ReadFile(SHIPPED_HELP);
    EXPECT_NE(help.find("F1 shows the About box."), std::string::npos);
    EXPECT_NE(help.find("opens the window menu with \"About Brindlecast...\""), std::string::npos);
}
