/*
 * Builds a fixed About box in its constructor: each control is created as a child of the dialog,
 * registered with a local layout in dialog units, and placed by one final Apply.
 */
#include "shell/AboutDlg.h"

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "BrindlecastVersion.h"
#include "ui/TemplateLayout.h"
#include "ui/Resources.h"

CAboutDlg::CAboutDlg(wxWindow* parent) {
    CreateTemplateDialog(this, parent, wxID_ANY, "About Brindlecast", 235, 142);
    TemplateLayout layout(this, 235, 142);

    // wxST_NO_AUTORESIZE keeps a label at its given size instead of shrinking it to its text,
    // which matters for the empty ones.
    auto label = [&](int id, const char* text, DialogUnits rect) {
        auto* control = new wxStaticText(this, id, text, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
        layout.Add(control, rect);
    };

    // Template order, which is also the tab order.
    auto* icon = new wxStaticBitmap(this, IDC_ABOUT_ICON, ProgramIcon(32));
    layout.Add(icon, {11, 17, 20, 20}, TemplateLayout::Fit::Picture);
    // Literal concatenation needs the version macro to be a string literal. The text spans x 40 to
    // 159, clear of OK at 178.
    label(IDC_ABOUT_VERSION, "Brindlecast Version " BRINDLECAST_VERSION, {40, 10, 119, 8});
    auto* ok = new wxButton(this, wxID_OK, "OK");
    layout.Add(ok, {178, 7, 50, 14});
    label(IDC_ABOUT_BLANK_TOP, "", {15, 48, 206, 8});
    label(IDC_ABOUT_MOTTO, "Always remember... a good console is a DEAD console!", {28, 58, 178, 8});
    label(IDC_ABOUT_DISCLAIMER, "DISCLAIMER:", {12, 73, 47, 8});
    label(IDC_ABOUT_BLANK_MIDDLE, "", {11, 81, 212, 8});
    label(IDC_ABOUT_BLANK_BOTTOM, "", {11, 89, 69, 8});
    label(IDC_ABOUT_SUPPORT, "For COMMENTS / SUPPORT register on our website.", {21, 118, 173, 9});
    layout.Apply();

    // OK is the default button; Esc and the close box end the box the same way.
    ok->SetDefault();
    ok->SetFocus();
    SetAffirmativeId(wxID_OK);
    // With no Cancel button, a modal run returns wxID_OK however it is closed.
    SetEscapeId(wxID_OK);
}
