#pragma once
// Dialogs are built from their templates: positions and sizes in dialog units, laid out by
// TemplateLayout with the dialog's own font so that the arrangement holds whatever font and
// screen the desktop has.
#include <wx/dialog.h>
#include <wx/string.h>

struct DialogUnits {
    int x, y, width, height;
};

// Creates the dialog window (caption, system menu, close box) with a client area of the given
// size in dialog units.
void CreateTemplateDialog(wxDialog* dialog, wxWindow* parent, int id, const wxString& caption,
                          int widthDlu, int heightDlu);
