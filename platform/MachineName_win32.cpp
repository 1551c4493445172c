/*
 * Reads the computer name; size goes in as the buffer's capacity and comes back as the length
 * without terminator.
 */
#include "platform/MachineName.h"

#include "platform/KnownFolders_win32.h"

namespace platform {

std::string MachineName() {
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(buffer, &size))
        return std::string();
    return Narrow(std::wstring_view(buffer, size));
}

} // namespace platform
