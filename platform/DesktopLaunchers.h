#pragma once
// How this system makes shortcuts to a program, and where they go.
#include <string>

namespace platform {

enum class ShortcutStyle {
    WindowsScript,         // a script for the Windows Script Host makes .lnk shortcuts
    FreedesktopLauncher,   // .desktop files on the desktop and among the user's menu entries
};
ShortcutStyle HostShortcutStyle();

// The folder of the user's own menu entries: $XDG_DATA_HOME/applications when that setting is
// an absolute path, else ~/.local/share/applications. Read afresh on every call; the folder is
// not required to exist.
std::string ApplicationsDirectory();

// Marks a launcher on the desktop as one the user trusts, where the desktop keeps such a mark
// (GNOME: gio's metadata::trusted). Does nothing where there is no such mark or no tool to set
// it; never fails and waits at most a few seconds.
void MarkLauncherTrusted(const std::string& path);

// The installed program's launcher, when the program was started through it: the packaged
// launcher names itself in BRINDLECAST_LAUNCHER. Only an absolute path to an executable file
// counts; otherwise (and on Windows) empty, and shortcuts start the working directory's program.
std::string InstalledLauncher();

} // namespace platform
