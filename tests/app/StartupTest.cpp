// Start-up in a temporary working directory: the single-copy lock, the installation check and
// its messages, the main window's run and the clean-up after it.
#include <filesystem>
#include <fstream>
#include <string>

#include <wx/utils.h>

#include "app/BrindlecastApp.h"
#include "app/Startup.h"
#include "platform/InstanceLock.h"
#include "ui/Opener.h"
#include "tests/support/GuiTest.h"
#include "tests/support/MessageExpectation.h"
#include "tests/support/TempDir.h"
#include "window/BrindlecastDlg.h"

namespace fs = std::filesystem;
using namespace testing_support;

wxApp* CreateTestApplication() {
    return new CBrindlecastApp;
}

namespace {

class StartupTest : public ::testing::Test {
protected:
    TempDir dir;
    TempDir home;
    std::optional<ScopedWorkingDirectory> cwd;
    std::optional<ScopedEnv> homeEnv;

    void SetUp() override {
        // A lock of this test run's own: a copy of the program running on the machine neither
        // refuses these start-ups nor is refused by them.
        SetInstanceLockNameForTesting("startup-test-" + std::to_string(wxGetProcessId()));
        fs::copy_file(SHIPPED_HELP, dir / "Brindlecast_HELP.txt");
        fs::copy_file(SHIPPED_ICON, dir / "Brindlecast.ico");
        WriteFile(dir / "Brindlecast.Read", "");
        cwd.emplace(dir.path());
        homeEnv.emplace("HOME", home.str().c_str());
        SetOpenerForTesting([](const std::string&) {});
    }
    void TearDown() override {
        SetOpenerForTesting({});
        SetInstanceLockNameForTesting(kInstanceLockName);
    }

    // Runs start-up; the main window, if it opens, is closed at once as the user would.
    bool RunWithMainWindow() {
        bool result = true;
        wxTEST_DIALOG(result = wxGetApp().InitInstance(), wxExpectDismissableModal<CBrindlecastDlg>(wxID_CANCEL));
        return result;
    }
    bool RunExpectingRefusal(const std::string& message) {
        bool result = true;
        wxTEST_DIALOG(result = wxGetApp().InitInstance(), ExpectMessage(message));
        return result;
    }
};

TEST(StartupLock, TheProgramTakesTheMachineWideLock) {
    EXPECT_EQ(InstanceLockName(), kInstanceLockName);
}

TEST_F(StartupTest, NormalRunOpensTheWindowAndCleansUp) {
    WriteFile(dir / "Brindlecast.html", "<title>old page</title>");
    EXPECT_FALSE(RunWithMainWindow());
    EXPECT_EQ(wxGetApp().ExitStatus(), 0);
    EXPECT_FALSE(fs::exists(dir / "Brindlecast.html"));
    EXPECT_EQ(ReadFile(dir / "Brindlecast.ini"), "[Main]\r\nNumberItems=0\r\n");
    // The lock went with start-up.
    CInstanceLock again(InstanceLockName());
    EXPECT_TRUE(again.IsHeld());
}

TEST_F(StartupTest, InstallationCheckRefusals) {
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* message;
    };
    const Case cases[] = {
        {"help missing", [&] { fs::remove(dir / "Brindlecast_HELP.txt"); }, kHelpFileInvalidMessage},
        {"help changed", [&] { WriteFile(dir / "Brindlecast_HELP.txt", "edited"); }, kHelpFileInvalidMessage},
        {"both bad: only the help file is named",
         [&] { fs::remove(dir / "Brindlecast_HELP.txt"); fs::remove(dir / "Brindlecast.ico"); }, kHelpFileInvalidMessage},
        {"icon changed", [&] { WriteFile(dir / "Brindlecast.ico", "not an icon"); }, kIconFileMissingMessage},
        {"icon missing", [&] { fs::remove(dir / "Brindlecast.ico"); }, kIconFileMissingMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy_file(SHIPPED_HELP, dir / "Brindlecast_HELP.txt", fs::copy_options::overwrite_existing);
        fs::copy_file(SHIPPED_ICON, dir / "Brindlecast.ico", fs::copy_options::overwrite_existing);
        c.damage();
        EXPECT_FALSE(RunExpectingRefusal(c.message));
        EXPECT_EQ(wxGetApp().ExitStatus(), 1);
        EXPECT_FALSE(fs::exists(dir / "Brindlecast.ini"));   // the window never opened
    }
}

TEST_F(StartupTest, SecondCopyIsRefusedWhileTheLockIsHeld) {
    CInstanceLock first(InstanceLockName());
    ASSERT_TRUE(first.IsHeld());
    EXPECT_FALSE(RunExpectingRefusal(kAlreadyRunningMessage));
    EXPECT_EQ(wxGetApp().ExitStatus(), 1);
    EXPECT_FALSE(fs::exists(dir / "Brindlecast.ini"));
}

TEST_F(StartupTest, WorkingDirectoryWithoutTheFilesIsRefused) {
    TempDir elsewhere;
    ScopedWorkingDirectory inElsewhere(elsewhere.path());
    EXPECT_FALSE(RunExpectingRefusal(kHelpFileInvalidMessage));
}

} // namespace

#ifdef __WXGTK__
// The toolkit starts without its GL stack, but programs the user opens from the window (a file
// manager, an editor) get the environment as it was: no GL switch is left behind for them.
TEST(StartupToolkit, TheGlSwitchIsNotLeftForProgramsOpenedLater) {
    // The environment the test program was started with, before the toolkit changed anything.
    std::ifstream startEnvironment("/proc/self/environ", std::ios::binary);
    for (std::string variable; std::getline(startEnvironment, variable, '\0');)
        if (variable.rfind("GDK_GL=", 0) == 0)
            GTEST_SKIP() << "GDK_GL was set for this run: " << variable;
    EXPECT_FALSE(wxGetEnv("GDK_GL", nullptr));
}
#endif
