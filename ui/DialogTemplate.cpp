/*
 * Creates a dialog window and sizes its client area from dialog units.
 */
#include "ui/DialogTemplate.h"

void CreateTemplateDialog(wxDialog* dialog, wxWindow* parent, int id, const wxString& caption,
                          int widthDlu, int heightDlu) {
    dialog->Create(parent, id, caption, wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    // The conversion uses the dialog's own font, so Create must come first.
    dialog->SetClientSize(dialog->ConvertDialogToPixels(wxSize(widthDlu, heightDlu)));
}
