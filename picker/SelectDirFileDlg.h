#pragma once
// "Select Directory or File": a modal dialog that shows the file system as a tree and hands back
// the chosen folder or file. The caller sets m_Path to the starting path, runs ShowModal() and,
// after wxID_OK, reads m_Path and m_IsFolder.
#include <string>

#include <wx/dialog.h>
#include <wx/stattext.h>

#include "picker/FileTreeCtrl.h"

enum SelectDirFileControl {
    IDD_SELECTDIRFILE = 165,
    IDC_FILE_TREE = 1051,
    IDC_PATH_TEXT = 1052,
};

class CSELECTDIRFILEDLG : public wxDialog {
public:
    explicit CSELECTDIRFILEDLG(wxWindow* parent = nullptr);
    ~CSELECTDIRFILEDLG() override;

    CFileTreeCtrl* m_Tree = nullptr;
    // In: the starting path. Out, after ACCEPT: the accepted node's path (UTF-8 bytes as on disk).
    std::string m_Path = "/";
    wxStaticText* m_PathText = nullptr;
    // Out, after ACCEPT: the accepted node is a folder entry.
    bool m_IsFolder = false;

    // The exchange of m_Path with the tree: load selects the path's node (without expanding it),
    // save takes the selected node's path ("" when none).
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // The accept steps without ending the modal loop: takes the selected node's path and folder
    // flag. False, with nothing changed, when no node is selected (the dialog then stays open).
    bool AcceptSelection();

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnSelectionChanged(wxTreeEvent& event);
    void OnAccept(wxCommandEvent& event);
    void ShowPath(const std::string& path);
};
