#pragma once
// Presents a drawn drop-down list to screen readers as the combo box it is: its role, the selected
// entry as its value, and the entries of its list with their names and which one is selected, as
// a native drop-down list would show them. The control is given by its native handle
// (wxWindow::GetHandle()). Failures are silent: the list still works without them.
#include <functional>
#include <string>

namespace platform {

// What the list holds, asked for whenever a screen reader reads it (so always current).
struct ComboBoxContent {
    std::function<int()> count;              // number of entries
    std::function<std::string(int)> entry;   // the text of entry i (0 <= i < count)
    std::function<int()> selection;          // the selected entry, -1 for none
    std::function<bool()> isOpen;            // the list is dropped down
};

// Call once, before the control is first shown; the content's functions are called only while
// the control exists.
void PresentAsComboBox(void* control, ComboBoxContent content);
// Tells screen readers that the selection, the entries or the open state may have changed.
void AnnounceComboBoxChange(void* control);

} // namespace platform
