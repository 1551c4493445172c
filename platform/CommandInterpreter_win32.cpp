#include "platform/CommandInterpreter.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/WideText_win32.h"

namespace platform {
namespace {

// cmd.exe of this Windows, by its full path: neither COMSPEC nor the search path decides what runs.
std::wstring CommandInterpreterPath() {
    wchar_t folder[MAX_PATH];
    UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return std::wstring(folder, length) + L"\\cmd.exe";
}

} // namespace

int RunCommandInterpreter(const std::string& line) {
    const std::wstring interpreter = CommandInterpreterPath();
    if (interpreter.empty())
        return -1;
    // /d: no AutoRun commands from the registry first; /v:off: "!" in a path is never a variable
    // even where delayed expansion is switched on for the user; /c: run the line and end.
    std::wstring commandLine = L"\"" + interpreter + L"\" /d /v:off /c " + Wide(line);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No console window: the program is a windowed one, and a console flashing up for every copy
    // is what users of a GUI program do not expect.
    if (!::CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &process))
        return -1;
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    const bool known = ::GetExitCodeProcess(process.hProcess, &exitCode) != 0;
    ::CloseHandle(process.hProcess);
    return known ? static_cast<int>(exitCode) : -1;
}

} // namespace platform
