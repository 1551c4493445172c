#include "window/NameDialogs.h"

#include <wx/button.h>

#include "app/BrindlecastApp.h"
#include "platform/FileSystem.h"
#include "resources/DialogTemplate.h"
#include "resources/ScreenReader.h"
#include "resources/TemplateLayout.h"
#include "window/BrindlecastDlg.h"
#include "window/rules/ConfigurationRules.h"

NameDialogBase::NameDialogBase(int templateId, const wxString& caption) {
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

NewProgramDialog::NewProgramDialog() : NameDialogBase(130, "Enter name of new configuration") {}

void NewProgramDialog::OnOK(wxCommandEvent&) {
    CBrindlecastDlg& main = *wxGetApp().m_pMainDialog;
    const std::string name = rules::CleanConfigName(ToBytes(m_NameEdit->GetValue()));
    if (auto refusal = rules::CreateRefusal(*main.m_Collection, name, main.m_WorkingDirectory)) {
        main.ShowMessage(*refusal);
        return;
    }

    auto* record = new CProgramElement;
    record->SetRestorePath(main.m_WorkingDirectory);
    record->SetSavePath(rules::SaveFolderFor(main.m_WorkingDirectory, name));
    record->SetOptionName(name);
    record->SetIsDirectory(1);
    main.m_Collection->Add(record);
    if (main.m_Collection->GetStatus() == 0) {
        delete record;   // the collection could not take it: nothing changes
        Finish(wxID_CANCEL);
        return;
    }
    main.m_Selector->SetSelection(main.AddToSelector(name));
    main.ShowConfiguration(record);
    Finish(wxID_OK);
}

RenameConfigDialog::RenameConfigDialog() : NameDialogBase(1537, "Enter new configuration name") {}

void RenameConfigDialog::OnOK(wxCommandEvent&) {
    CBrindlecastDlg& main = *wxGetApp().m_pMainDialog;
    const std::string oldName = main.SelectorText();
    CProgramElement* record = main.m_Collection->FindByName(oldName);
    if (record && main.RefuseCutConfiguration(oldName)) {
        EndModal(wxID_CANCEL);
        return;
    }
    const std::string newName = rules::CleanConfigName(ToBytes(m_NameEdit->GetValue()));
    if (!record) {
        main.ShowMessage(rules::kRenameInvalid);
        Finish(wxID_OK);
        return;
    }
    if (auto refusal = rules::RenameRefusal(*main.m_Collection, newName, main.m_WorkingDirectory)) {
        main.ShowMessage(*refusal);
        return;
    }

    // The save folder goes with the name, first: a folder that may not or cannot be moved keeps
    // the whole configuration as it was, or the next BACKUP would save beside the old copy.
    const rules::RenameMovePlan move =
        rules::PlanRenameMove(*main.m_Collection, *record, newName, main.m_WorkingDirectory, platform::HomeDirectory());
    if (move.message)
        main.ShowMessage(*move.message);
    // A folder another configuration uses stays where it is, and the configuration with it.
    const bool renamed = move.keepSaveFolder || (!move.message && (!move.command ||
                                                 RunCommand(*move.command, move.what, main.CommandMessages()) == 0));
    if (!renamed) {
        Finish(wxID_CANCEL);
        return;
    }

    main.AddToSelector(newName);
    main.m_Selector->Delete(main.FindSelectorIndex(oldName));
    main.m_Selector->SetSelection(main.FindSelectorIndex(newName));
    record->SetOptionName(newName);
    if (!move.keepSaveFolder)
        record->SetSavePath(rules::SaveFolderFor(main.m_WorkingDirectory, newName));
    Finish(wxID_OK);
}
