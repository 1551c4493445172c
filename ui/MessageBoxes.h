#pragma once
// The program's message boxes, all with its own caption.
#include <wx/string.h>
#include <wx/window.h>

// The caption of every message box: the executable's file name without extension.
wxString ProgramCaption();

// A modal message box with an OK button and the exclamation icon.
void ShowProgramMessage(wxWindow* parent, const wxString& text);
// The one Yes/No question of the program (question icon); true for Yes.
bool AskProgramQuestion(wxWindow* parent, const wxString& text);
