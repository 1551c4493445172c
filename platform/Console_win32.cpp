#include "platform/Console.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

#include "platform/WideText_win32.h"

namespace platform {
namespace {

// A handle the parent gave us: a file, a pipe or a console. A windowed program started from a
// console gets none.
bool HasStream(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The console behind a C stream, or null when the stream goes to a file or a pipe.
HANDLE ConsoleOf(std::FILE* stream) {
    const intptr_t os = ::_get_osfhandle(::_fileno(stream));
    const HANDLE handle = reinterpret_cast<HANDLE>(os);
    DWORD mode = 0;
    if (os == -1 || handle == nullptr || !::GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

// Writes UTF-8 text to a console as UTF-16, whole characters at a time: bytes in the console's
// code page would show every name it cannot hold as something else.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : m_Console(console) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        m_Pending += traits_type::to_char_type(c);
        if (c == '\n' || m_Pending.size() >= 4096)
            WriteComplete();
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        m_Pending.append(text, static_cast<std::size_t>(count));
        WriteComplete();
        return count;
    }
    int sync() override {
        WriteComplete();
        return 0;
    }

private:
    // Writes all but a character cut at the end, which waits for its last bytes.
    void WriteComplete() {
        std::size_t end = m_Pending.size();
        std::size_t lead = end;
        while (lead > 0 && end - lead < 4 && (static_cast<unsigned char>(m_Pending[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0) {
            const unsigned char first = static_cast<unsigned char>(m_Pending[lead - 1]);
            const std::size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (need > end - (lead - 1))
                end = lead - 1;
        }
        if (end == 0)
            return;
        const std::wstring wide = Wide(std::string_view(m_Pending.data(), end));
        DWORD written = 0;
        ::WriteConsoleW(m_Console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        m_Pending.erase(0, end);
    }

    HANDLE m_Console;
    std::string m_Pending;
};

// Both live as long as the process: the streams use them up to its end.
void UseConsoleText(std::FILE* stream, std::ostream& out) {
    const HANDLE console = ConsoleOf(stream);
    if (!console)
        return;
    std::fflush(stream);
    out.flush();
    // The progress line rewrites itself with an escape sequence, which the console then follows
    // instead of showing it; older consoles without it refuse and show it as text, as before.
    DWORD mode = 0;
    if (::GetConsoleMode(console, &mode))
        ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    static ConsoleBuffer* buffers[2] = {nullptr, nullptr};
    ConsoleBuffer*& buffer = buffers[&out == &std::cout ? 0 : 1];
    if (!buffer)
        buffer = new ConsoleBuffer(console);
    out.rdbuf(buffer);
}

} // namespace

void AttachParentConsole() {
    const bool haveIn = HasStream(STD_INPUT_HANDLE);
    const bool haveOut = HasStream(STD_OUTPUT_HANDLE);
    const bool haveErr = HasStream(STD_ERROR_HANDLE);
    if (!(haveIn && haveOut && haveErr) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!haveOut)
            std::freopen("CONOUT$", "w", stdout);
        if (!haveErr)
            std::freopen("CONOUT$", "w", stderr);
        if (!haveIn)
            std::freopen("CONIN$", "r", stdin);
    }
    // Started from Explorer or a shortcut there is no console, and nothing changes.
    UseConsoleText(stdout, std::cout);
    UseConsoleText(stderr, std::cerr);
}

bool StandardErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide || count != argc) {
        // Not the process's own command line (or unreadable): the runtime's words are all there is.
        if (wide)
            ::LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        arguments.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

} // namespace platform
