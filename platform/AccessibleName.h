#pragma once
// What a screen reader announces for a control that has no text of its own (an entry, a drawn
// list, a tree, a picture button). Controls are given by the toolkit's native handle
// (wxWindow::GetHandle(): a GtkWidget* on Linux, an HWND on Windows). Failures are silent: a
// control without a name still works.
#include <string>

namespace platform {

// The control's accessible name.
void SetAccessibleName(void* control, const std::string& name);
// The control's accessible description (what is shown in it, for a drawn control).
void SetAccessibleDescription(void* control, const std::string& text);
// Marks `label` as the label of `control`, for screen readers that follow label relations.
void SetAccessibleLabel(void* control, void* label);
// Makes the control a status line: screen readers read it as one and speak what it says when
// AnnounceStatus gives it a new text (its accessible name).
void PresentAsStatus(void* control);
void AnnounceStatus(void* control, const std::string& text);

} // namespace platform
