#include "app/BrindlecastApp.h"

#include <cstdio>

#include "app/Startup.h"
#include "platform/FileStream.h"
#include "platform/InstanceLock.h"
#include "resources/DialogTemplate.h"
#include "window/BrindlecastDlg.h"
#include "InstalledChecksums.h"   // generated at build time from the shipped files

bool CBrindlecastApp::InitInstance() {
    // The lock lives until InitInstance returns, on every way out.
    CInstanceLock lock(kInstanceLockName);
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
        mainWindow.DoModal();
        SetTopWindow(nullptr);
    }
    platform::RemoveFile(kDonationPageName);
    m_ExitStatus = 0;
    return false;
}
