// A program for the launch wrapper's tests on Windows: writes each argument after the first two,
// as UTF-8, one a line, into the file its first argument names, and ends with the status its
// second argument gives (any 32-bit status, as Windows has them). It reads its arguments as the
// system hands them over (UTF-16), so what it records is exactly what reached it.
//
// Two other second arguments stand for what games do: "wait" records, then a line "pid N" with
// its process number, and runs on for at most a minute (a game still running); "launch FILE"
// starts a copy of itself with "FILE wait" and ends at once with 0 (a launcher that leaves the
// game running).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3)
        return 100;
    const std::wstring status = argv[2];
    if (status == L"launch") {
        if (argc < 4)
            return 100;
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" \"" + argv[3] + L"\" wait";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return 102;
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return 0;
    }
    std::ofstream out(std::filesystem::path(argv[1]), std::ios::binary);
    for (int i = 3; i < argc; ++i) {
        const std::u8string utf8 = std::filesystem::path(argv[i]).u8string();
        out << std::string(utf8.begin(), utf8.end()) << '\n';
    }
    if (status == L"wait") {
        out << "pid " << ::GetCurrentProcessId() << '\n';
        out.close();
        ::Sleep(60'000);
        return 0;
    }
    out.close();
    return out ? static_cast<int>(std::stoul(status)) : 101;
}
