#include "window/NameDialogs.h"

#include <utility>

#include <wx/button.h>

#include "ui/MessageBoxes.h"
#include "ui/TextConversion.h"
#include "ui/ScreenReader.h"
#include "ui/TemplateLayout.h"
#include "rules/ConfigurationRules.h"

NameDialogBase::NameDialogBase(int templateId, const wxString& caption, NameCheck check, wxWindow* messageParent)
    : m_Check(std::move(check)), m_MessageParent(messageParent) {
    CreateTemplateDialog(this, nullptr, templateId, caption, 330, 100);
    TemplateLayout layout(this, 330, 100);
    m_NameEdit = new wxTextCtrl(this, IDC_NAME_EDIT, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    layout.Add(m_NameEdit, {15, 25, 290, 14});
    m_NameEdit->SetMaxLength(260);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    layout.Add(ok, {253, 69, 50, 14});
    layout.Apply();
    // The caption is the only text that says what the box is for.
    NameForScreenReaders(m_NameEdit, caption);
    ok->SetDefault();
    Bind(wxEVT_BUTTON, &NameDialogBase::OnOK, this, wxID_OK);
    // Enter in the box is the same as OK.
    m_NameEdit->Bind(wxEVT_TEXT_ENTER, &NameDialogBase::OnOK, this);
    // There is no Cancel button: Esc and the close box end the dialog with wxID_CANCEL and change
    // nothing. Left to itself wxDialog would press the only button there is, OK.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, &NameDialogBase::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(wxID_CANCEL); });
    m_NameEdit->SetFocus();
}

void NameDialogBase::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE)
        Finish(wxID_CANCEL);
    else
        event.Skip();
}

void NameDialogBase::Finish(int result) {
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
}

void NameDialogBase::OnOK(wxCommandEvent&) {
    const std::string name = rules::CleanConfigName(ToBytes(m_NameEdit->GetValue()));
    if (m_Check) {
        if (rules::Refusal refusal = m_Check(name)) {
            ShowProgramMessage(m_MessageParent, FromBytes(*refusal));
            return;
        }
    }
    m_Name = name;
    Finish(wxID_OK);
}

NewProgramDialog::NewProgramDialog(NameCheck check, wxWindow* messageParent)
    : NameDialogBase(130, "Enter name of new configuration", std::move(check), messageParent) {}

RenameConfigDialog::RenameConfigDialog(NameCheck check, wxWindow* messageParent)
    : NameDialogBase(1537, "Enter new configuration name", std::move(check), messageParent) {}
