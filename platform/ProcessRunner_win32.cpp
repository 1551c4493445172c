#include "platform/ProcessRunner.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/UniqueHandle.h"

namespace platform {
namespace {

std::wstring Widen(const std::string& text) {
    if (text.empty())
        return std::wstring();
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// One argument as the C runtime's command-line parser reads it back unchanged: quoted when it
// holds a blank or a quote or is empty; quotes escaped with a backslash; backslashes doubled only
// where a quote follows them.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
            line += L'"';
        } else {
            line.append(backslashes, L'\\');
            line += *it;
        }
    }
    line += L'"';
}

std::string LastErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) {
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(bytes));
        ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes, nullptr, nullptr);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
    }
    if (buffer)
        ::LocalFree(buffer);
    return text.empty() ? "error " + std::to_string(code) : text;
}

// Ctrl+C belongs to the program in the foreground; this process only waits for it.
BOOL WINAPI IgnoreControlKeys(DWORD) {
    return TRUE;
}

} // namespace

ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::string& workingDirectory) {
    ProgramRun run;
    if (arguments.empty()) {
        run.error = "no program given";
        return run;
    }
    // No cmd.exe: the program itself is started, so nothing in the arguments is interpreted.
    std::wstring line;
    for (const std::string& argument : arguments) {
        if (!line.empty())
            line += L' ';
        AppendQuoted(line, Widen(argument));
    }
    const std::wstring folder = Widen(workingDirectory);

    // The program and everything it starts live in a job that ends them when its last handle
    // closes: this process holds the only one, so however this process ends (ended from the Task
    // Manager, its console closed), the program does not go on without it.
    UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (job.valid()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
            job.Reset();
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Started suspended, so it is in the job before it can start anything of its own.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                          nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        run.error = LastErrorText(::GetLastError());
        return run;
    }
    UniqueHandle child(process.hProcess);
    UniqueHandle thread(process.hThread);
    // A job that may not hold it (this process in a job of its own that forbids one inside it,
    // before Windows 8) leaves the program running outside any: it still runs, as before.
    if (job.valid() && !::AssignProcessToJobObject(job.get(), child.get()))
        job.Reset();
    run.started = true;
    ::SetConsoleCtrlHandler(IgnoreControlKeys, TRUE);
    ::ResumeThread(thread.get());
    ::WaitForSingleObject(child.get(), INFINITE);
    ::SetConsoleCtrlHandler(IgnoreControlKeys, FALSE);
    DWORD code = 1;
    ::GetExitCodeProcess(child.get(), &code);
    run.exitStatus = static_cast<int>(code);
    // The program has ended on its own: what it left running (a launcher's game) goes on after
    // this process, as it would have without the wrapper.
    if (job.valid()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION none{};
        ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &none, sizeof none);
    }
    return run;
}

} // namespace platform
