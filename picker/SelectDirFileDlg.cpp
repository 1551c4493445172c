#include "picker/SelectDirFileDlg.h"

#include <wx/button.h>

#include "ui/ScreenReader.h"
#include "ui/TextConversion.h"
#include "ui/TemplateLayout.h"

CSELECTDIRFILEDLG::CSELECTDIRFILEDLG(wxWindow* parent) {
    CreateTemplateDialog(this, parent, IDD_SELECTDIRFILE, "Select Directory or File", 350, 290);
    TemplateLayout layout(this, 350, 290);

    // Template order is tab order. The tree has a plain border and neither lines nor expand
    // buttons: folders open with a double click or the keyboard.
    m_Tree = new CFileTreeCtrl(this, IDC_FILE_TREE, wxDefaultPosition, wxDefaultSize,
                               wxTR_NO_LINES | wxTR_NO_BUTTONS | wxTR_SINGLE | wxHSCROLL |
                                   wxBORDER_SIMPLE);
    layout.Add(m_Tree, {7, 7, 334, 237}, TemplateLayout::Fit::Fill);
    auto* accept = new wxButton(this, wxID_OK, "ACCEPT");
    layout.Add(accept, {231, 269, 50, 14});
    accept->SetDefault();
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    layout.Add(cancel, {291, 269, 50, 14});
    m_PathText = new wxStaticText(this, IDC_PATH_TEXT, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    layout.Add(m_PathText, {7, 256, 334, 8}, TemplateLayout::Fit::Text);
    layout.Apply();
    // The tree has no label; the dialog's caption says what it is for.
    NameForScreenReaders(m_Tree, GetTitle());

    Bind(wxEVT_INIT_DIALOG, &CSELECTDIRFILEDLG::OnInitDialog, this);
    Bind(wxEVT_TREE_SEL_CHANGED, &CSELECTDIRFILEDLG::OnSelectionChanged, this, IDC_FILE_TREE);
    Bind(wxEVT_BUTTON, &CSELECTDIRFILEDLG::OnAccept, this, wxID_OK);
    // Cancel, Escape and the close box end the dialog with wxID_CANCEL through wxDialog itself.
}

CSELECTDIRFILEDLG::~CSELECTDIRFILEDLG() = default;

bool CSELECTDIRFILEDLG::TransferDataToWindow() {
    m_Tree->SelectPath(m_Path, false);
    return true;
}

bool CSELECTDIRFILEDLG::TransferDataFromWindow() {
    m_Path = m_Tree->PathOfItem(m_Tree->GetSelection());
    return true;
}

void CSELECTDIRFILEDLG::OnInitDialog(wxInitDialogEvent&) {
    // The tree is still empty here, so this selects nothing; it is the exchange's load step.
    TransferDataToWindow();
    // The options first: each one set on a filled tree lists its open folders again.
    m_Tree->SetComputerNode(false);
    m_Tree->SetDocumentsNode(true);
    m_Tree->SetFolderHideAttributes(picker::kHideNothing);
    m_Tree->SetFileHideAttributes(picker::kHideNothing);
    m_Tree->SetCanCreateFolder(false);
    m_Tree->SetCanDelete(false);
    m_Tree->SetCanOpen(false);
    m_Tree->SetCanShowProperties(false);
    m_Tree->SetCanRename(false);
    m_Tree->SetNetworkNode(false);
    m_Tree->SetProfileNode(true);
    m_Tree->SetWatchChanges(false);
    m_Tree->SetListFiles(true);
    m_Tree->UseSystemImageList();
    m_Tree->SelectPath(m_Path, true);
    m_Tree->SetFocus();
    // The starting path as given, even where the tree found only part of it.
    ShowPath(m_Path);
}

void CSELECTDIRFILEDLG::ShowPath(const std::string& path) {
    // SetLabelText: a path may hold '&', which SetLabel would take for a mnemonic.
    m_PathText->SetLabelText(FromBytes(picker::DisplayText(path)));
}

void CSELECTDIRFILEDLG::OnSelectionChanged(wxTreeEvent&) {
    ShowPath(m_Tree->PathOfItem(m_Tree->GetSelection()));
}

bool CSELECTDIRFILEDLG::AcceptSelection() {
    const wxTreeItemId node = m_Tree->GetSelection();
    if (!node.IsOk())
        return false;
    m_Path = m_Tree->PathOfItem(node);
    m_IsFolder = m_Tree->IsFolderEntry(node);
    return Validate() && TransferDataFromWindow();
}

void CSELECTDIRFILEDLG::OnAccept(wxCommandEvent&) {
    if (AcceptSelection())
        EndModal(wxID_OK);
}
