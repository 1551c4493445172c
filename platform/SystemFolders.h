#pragma once
// The operating system's own folders, which the program never copies into, out of or removes,
// and the folders that hold more than one person's or one drive's things.
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Linux: /bin /boot /dev /etc /lib /lib32 /lib64 /proc /run /sbin /sys /usr /var.
// Windows: the Windows folder.
const std::vector<std::string>& SystemFolders();

// Folders inside a system folder that hold people's own files, with everything inside them:
// /run/media, where desktops mount drives, and the folders under /var that systems such as
// Fedora Silverblue link /home, /root, /mnt, /opt and /srv to. None on Windows.
const std::vector<std::string>& UserDataFolders();

// Folders that hold other people's homes, drives or installed programs: /home, /root, /opt, /srv,
// /media, /mnt, /run/media and their /var counterparts. A save folder inside one is fine; the
// folder itself is never removed or moved. None on Windows.
const std::vector<std::string>& SharedParentFolders();

// The system folder that `path` is or lies inside (component by component, as text), if any.
// A path in one of the UserDataFolders() lies in none.
std::optional<std::string> SystemFolderHolding(const std::string& path);

// The shared parent folder that `path` names (component by component, as text), if any.
std::optional<std::string> SharedParentFolderNamed(const std::string& path);

} // namespace platform
