#include "window/BrindlecastDlg.h"

void CBrindlecastDlg::OnBackup(wxCommandEvent&) {}
void CBrindlecastDlg::OnRestore(wxCommandEvent&) {}
void CBrindlecastDlg::OnImport(wxCommandEvent&) {}
void CBrindlecastDlg::OnCreate(wxCommandEvent&) {}
void CBrindlecastDlg::OnRename(wxCommandEvent&) {}
void CBrindlecastDlg::OnDelete(wxCommandEvent&) {}
void CBrindlecastDlg::OnChooseSource(wxCommandEvent&) {}
