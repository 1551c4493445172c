// The program's entry: wx is started by hand rather than through its own main loop, since
// everything happens inside the main window's modal run. With arguments the program is its
// command line, which never starts the toolkit (it needs no display).
#include <wx/image.h>
#include <wx/init.h>
#include <wx/utils.h>

#include "app/BrindlecastApp.h"
#include "cli/CommandLineInterface.h"

int main(int argc, char** argv) {
    if (argc > 1)
        return cli::Main(argc, argv, InstanceLockName());
    wxApp::SetInstance(new CBrindlecastApp);
    // The program draws nothing with OpenGL, yet GTK loads the whole GL stack when it opens the
    // display: that alone doubles start-up time and memory. Only GTK's own start sees the
    // setting; what the program opens later gets the environment as it was.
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
        wxInitAllImageHandlers();
        wxGetApp().InitInstance();
        status = wxGetApp().ExitStatus();
    }
    wxEntryCleanup();
    return status;
}
