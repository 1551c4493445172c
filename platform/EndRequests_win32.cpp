#include "platform/EndRequests.h"

#include <windows.h>

namespace platform {
namespace {

std::function<void()>* g_OnRequest = nullptr;
HANDLE g_Finished = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD type) {
    if (!g_OnRequest)
        return FALSE;
    (*g_OnRequest)();
    // After these three the system ends the process once the handler returns: give the window
    // the time to save and close.
    if ((type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) && g_Finished)
        ::WaitForSingleObject(g_Finished, 4000);
    return TRUE;
}

} // namespace

struct EndRequestWatch::State {
    std::function<void()> onRequest;
    bool installed = false;
};

EndRequestWatch::EndRequestWatch(std::function<void()> onRequest) : m_State(std::make_unique<State>()) {
    m_State->onRequest = std::move(onRequest);
    g_OnRequest = &m_State->onRequest;
    g_Finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_State->installed = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

EndRequestWatch::~EndRequestWatch() {
    if (g_Finished)
        ::SetEvent(g_Finished);
    if (m_State->installed)
        ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_OnRequest = nullptr;
    // The handle stays open: a handler still waiting on it must not meet a closed one.
}

bool EndRequestWatch::Watching() const {
    return m_State->installed;
}

} // namespace platform
