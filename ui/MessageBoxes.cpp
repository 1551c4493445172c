/*
 * Shows the program's modal message and question boxes, captioned with the executable's name.
 */
#include "ui/MessageBoxes.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include "platform/MessageBoxPlacement.h"

wxString ProgramCaption() {
    // The caption is the executable's own name, whatever it was started as.
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetName();
}

void ShowProgramMessage(wxWindow* parent, const wxString& text) {
    // Must come before wxMessageBox, which returns only once the box is closed.
    platform::CentreMessageBoxes();
    wxMessageBox(text, ProgramCaption(), wxOK | wxICON_EXCLAMATION, parent);
}

bool AskProgramQuestion(wxWindow* parent, const wxString& text) {
    platform::CentreMessageBoxes();
    // wxMessageBox returns wxYES, not the wxID_YES that a dialog's ShowModal gives.
    return wxMessageBox(text, ProgramCaption(), wxYES_NO | wxICON_QUESTION, parent) == wxYES;
}
