#pragma once
// The two small dialogs that ask for a configuration's name. Each checks the typed name in OnOK
// (the OK button or Enter) with the check the main window gives it, and stays open on a refused
// name; an accepted name ends it with wxID_OK and Name() hands it back for the main window to
// apply. Esc and the close box end it with wxID_CANCEL, changing nothing.
#include <functional>
#include <string>

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "rules/Refusable.h"

enum { IDC_NAME_EDIT = 1014 };

class NameDialogBase : public wxDialog {
public:
    // Why a cleaned name may not be taken (the dialog says so and stays open); nothing to take it.
    using NameCheck = std::function<rules::Refusal(const std::string& name)>;

    // The accepted name, cleaned; empty until the dialog ends with wxID_OK.
    const std::string& Name() const { return m_Name; }

    wxTextCtrl* m_NameEdit = nullptr;

protected:
    // Without a check every name is taken (a dialog shown only to be looked at).
    NameDialogBase(int templateId, const wxString& caption, NameCheck check, wxWindow* messageParent);
    void OnOK(wxCommandEvent&);
    void OnCharHook(wxKeyEvent& event);
    // Ends the dialog with `result`; outside a modal run (a dialog driven by a test) only the
    // result is set.
    void Finish(int result);

private:
    NameCheck m_Check;
    wxWindow* m_MessageParent;
    std::string m_Name;
};

// "Enter name of new configuration" (template 130): the name of a new configuration.
class NewProgramDialog : public NameDialogBase {
public:
    explicit NewProgramDialog(NameCheck check = {}, wxWindow* messageParent = nullptr);
};

// "Enter new configuration name" (template 1537): the current configuration's new name.
class RenameConfigDialog : public NameDialogBase {
public:
    explicit RenameConfigDialog(NameCheck check = {}, wxWindow* messageParent = nullptr);
};
