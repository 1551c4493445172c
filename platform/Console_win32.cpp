#include "platform/Console.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <io.h>

#include <cstdio>

namespace platform {
namespace {

// A handle the parent gave us: a file, a pipe or a console. A windowed program started from a
// console gets none.
bool HasStream(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

void AttachParentConsole() {
    const bool haveIn = HasStream(STD_INPUT_HANDLE);
    const bool haveOut = HasStream(STD_OUTPUT_HANDLE);
    const bool haveErr = HasStream(STD_ERROR_HANDLE);
    if (haveIn && haveOut && haveErr)
        return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return;   // started from Explorer or a shortcut: there is no console to write to
    if (!haveOut)
        std::freopen("CONOUT$", "w", stdout);
    if (!haveErr)
        std::freopen("CONOUT$", "w", stderr);
    if (!haveIn)
        std::freopen("CONIN$", "r", stdin);
    // Everything inside is UTF-8.
    ::SetConsoleOutputCP(CP_UTF8);
}

bool StandardErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

} // namespace platform
