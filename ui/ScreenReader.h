#pragma once
// Names for screen readers of the controls that show no text of their own.
#include <wx/odcombo.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include <wx/window.h>

void NameForScreenReaders(wxWindow* control, const wxString& name);
void DescribeForScreenReaders(wxWindow* control, const wxString& text);
// The label names the control: its text becomes the control's name, and the two are related.
void LabelForScreenReaders(wxWindow* control, wxStaticText* label);
// A line that tells what just happened: read as a status, and spoken when Announce... gives it a
// new text (the whole text, also when the line shows it shortened).
void PresentAsStatusForScreenReaders(wxWindow* control);
void AnnounceStatusForScreenReaders(wxWindow* control, const wxString& text);
// A drawn drop-down list is a combo box to screen readers: its selected entry is its value and its
// entries form its list. Changes are announced as they happen (by keys, clicks or the program).
void PresentAsComboBoxForScreenReaders(wxOwnerDrawnComboBox* list);
// A drawn tree is a tree to screen readers: the selected node is its item, with its name, level
// and expanded state. Expanding and collapsing are announced as they happen, other changes at idle
// time; the tree calls AnnounceTreeChangeForScreenReaders when its selection moves, so that the new
// node is heard at once.
void PresentAsTreeForScreenReaders(wxTreeCtrl* tree);
void AnnounceTreeChangeForScreenReaders(wxTreeCtrl* tree);
