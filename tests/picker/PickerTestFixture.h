#pragma once
// A home folder of fixtures for the picker's GUI tests: HOME and XDG_CONFIG_HOME point into a
// temporary folder for the test's lifetime, so the tree never shows the user's own folders.
//
//   home/Desktop/            the desktop folder (user-dirs.dirs)
//     Games/ Cfg/ (player.cfg, Autoexec.CFG, .hidden.cfg), saves/, back -> Games (a loop),
//            alpha.txt, readme.txt, Zeta.txt
//     zeta/  .hidden-folder/  notes.txt  .secret  link-to-games -> Games  dangling -> nowhere
//   home/Docs/report.txt     the documents folder
//   home/odd/                "line\nbreak.txt", a name that is not UTF-8, "a&b.txt"
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/treectrl.h>

#include "picker/SelectDirFileDlg.h"
#include "tests/support/TempDir.h"

class PickerFixture : public ::testing::Test {
protected:
    PickerFixture();

    std::string Path(const std::string& relativeToHome) const { return m_Home + "/" + relativeToHome; }

    testing_support::TempDir m_Root;
    std::string m_Home, m_Desktop, m_Documents;
    std::string m_NonUtf8Name;

private:
    std::optional<testing_support::ScopedEnv> m_HomeEnv, m_ConfigEnv;
};

namespace picker_testing {

// Labels of a node's children, as UTF-8.
std::vector<std::string> ChildLabels(const wxTreeCtrl& tree, const wxTreeItemId& parent);
// The child with this label; an invalid id when there is none.
wxTreeItemId ChildByLabel(const wxTreeCtrl& tree, const wxTreeItemId& parent, const std::string& label);
std::string Label(const wxTreeCtrl& tree, const wxTreeItemId& item);
std::string PathText(const CSELECTDIRFILEDLG& dialog);

// Runs the dialog modally; `actions` run inside its modal loop once it is open. A dialog the
// actions leave open is ended with wxID_ABORT so that a failing test cannot hang.
int RunModal(CSELECTDIRFILEDLG& dialog, std::function<void()> actions);
// A click on a button of the dialog, as the button itself reports it.
void ClickButton(wxDialog& dialog, int id);

// Real input through the X server (wxUIActionSimulator), then time for it to be handled.
void PressKey(int key, int modifiers = 0);
void ClickItem(wxTreeCtrl& tree, const wxTreeItemId& item, int button, bool doubleClick = false);
void Settle();

} // namespace picker_testing
