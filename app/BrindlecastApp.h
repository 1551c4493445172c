#pragma once
#include <string>

#include <wx/app.h>

class CBrindlecastDlg;

// The application object: start-up runs in InitInstance, inside which the main window runs
// modally; there is no other main loop.
class CBrindlecastApp : public wxApp {
public:
    // Start-up does not run from the framework's OnInit: main() calls InitInstance, so the same
    // application class can host tests.
    bool OnInit() override { return true; }

    // Runs the whole start-up sequence; always false (the program then ends). The process exit
    // status is in ExitStatus().
    bool InitInstance();
    int ExitStatus() const { return m_ExitStatus; }

    CBrindlecastDlg* m_pMainDialog = nullptr;   // the open main window, set when it opens

private:
    int m_ExitStatus = 0;
};

// The one application object (the same class hosts the GUI tests).
inline CBrindlecastApp& wxGetApp() { return *static_cast<CBrindlecastApp*>(wxApp::GetInstance()); }

// The name of the single-copy lock start-up takes: kInstanceLockName. Test programs set their own
// before start-up, so that they never meet a copy of the program running on the machine nor keep
// one from starting; the program itself never changes it.
const std::string& InstanceLockName();
void SetInstanceLockNameForTesting(std::string name);
