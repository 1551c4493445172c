#include "platform/InstanceLock.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/WideText_win32.h"

// A named kernel mutex: "Global\..." puts it in the namespace every session of the machine
// shares. Only its existence counts; nobody ever owns it. A copy that finds the name taken keeps
// its handle too until it leaves start-up, so the name stays while its message is on screen.
CInstanceLock::CInstanceLock(const std::string& name) {
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, platform::Wide(name).c_str());
    const DWORD error = ::GetLastError();   // read at once: nothing may run in between
    if (mutex == nullptr)
        return;
    m_Handle = reinterpret_cast<std::intptr_t>(mutex);
    m_AlreadyExists = (error == ERROR_ALREADY_EXISTS);
}

CInstanceLock::~CInstanceLock() {
    if (m_Handle != kNoHandle)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_Handle));
}
