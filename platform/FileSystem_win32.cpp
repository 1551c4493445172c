/*
 * Answers the same queries through the wide Windows calls, converting paths on the way in and
 * results back to UTF-8. Failures become false or an empty string.
 */
#include "platform/FileSystem.h"

#include "platform/KnownFolders_win32.h"

#include <vector>

namespace platform {

bool PathExists(const std::string& path) {
    return !path.empty() && ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path) {
    if (path.empty())
        return false;
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled
    // out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string CurrentDirectory() {
    DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
        return std::string();
    std::vector<wchar_t> buffer(needed);
    DWORD length = ::GetCurrentDirectoryW(needed, buffer.data());
    // The first call counts the terminator, the second does not: "C:\Work" needs 8 and yields 7. A
    // length of needed or more means the folder changed to a longer one in between.
    if (length == 0 || length >= needed)
        return std::string();
    return Narrow(std::wstring_view(buffer.data(), length));
}

// The profile folder from the shell; USERPROFILE where the shell cannot tell (a service account).
std::string HomeDirectory() {
    std::string profile = KnownFolderPath(FOLDERID_Profile);
    if (!profile.empty())
        return profile;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size())
            return Narrow(std::wstring_view(buffer.data(), length));
        // When the buffer is too small, the length returned includes the terminator, so it is the
        // exact size for the next try.
        buffer.resize(length);
    }
}

bool CreateOneDirectory(const std::string& path) {
    return !path.empty() && ::CreateDirectoryW(Wide(path).c_str(), nullptr) != 0;
}

} // namespace platform
