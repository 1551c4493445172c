#pragma once
// The two small dialogs that ask for a configuration's name. Each does its work in OnOK (the OK
// button or Enter) and stays open on a refused name; Esc and the close box end it with
// wxID_CANCEL, changing nothing. Both reach the main window through the application object.
#include <wx/dialog.h>
#include <wx/textctrl.h>

enum { IDC_NAME_EDIT = 1014 };

class NameDialogBase : public wxDialog {
public:
    wxTextCtrl* m_NameEdit = nullptr;

protected:
    NameDialogBase(int templateId, const wxString& caption);
    virtual void OnOK(wxCommandEvent&) = 0;
    void OnCharHook(wxKeyEvent& event);
    // Ends the dialog with `result`; outside a modal run (a dialog driven by a test) only the
    // result is set.
    void Finish(int result);
};

// "Enter name of new configuration" (template 130): creates the configuration.
class NewProgramDialog : public NameDialogBase {
public:
    NewProgramDialog();
protected:
    void OnOK(wxCommandEvent&) override;
};

// "Enter new configuration name" (template 1537): renames the current configuration and moves
// its save folder.
class RenameConfigDialog : public NameDialogBase {
public:
    RenameConfigDialog();
protected:
    void OnOK(wxCommandEvent&) override;
};
