// The start-up benchmark's reference: the toolkit started as the program starts it, and one empty
// dialog of the main window's size shown modally, nothing else. What the program takes beyond
// this window is its own: its controls, its checks and its configurations.
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/utils.h>

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    // As the program does: GTK does not load its OpenGL stack for a window that draws none.
    const bool glChosenByUser = wxGetEnv("GDK_GL", nullptr);
    if (!glChosenByUser)
        wxSetEnv("GDK_GL", "disable");
    const bool started = wxEntryStart(argc, argv);
    if (!glChosenByUser)
        wxUnsetEnv("GDK_GL");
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
