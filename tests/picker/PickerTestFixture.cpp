/*
 * Builds the home folder that the picker's GUI tests browse and supplies their helpers for reading
 * the tree, running the dialog and sending input. The constructor writes the files first and
 * switches the environment last, so a dialog made in a test body finds both ready. Input goes two
 * ways: ClickButton hands an event straight to the button, while ClickItem moves the real pointer
 * and has to wait for the event loop to deliver the click.
 */
#include "tests/picker/PickerTestFixture.h"

#include <filesystem>

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/uiaction.h>

#include "ui/TextConversion.h"
#include "tests/support/GuiTest.h"

namespace fs = std::filesystem;
using testing_support::WriteFile;

PickerFixture::PickerFixture() {
    const fs::path home = m_Root / "home";
    m_Home = home.string();
    m_Desktop = (home / "Desktop").string();
    // The folder is not called "Documents", so a path guessed from the usual name would not match;
    // it has to come from user-dirs.dirs.
    m_Documents = (home / "Docs").string();
    const fs::path config = m_Root / "config";
    // $HOME is written out literally. Whoever reads the file must expand it, which leads here once
    // HOME is set below.
    WriteFile(config / "user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");

    const fs::path desktop = home / "Desktop";
    const fs::path games = desktop / "Games";
    // This relies on WriteFile making the missing parent folders: nothing has created Desktop,
    // Games or Cfg before, and the links further down need Games to exist.
    WriteFile(games / "Cfg" / "player.cfg", "name player");
    WriteFile(games / "Cfg" / "Autoexec.CFG", "exec player");
    WriteFile(games / "Cfg" / ".hidden.cfg", "x");
    fs::create_directories(games / "saves");
    fs::create_directory_symlink(games, games / "back");
    WriteFile(games / "alpha.txt", "a");
    WriteFile(games / "readme.txt", "r");
    WriteFile(games / "Zeta.txt", "z");
    fs::create_directories(desktop / "zeta");
    fs::create_directories(desktop / ".hidden-folder");
    WriteFile(desktop / "notes.txt", "n");
    WriteFile(desktop / ".secret", "s");
    fs::create_directory_symlink(games, desktop / "link-to-games");
    fs::create_symlink(desktop / "nowhere", desktop / "dangling");
    WriteFile(home / "Docs" / "report.txt", "r");

    m_NonUtf8Name = "caf\xe9.cfg";
    WriteFile(home / "odd" / "line\nbreak.txt", "x");
    WriteFile(home / "odd" / m_NonUtf8Name, "x");
    WriteFile(home / "odd" / "a&b.txt", "x");

    // Declared after m_Root and so destroyed before it: the folder still exists when these two go.
    m_HomeEnv.emplace("HOME", m_Home.c_str());
    m_ConfigEnv.emplace("XDG_CONFIG_HOME", config.string().c_str());
}

namespace picker_testing {

std::string Label(const wxTreeCtrl& tree, const wxTreeItemId& item) {
    return ToBytes(tree.GetItemText(item));
}

std::vector<std::string> ChildLabels(const wxTreeCtrl& tree, const wxTreeItemId& parent) {
    std::vector<std::string> labels;
    // The cookie holds the place in the walk, so GetNextChild must be given the same one that
    // GetFirstChild filled in.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(parent, cookie); child.IsOk();
         child = tree.GetNextChild(parent, cookie))
        labels.push_back(Label(tree, child));
    return labels;
}

// Where siblings share a label, the first one in tree order is returned.
wxTreeItemId ChildByLabel(const wxTreeCtrl& tree, const wxTreeItemId& parent, const std::string& label) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(parent, cookie); child.IsOk();
         child = tree.GetNextChild(parent, cookie))
        if (Label(tree, child) == label)
            return child;
    return wxTreeItemId();
}

// GetLabelText removes mnemonic markup, so an "&" doubled for display reads as a single one, as in
// the file name.
std::string PathText(const CSELECTDIRFILEDLG& dialog) {
    return ToBytes(dialog.m_PathText->GetLabelText());
}

int RunModal(CSELECTDIRFILEDLG& dialog, std::function<void()> actions) {
    return testing_support::RunModal(dialog, [&dialog] { return dialog.ShowModal(); }, actions);
}

void ClickButton(wxDialog& dialog, int id) {
    auto* button = wxDynamicCast(dialog.FindWindow(id), wxButton);
    ASSERT_NE(button, nullptr) << id;
    // ProcessEvent runs the handlers before it returns, so a test can look at the dialog's state
    // straight after ClickButton. Neither pointer nor focus is involved.
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

void Settle() {
    testing_support::Settle();
}

void PressKey(int key, int modifiers) {
    testing_support::PressKey(key, modifiers);
}

void ClickItem(wxTreeCtrl& tree, const wxTreeItemId& item, int button, bool doubleClick) {
    // Entries added at idle may still move the item while the pointer travels, and a big folder
    // above it that grows moves it out of sight: bring it into view and aim again until it stays
    // where the pointer is.
    wxUIActionSimulator simulator;
    // Starts empty and so matches no visible label, which makes the first pass move the pointer.
    // The loop ends when a pass finds the item where the one before left it; after five passes the
    // click is made anyway and the check on `pressed` reports a miss.
    wxRect aimed;
    for (int attempt = 0; attempt < 5; ++attempt) {
        wxRect rect;
        // The last argument asks for the label's rectangle alone, so its centre lies on the text
        // and not on empty row space.
        ASSERT_TRUE(tree.GetBoundingRect(item, rect, true));
        if (rect.y < 0 || rect.GetBottom() >= tree.GetClientSize().y) {
            tree.EnsureVisible(item);
            Settle();
            ASSERT_TRUE(tree.GetBoundingRect(item, rect, true));
        }
        if (rect == aimed)
            break;
        aimed = rect;
        simulator.MouseMove(tree.ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)));
        Settle();
    }
    // A busy X server may hand the click over later than a settle lasts: wait, within bounds,
    // until the tree has had the button's last release. Where the first press landed is kept, so
    // that a click that missed says so.
    const bool right = button == wxMOUSE_BTN_RIGHT;
    const wxEventTypeTag<wxMouseEvent> press = right ? wxEVT_RIGHT_DOWN : wxEVT_LEFT_DOWN;
    const wxEventTypeTag<wxMouseEvent> release = right ? wxEVT_RIGHT_UP : wxEVT_LEFT_UP;
    int releases = 0;
    wxTreeItemId pressed;
    // Both handlers only watch. Without Skip the tree would never see the click and nothing would
    // be selected.
    const auto onPress = [&](wxMouseEvent& event) {
        int flags = 0;
        if (!pressed.IsOk())
            pressed = tree.HitTest(event.GetPosition(), flags);
        event.Skip();
    };
    const auto onRelease = [&releases](wxMouseEvent& event) {
        ++releases;
        event.Skip();
    };
    // Named lambdas, because Unbind recognises a functor by the object that was passed to Bind.
    // They refer to locals of this function, so no ASSERT may stand between here and Unbind: it
    // would return and leave them bound.
    tree.Bind(press, onPress);
    tree.Bind(release, onRelease);
    if (doubleClick)
        simulator.MouseDblClick(button);
    else
        simulator.MouseClick(button);
    const int expected = doubleClick ? 2 : 1;
    // Sleeps in steps of 10 ms, at most a thousand of them. Events are pumped in each step, since
    // the releases are counted only when the loop delivers them.
    for (int waited = 0; releases < expected && waited < 10000; waited += 10) {
        testing_support::PumpEvents();
        wxMilliSleep(10);
    }
    tree.Unbind(press, onPress);
    tree.Unbind(release, onRelease);
    EXPECT_GE(releases, expected) << "the click did not reach the tree within 10 s";
    EXPECT_EQ(pressed, item) << "the click landed on \"" << (pressed.IsOk() ? Label(tree, pressed) : "")
                             << "\", not on \"" << Label(tree, item) << "\"";
    Settle();
}

} // namespace picker_testing
