#include "resources/DialogTemplate.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include "platform/MessageBoxPlacement.h"

void CreateTemplateDialog(wxDialog* dialog, wxWindow* parent, int id, const wxString& caption,
                          int widthDlu, int heightDlu) {
    dialog->Create(parent, id, caption, wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    dialog->SetClientSize(dialog->ConvertDialogToPixels(wxSize(widthDlu, heightDlu)));
}

wxString ProgramCaption() {
    // The caption is the executable's own name, whatever it was started as.
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetName();
}

void ShowProgramMessage(wxWindow* parent, const wxString& text) {
    platform::CentreMessageBoxes();
    wxMessageBox(text, ProgramCaption(), wxOK | wxICON_EXCLAMATION, parent);
}

bool AskProgramQuestion(wxWindow* parent, const wxString& text) {
    platform::CentreMessageBoxes();
    return wxMessageBox(text, ProgramCaption(), wxYES_NO | wxICON_QUESTION, parent) == wxYES;
}

wxString FromBytes(const std::string& bytes) {
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // A name that is not valid UTF-8 is still shown, byte by byte, rather than as nothing.
    if (text.empty() && !bytes.empty())
        text = wxString::From8BitData(bytes.data(), bytes.size());
    return text;
}

std::string ToBytes(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}
