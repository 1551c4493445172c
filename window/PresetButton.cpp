#include "window/BrindlecastDlg.h"

#include "detect/PresetDetection.h"
#include "window/PreconfiguredItems.h"

// "Add Preconfigured Options": the dialog hands back where the chosen program keeps its
// settings; the window makes that the current configuration's source and shows the result.
void CBrindlecastDlg::OnAddPreconfigured(wxCommandEvent&) {
    PreconfiguredItems dialog(nullptr);
    if (dialog.ShowModal() != wxID_OK || !dialog.Detected())
        return;
    // The button is enabled only while there is a configuration; without one there is nothing
    // to change.
    CProgramElement* record = FindCurrentConfiguration();
    if (!record)
        return;
    detect::ApplyDetection(*dialog.Detected(), *record);
    EnsureSavePathEndsWithName(record);
    ShowConfiguration(record);
}
