/*
 * Tells which folder belongs to Windows itself and whether a path lies in or under it. The Windows
 * folder is looked up once and kept for the life of the process, and the holding check runs over
 * that list. The other lists are empty here, so nothing matches them.
 */
#include "platform/SystemFolders.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/PathRules.h"
#include "platform/WideText_win32.h"

namespace platform {

const std::vector<std::string>& SystemFolders() {
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> list;
        wchar_t buffer[MAX_PATH];
        UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH);
        // The call returns 0 on failure and the size it needs when the buffer is too short, so
        // only a length below MAX_PATH means text was written.
        if (length > 0 && length < MAX_PATH)
            list.push_back(Narrow(std::wstring_view(buffer, length)));
        return list;
    }();
    return folders;
}

const std::vector<std::string>& UserDataFolders() {
    static const std::vector<std::string> none;
    return none;
}

const std::vector<std::string>& SharedParentFolders() {
    static const std::vector<std::string> none;
    return none;
}

std::optional<std::string> SharedParentFolderNamed(const std::string&) {
    return std::nullopt;
}

std::optional<std::string> SystemFolderHolding(const std::string& path) {
    for (const std::string& folder : SystemFolders()) {
        if (IsSameOrInside(path, folder, kWindowsPaths))
            return folder;
    }
    return std::nullopt;
}

} // namespace platform
