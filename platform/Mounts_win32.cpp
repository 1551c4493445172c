#include "platform/Mounts.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {

// One root per drive letter in use, of every kind (fixed, removable, mapped network drive,
// optical, RAM disk), in letter order: "C:\", "D:\", ...
std::vector<std::string> VolumeRoots() {
    std::vector<std::string> roots;
    const DWORD drives = ::GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter) {
        if (drives & (DWORD{1} << letter))
            roots.push_back(std::string{static_cast<char>('A' + letter), ':', '\\'});
    }
    return roots;
}

} // namespace platform
