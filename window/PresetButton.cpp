#include "window/BrindlecastDlg.h"

#include "presets/PreconfiguredItems.h"

// "Add Preconfigured Options": the dialog changes the current configuration's source itself;
// afterwards the window shows the result.
void CBrindlecastDlg::OnAddPreconfigured(wxCommandEvent&) {
    PreconfiguredItems dialog(nullptr);
    CProgramElement* record = FindCurrentConfiguration();
    if (dialog.ShowModal() == wxID_OK)
        ShowConfiguration(record);
}
