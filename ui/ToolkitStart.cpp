#include "ui/ToolkitStart.h"

#include <wx/init.h>
#include <wx/utils.h>

bool StartToolkit(int& argc, char** argv) {
#ifdef __WXGTK__
    // The program draws nothing with OpenGL, yet GTK loads the whole GL stack when it opens the
    // display: that alone doubles start-up time and memory. Only GTK's own start sees the
    // setting; what the program opens later gets the environment as it was.
    const bool glChosenByUser = wxGetEnv("GDK_GL", nullptr);
    if (!glChosenByUser)
        wxSetEnv("GDK_GL", "disable");
    const bool started = wxEntryStart(argc, argv);
    if (!glChosenByUser)
        wxUnsetEnv("GDK_GL");
    return started;
#else
    return wxEntryStart(argc, argv);
#endif
}
