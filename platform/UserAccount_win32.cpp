/*
 * Asks Windows for the user name, enlarging the buffer when it proves too small.
 */
#include "platform/UserAccount.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "platform/WideText_win32.h"

namespace platform {

std::string LoginName() {
    std::vector<wchar_t> buffer(257);   // UNLEN + 1
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = static_cast<DWORD>(buffer.size());
        // On success `size` counts the terminating NUL, which must not end up in the string.
        if (::GetUserNameW(buffer.data(), &size))
            return Narrow(std::wstring_view(buffer.data(), size > 0 ? size - 1 : 0));
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return std::string();
        buffer.resize(size);
    }
    return std::string();
}

} // namespace platform
