#include "platform/CommandInterpreter.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "platform/WideText_win32.h"
#include "platform/win32/UniqueHandle.h"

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

// /d: no AutoRun commands from the registry first; /v:off: "!" in a path is never a variable
// even where delayed expansion is switched on for the user; /c: run the line and end.
std::wstring InterpreterLine(const std::wstring& interpreter, const std::string& line) {
    return L"\"" + interpreter + L"\" /d /v:off /c " + Wide(line);
}

// A printed line as UTF-8: the programs print in the console's code page, which for a console of
// their own is the OEM one unless it is UTF-8 already.
std::string Decoded(const std::string& bytes) {
    if (bytes.empty())
        return bytes;
    const int size = static_cast<int>(bytes.size());
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0) > 0)
        return bytes;
    const int length = ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0)
        return bytes;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, wide.data(), length);
    return Narrow(wide);
}

// Hands each complete line of `pending` to the watcher; false when it asked to stop.
bool HandLines(std::string& pending, const InterpreterWatcher& watcher) {
    std::size_t end;
    bool goOn = true;
    while ((end = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (watcher.line && !watcher.line(Decoded(line)))
            goOn = false;
        if (!goOn)
            break;
    }
    return goOn;
}

constexpr DWORD kChunk = 4096;

// Reads one chunk of what the pipe holds now, without waiting for more. False at its end.
bool ReadChunk(HANDLE pipe, std::string& pending) {
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
        return false;   // every writer has closed it
    if (available == 0)
        return true;
    char buffer[kChunk];
    DWORD got = 0;
    if (!::ReadFile(pipe, buffer, std::min<DWORD>(available, kChunk), &got, nullptr) || got == 0)
        return false;
    pending.append(buffer, got);
    return true;
}

// Everything left in the pipe once no process can write to it any more.
void ReadToEnd(HANDLE pipe, std::string& pending) {
    char buffer[kChunk];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, kChunk, &got, nullptr) && got > 0)
        pending.append(buffer, got);
}

} // namespace

int RunCommandInterpreter(const std::string& line) {
    const std::wstring interpreter = CommandInterpreterPath();
    if (interpreter.empty())
        return -1;
    std::wstring commandLine = InterpreterLine(interpreter, line);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No console window: the program is a windowed one, and a console flashing up for every copy
    // is what users of a GUI program do not expect.
    if (!::CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &process))
        return -1;
    const UniqueHandle child(process.hProcess);
    const UniqueHandle thread(process.hThread);
    ::WaitForSingleObject(child.get(), INFINITE);
    DWORD exitCode = 0;
    const bool known = ::GetExitCodeProcess(child.get(), &exitCode) != 0;
    return known ? static_cast<int>(exitCode) : -1;
}

WatchedRun RunCommandInterpreterWatched(const std::string& line, const InterpreterWatcher& watcher) {
    WatchedRun run;
    const std::wstring interpreter = CommandInterpreterPath();
    if (interpreter.empty())
        return run;
    std::wstring commandLine = InterpreterLine(interpreter, line);

    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE pipeRead = nullptr, pipeWrite = nullptr;
    if (!::CreatePipe(&pipeRead, &pipeWrite, &inheritable, kChunk))
        return run;
    const UniqueHandle readEnd(pipeRead);
    UniqueHandle writeEnd(pipeWrite);
    if (!::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0))
        return run;
    // No input: a question the command might ask ends at once instead of waiting for an answer.
    UniqueHandle nothing(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 OPEN_EXISTING, 0, nullptr));

    // The interpreter and what it starts (xcopy) live in one job, so ending the job ends them
    // all, and none outlives this process.
    const UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (job.valid()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing.get();
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    PROCESS_INFORMATION process{};
    // Started suspended, so it is in the job before it can start anything of its own.
    if (!::CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process))
        return run;
    const UniqueHandle child(process.hProcess);
    const UniqueHandle thread(process.hThread);
    const bool inJob = job.valid() && ::AssignProcessToJobObject(job.get(), child.get());
    ::ResumeThread(thread.get());
    // Only the child writes now: the pipe ends when it and what it started have ended.
    writeEnd.Reset();
    nothing.Reset();

    // Ends everything it started; then the rest of what it printed is handed over, so the
    // watcher knows what it was doing when it ended.
    constexpr DWORD kStopStatus = 1;
    std::string pending;
    bool open = true;
    auto stop = [&] {
        if (inJob)
            ::TerminateJobObject(job.get(), kStopStatus);
        ::TerminateProcess(child.get(), kStopStatus);
        ::WaitForSingleObject(child.get(), INFINITE);
        run.ended = true;
        if (inJob && open)
            ReadToEnd(readEnd.get(), pending);
        else if (open)
            ReadChunk(readEnd.get(), pending);
        if (!pending.empty())
            pending += '\n';
        while (pending.find('\n') != std::string::npos)
            HandLines(pending, watcher);
    };

    for (;;) {
        const DWORD waited = ::WaitForSingleObject(child.get(), 50);
        // A chunk at a time, with a pipe no larger: the command never runs more than a pipe's
        // worth of lines ahead of what the watcher has heard.
        bool goOn = true;
        while (open && goOn) {
            const std::size_t before = pending.size();
            open = ReadChunk(readEnd.get(), pending);
            if (pending.size() == before)
                break;
            goOn = HandLines(pending, watcher);
        }
        if (!goOn) {
            stop();
            break;
        }
        if (waited != WAIT_TIMEOUT) {
            // The interpreter has ended; what it printed last may still be in the pipe. Nothing it
            // started may keep the pipe open (and this read waiting) after it.
            if (inJob) {
                ::TerminateJobObject(job.get(), 0);
                if (open)
                    ReadToEnd(readEnd.get(), pending);
            } else if (open) {
                ReadChunk(readEnd.get(), pending);
            }
            if (!pending.empty())
                pending += '\n';
            while (pending.find('\n') != std::string::npos && HandLines(pending, watcher)) {
            }
            break;
        }
        if (watcher.tick && !watcher.tick()) {
            stop();
            break;
        }
    }
    DWORD exitCode = 0;
    if (::GetExitCodeProcess(child.get(), &exitCode))
        run.status = static_cast<int>(exitCode);
    return run;
}

} // namespace platform
