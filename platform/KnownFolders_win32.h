#pragma once
// For the _win32 files only: the shell's known folders (Desktop, Documents, profile, roaming
// application data) as UTF-8 paths without a trailing backslash.
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>

#include "platform/WideText_win32.h"

namespace platform {

// The folder's current path, not created when missing; empty when the shell cannot tell.
inline std::string KnownFolderPath(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string result;
    if (::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK && path != nullptr)
        result = Narrow(path);
    ::CoTaskMemFree(path);   // also when the call failed, as the shell asks
    while (result.size() > 3 && result.back() == '\\')
        result.pop_back();
    return result;
}

} // namespace platform
