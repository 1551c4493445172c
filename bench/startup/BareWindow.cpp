// The start-up benchmark's reference: the toolkit started as the program starts it, and one empty
// dialog of the main window's size shown modally, nothing else. What the program takes beyond
// this window is its own: its controls, its checks and its configurations.
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>

#include "app/StartupTiming.h"
#include "ui/ToolkitStart.h"

int main(int argc, char** argv) {
    // Timed inside as the program times itself, so that the toolkit's part of showing a first
    // window can be told from the program's.
    startup_timing::MainEntered();
    wxApp::SetInstance(new wxApp);
    const bool started = StartToolkit(argc, argv);
    if (!started)
        return 2;
    int status = 2;
    if (wxTheApp->CallOnInit()) {
        startup_timing::ToolkitStarted();
        wxDialog window(nullptr, wxID_ANY, "Bare window");
        // The main window's size in dialog units.
        window.SetClientSize(window.ConvertDialogToPixels(wxSize(350, 305)));
        window.Bind(wxEVT_SHOW, [&window](wxShowEvent& event) {
            event.Skip();
            if (event.IsShown())
                window.CallAfter([] { startup_timing::WindowShown(); });
        });
        window.ShowModal();
        status = 0;
    }
    wxEntryCleanup();
    return status;
}
