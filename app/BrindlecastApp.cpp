#include "app/BrindlecastApp.h"

#include <cstdio>
#include <utility>

#include "app/Startup.h"
#include "app/StartupTiming.h"
#include "platform/EndRequests.h"
#include "platform/FileStream.h"
#include "platform/InstanceLock.h"
#include "ui/MessageBoxes.h"
#include "window/BrindlecastDlg.h"
#include "InstalledChecksums.h"   // generated at build time from the shipped files

namespace {

std::string& LockName() {
    static std::string name = kInstanceLockName;
    return name;
}

} // namespace

const std::string& InstanceLockName() {
    return LockName();
}

void SetInstanceLockNameForTesting(std::string name) {
    LockName() = std::move(name);
}

bool CBrindlecastApp::InitInstance() {
    // The lock lives until InitInstance returns, on every way out.
    CInstanceLock lock(InstanceLockName());
    if (lock.AlreadyExists()) {
        ShowProgramMessage(nullptr, kAlreadyRunningMessage);
        m_ExitStatus = 1;
        return false;
    }

    CCrc32 crc;
    if (auto refusal = CheckInstalledFiles(crc, kHelpFileChecksum, kIconFileChecksum)) {
        ShowProgramMessage(nullptr, *refusal);
        m_ExitStatus = 1;
        return false;
    }

    {
        CBrindlecastDlg mainWindow(nullptr);
        SetTopWindow(&mainWindow);
        // Shown counts once the events of showing it have been handled.
        mainWindow.Bind(wxEVT_SHOW, [&mainWindow](wxShowEvent& event) {
            event.Skip();
            if (event.IsShown())
                mainWindow.CallAfter([] { startup_timing::WindowShown(); });
        });
        // A logout, shutdown, kill or Ctrl+C ends the window as its close box does, so the
        // configurations are saved; the request is handed to this thread's loop.
        const auto endNow = [this] {
            if (m_pMainDialog)
                m_pMainDialog->EndForEndOfSession();
        };
        const platform::EndRequestWatch endRequests([this, endNow] { CallAfter(endNow); });
        // The desktop's end of the session (on Windows WM_QUERYENDSESSION and WM_ENDSESSION) the
        // same way; the session is never held up. Without a window open they do nothing.
        const auto onSessionEnd = [endNow](wxCloseEvent&) { endNow(); };
        Bind(wxEVT_QUERY_END_SESSION, onSessionEnd);
        Bind(wxEVT_END_SESSION, onSessionEnd);
        mainWindow.DoModal();
        SetTopWindow(nullptr);
    }
    platform::RemoveFile(kDonationPageName);
    m_ExitStatus = 0;
    return false;
}
