// The program's entry: wx is started by hand rather than through its own main loop, since
// everything happens inside the main window's modal run.
#include <wx/image.h>
#include <wx/init.h>

#include "app/BrindlecastApp.h"

int main(int argc, char** argv) {
    wxApp::SetInstance(new CBrindlecastApp);
    if (!wxEntryStart(argc, argv))
        return 2;
    int status = 2;
    if (wxTheApp->CallOnInit()) {
        wxInitAllImageHandlers();
        wxGetApp().InitInstance();
        status = wxGetApp().ExitStatus();
    }
    wxEntryCleanup();
    return status;
}
