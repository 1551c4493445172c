#pragma once
// The About box: the program's icon, version and a few fixed lines; OK, Enter, Esc and the close
// box close it.
#include <wx/dialog.h>

// Control ids of the About box's parts, so tests can find them.
enum AboutControl {
    IDC_ABOUT_ICON = 2001,
    IDC_ABOUT_VERSION,
    IDC_ABOUT_BLANK_TOP,
    IDC_ABOUT_MOTTO,
    IDC_ABOUT_DISCLAIMER,
    IDC_ABOUT_BLANK_MIDDLE,
    IDC_ABOUT_BLANK_BOTTOM,
    IDC_ABOUT_SUPPORT,
};

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent = nullptr);
};
