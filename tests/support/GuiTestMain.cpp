// main() of every GUI test executable: starts wx once for the whole run, turns wx asserts into
// test failures and sends wx logging to stderr, then runs the GoogleTest cases.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "tests/support/GuiTest.h"

// Suites that need the program's own application class define this without "weak".
__attribute__((weak)) wxApp* CreateTestApplication() {
    return new wxApp;
}

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assert in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
        << msg.utf8_str().data();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(CreateTestApplication());
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start wx (is there a display?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    wxSetAssertHandler(FailOnAssert);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int result = 0;
    {
        // Dialogs and the tree need an active event loop even outside ShowModal.
        wxEventLoopGuarantor loop;
        result = RUN_ALL_TESTS();
    }
    wxEntryCleanup();
    return result;
}
