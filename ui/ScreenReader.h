#pragma once
// Names for screen readers of the controls that show no text of their own.
#include <wx/odcombo.h>
#include <wx/stattext.h>
#include <wx/window.h>

void NameForScreenReaders(wxWindow* control, const wxString& name);
void DescribeForScreenReaders(wxWindow* control, const wxString& text);
// The label names the control: its text becomes the control's name, and the two are related.
void LabelForScreenReaders(wxWindow* control, wxStaticText* label);
// A drawn drop-down list is a combo box to screen readers: its selected entry is its value and its
// entries form its list. Changes are announced as they happen (by keys, clicks or the program).
void PresentAsComboBoxForScreenReaders(wxOwnerDrawnComboBox* list);
