// The program's entry: wx is started by hand rather than through its own main loop, since
// everything happens inside the main window's modal run. With arguments the program is its
// command line, which never starts the toolkit (it needs no display).
#include <wx/image.h>
#include <wx/init.h>

#include "app/BrindlecastApp.h"
#include "app/StartupTiming.h"
#include "cli/CommandLineInterface.h"
#include "ui/ToolkitStart.h"

int main(int argc, char** argv) {
    if (argc > 1)
        return cli::Main(argc, argv, InstanceLockName());
    startup_timing::MainEntered();
    wxApp::SetInstance(new CBrindlecastApp);
    if (!StartToolkit(argc, argv))
        return 2;
    int status = 2;
    if (wxTheApp->CallOnInit()) {
        startup_timing::ToolkitStarted();
        wxInitAllImageHandlers();
        wxGetApp().InitInstance();
        status = wxGetApp().ExitStatus();
    }
    wxEntryCleanup();
    return status;
}
