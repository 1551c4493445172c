// The start-up benchmark's reference: the toolkit started as the program starts it, and one empty
// dialog of the main window's size shown modally, nothing else. What the program takes beyond
// this window is its own: its controls, its checks and its configurations.
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>

#include "ui/ToolkitStart.h"

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    const bool started = StartToolkit(argc, argv);
    if (!started)
        return 2;
    int status = 2;
    if (wxTheApp->CallOnInit()) {
        wxDialog window(nullptr, wxID_ANY, "Bare window");
        // The main window's size in dialog units.
        window.SetClientSize(window.ConvertDialogToPixels(wxSize(350, 305)));
        window.ShowModal();
        status = 0;
    }
    wxEntryCleanup();
    return status;
}
