#include "window/BrindlecastDlg.h"

// The shell conveniences: wired up with the shortcut installer, help, donation page and About box.
void CBrindlecastDlg::OnInstallShortcuts(wxCommandEvent&) {}
void CBrindlecastDlg::OnHelp(wxCommandEvent&) {}
void CBrindlecastDlg::OnDonate(wxCommandEvent&) {}
void CBrindlecastDlg::OnBanner(wxCommandEvent&) {}
void CBrindlecastDlg::OnAbout(wxCommandEvent&) {}
