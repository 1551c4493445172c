#pragma once
// Names for screen readers of the controls that show no text of their own.
#include <wx/stattext.h>
#include <wx/window.h>

void NameForScreenReaders(wxWindow* control, const wxString& name);
void DescribeForScreenReaders(wxWindow* control, const wxString& text);
// The label names the control: its text becomes the control's name, and the two are related.
void LabelForScreenReaders(wxWindow* control, wxStaticText* label);
