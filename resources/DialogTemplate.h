#pragma once
// Dialogs are built from their templates: positions and sizes in dialog units, laid out by
// TemplateLayout with the dialog's own font so that the arrangement holds whatever font and
// screen the desktop has.
#include <wx/dialog.h>
#include <string>

#include <wx/string.h>

struct DialogUnits {
    int x, y, width, height;
};

// Creates the dialog window (caption, system menu, close box) with a client area of the given
// size in dialog units.
void CreateTemplateDialog(wxDialog* dialog, wxWindow* parent, int id, const wxString& caption,
                          int widthDlu, int heightDlu);

// The caption of every message box: the executable's file name without extension.
wxString ProgramCaption();

// A modal message box with an OK button and the exclamation icon.
void ShowProgramMessage(wxWindow* parent, const wxString& text);
// The one Yes/No question of the program (question icon); true for Yes.
bool AskProgramQuestion(wxWindow* parent, const wxString& text);

// UTF-8 bytes <-> wx strings, at the boundary between the store and the controls.
wxString FromBytes(const std::string& bytes);
std::string ToBytes(const wxString& text);
