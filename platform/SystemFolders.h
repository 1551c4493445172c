#pragma once
// The operating system's own folders, which the program never copies into, out of or removes.
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Linux: /bin /boot /dev /etc /lib /lib32 /lib64 /proc /run /sbin /sys /usr /var.
// Windows: the Windows folder.
const std::vector<std::string>& SystemFolders();

// The system folder that `path` is or lies inside (component by component), if any.
std::optional<std::string> SystemFolderHolding(const std::string& path);

} // namespace platform
