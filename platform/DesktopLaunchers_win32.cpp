#include "platform/DesktopLaunchers.h"

namespace platform {

ShortcutStyle HostShortcutStyle() {
    return ShortcutStyle::WindowsScript;
}

// The script host finds the Start menu itself.
std::string ApplicationsDirectory() {
    return std::string();
}

// Windows shortcuts carry no trust mark.
void MarkLauncherTrusted(const std::string&) {}

// Shortcuts always point at the program in the working directory.
std::string InstalledLauncher() {
    return std::string();
}

} // namespace platform
