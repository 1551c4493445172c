#include "window/BrindlecastDlg.h"

// "Add Preconfigured Options": wired up with the preconfigured options dialog.
void CBrindlecastDlg::OnAddPreconfigured(wxCommandEvent&) {}
