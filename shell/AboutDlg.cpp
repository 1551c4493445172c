#include "shell/AboutDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "resources/DialogTemplate.h"
#include "resources/Resources.h"

CAboutDlg::CAboutDlg(wxWindow* parent) {
    CreateTemplateDialog(this, parent, wxID_ANY, "About Brindlecast", 235, 142);
    const int clientWidth = GetClientSize().x;

    auto label = [&](int id, const char* text, DialogUnits rect) {
        auto* control = new wxStaticText(this, id, text, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
        PlaceControl(this, control, rect);
        // Desktop fonts run wider than the box was drawn for: a line keeps its place but grows
        // to its text (never past the box's edge) rather than being cut off.
        const wxSize needed = control->GetBestSize();
        wxRect place = control->GetRect();
        if (needed.x > place.width)
            place.width = std::min(needed.x, clientWidth - place.x);
        place.height = std::max(place.height, needed.y);
        control->SetSize(place);
    };

    // Template order, which is also the tab order.
    auto* icon = new wxStaticBitmap(this, IDC_ABOUT_ICON, ProgramIcon(32));
    PlaceControl(this, icon, {11, 17, 20, 20});
    label(IDC_ABOUT_VERSION, "Brindlecast Version 1.2", {40, 10, 119, 8});
    auto* ok = new wxButton(this, wxID_OK, "OK");
    PlaceControl(this, ok, {178, 7, 50, 14});
    label(IDC_ABOUT_BLANK_TOP, "", {15, 48, 206, 8});
    label(IDC_ABOUT_MOTTO, "Always remember... a good console is a DEAD console!", {28, 58, 178, 8});
    label(IDC_ABOUT_DISCLAIMER, "DISCLAIMER:", {12, 73, 47, 8});
    label(IDC_ABOUT_BLANK_MIDDLE, "", {11, 81, 212, 8});
    label(IDC_ABOUT_BLANK_BOTTOM, "", {11, 89, 69, 8});
    label(IDC_ABOUT_SUPPORT, "For COMMENTS / SUPPORT register on our website.", {21, 118, 173, 9});

    // OK is the default button; Esc and the close box end the box the same way.
    ok->SetDefault();
    ok->SetFocus();
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_OK);
}
