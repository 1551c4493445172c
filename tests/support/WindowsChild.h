#pragma once
// Windows only: a program started as a process of its own, for tests that end it from outside
// (as the Task Manager does) and look at what it left running. Every wait here is bounded.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Old 16-bit pointer words the tests use as names.
#undef far
#undef near

#include <chrono>
#include <string>
#include <utility>

namespace testing_support {

class WindowsChild {
public:
    WindowsChild() = default;
    // A running process by its number, to wait for or end.
    explicit WindowsChild(DWORD id) : m_Process(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE |
                                                              PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id)) {}
    WindowsChild(const WindowsChild&) = delete;
    WindowsChild& operator=(const WindowsChild&) = delete;
    WindowsChild(WindowsChild&& other) noexcept : m_Process(std::exchange(other.m_Process, nullptr)) {}
    // Ends it if it still runs: a failed test leaves nothing behind.
    ~WindowsChild() {
        if (m_Process) {
            ::TerminateProcess(m_Process, 1);
            ::WaitForSingleObject(m_Process, 10'000);
            ::CloseHandle(m_Process);
        }
    }

    // Starts the command line (quoted as CreateProcess takes it) in `folder`, with this process's
    // environment and standard handles.
    static WindowsChild Start(std::wstring commandLine, const std::wstring& folder) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        WindowsChild child;
        if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                             &startup, &process)) {
            ::CloseHandle(process.hThread);
            child.m_Process = process.hProcess;
        }
        return child;
    }

    bool Started() const { return m_Process != nullptr; }
    // True when it has ended within `limit`.
    bool EndsWithin(std::chrono::milliseconds limit) const {
        return m_Process && ::WaitForSingleObject(m_Process, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
    }
    // Its exit status once it has ended; STILL_ACTIVE while it runs.
    DWORD ExitStatus() const {
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(m_Process, &code);
        return code;
    }
    // Ends it at once with `status`, as the Task Manager's End task does.
    void Kill(UINT status) const { ::TerminateProcess(m_Process, status); }

private:
    HANDLE m_Process = nullptr;
};

} // namespace testing_support
#endif
