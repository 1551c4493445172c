/*
 * Turns names into wide text for the Windows calls; the mode is converted too, since _wfopen takes
 * both wide.
 */
#include "platform/FileStream.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/WideText_win32.h"

namespace platform {

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return ::_wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

bool RemoveFile(const std::string& path) {
    return ::DeleteFileW(Wide(path).c_str()) != 0;
}

} // namespace platform
