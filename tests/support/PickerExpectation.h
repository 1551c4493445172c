#pragma once
// Answers the Select Directory or File dialog in a wxTEST_DIALOG, the way a user would: selects
// the node of a path (SelectPath) and presses ACCEPT (the dialog's own accept steps), or cancels.
//
//   wxTEST_DIALOG(window.OnImport(event),
//                 wxExpectModal<CSELECTDIRFILEDLG>::Accept("/home/ann/Games/player.cfg", false)
//                     .StartingAt("/home/ann/Games"));
//   wxTEST_DIALOG(window.OnImport(event), wxExpectModal<CSELECTDIRFILEDLG>::Cancel());
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/testing.h>

#include "picker/SelectDirFileDlg.h"

template <>
class wxExpectModal<CSELECTDIRFILEDLG> : public wxExpectModalBase<CSELECTDIRFILEDLG> {
public:
    // Accepts `path`, which the dialog must hand back with the folder flag `isFolder`. A path the
    // tree can show is selected in it and accepted through the dialog, so the flag is the tree's
    // own answer (and checked). A path it cannot show (one that does not exist) is stored in
    // m_Path and m_IsFolder directly, as a user could never choose it.
    static wxExpectModal Accept(std::string path, bool isFolder) {
        wxExpectModal e;
        e.m_Accept = true;
        e.m_Path = std::move(path);
        e.m_IsFolder = isFolder;
        return e;
    }

    static wxExpectModal Cancel() { return wxExpectModal(); }

    // The tree shows these drive roots instead of the machine's mounted volumes.
    wxExpectModal WithVolumes(std::vector<std::string> roots) const {
        wxExpectModal e(*this);
        e.m_Volumes = std::move(roots);
        return e;
    }

    // Also checks the starting path the caller gave the dialog.
    wxExpectModal StartingAt(std::string start) const {
        wxExpectModal e(*this);
        e.m_Start = std::move(start);
        return e;
    }

protected:
    int OnInvoked(CSELECTDIRFILEDLG* dialog) const override {
        if (m_Start) {
            EXPECT_EQ(dialog->m_Path, *m_Start) << "starting path of the picker";
        }
        if (!m_Accept)
            return wxID_CANCEL;

        // What ShowModal does first: fill the tree and select the starting path.
        if (m_Volumes)
            dialog->m_Tree->SetVolumesForTesting(*m_Volumes);
        dialog->InitDialog();
        const wxTreeItemId node = dialog->m_Tree->SelectPath(m_Path, false);
        if (dialog->m_Tree->PathOfItem(node) == m_Path) {
            if (!dialog->AcceptSelection()) {
                ADD_FAILURE() << "the picker did not accept " << m_Path;
                return wxID_CANCEL;
            }
            EXPECT_EQ(dialog->m_Path, m_Path);
            EXPECT_EQ(dialog->m_IsFolder, m_IsFolder) << "folder flag of " << m_Path;
        } else {
            dialog->m_Path = m_Path;
            dialog->m_IsFolder = m_IsFolder;
        }
        return wxID_OK;
    }

    wxString GetDefaultDescription() const override {
        if (!m_Accept)
            return "Select Directory or File dialog, cancelled";
        return "Select Directory or File dialog accepting \"" + wxString::FromUTF8(m_Path) + "\"";
    }

private:
    wxExpectModal() = default;

    bool m_Accept = false;
    std::string m_Path;
    bool m_IsFolder = false;
    std::optional<std::string> m_Start;
    std::optional<std::vector<std::string>> m_Volumes;
};
