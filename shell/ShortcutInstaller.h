#pragma once
// "Install Shortcuts": a shortcut to the program on the user's desktop and one among the user's
// programs (Start menu, or the menu entries of a Linux desktop).
#include <string>

#include "commands/RunCommand.h"
#include "platform/DesktopLaunchers.h"

inline constexpr const char* kDesktopShortcutStep = "Creating Desktop Icon";
inline constexpr const char* kMenuShortcutStep = "Creating start menu icon";

// The launcher files a run writes on a freedesktop system.
struct LauncherPlaces {
    std::string desktopLauncher;   // in the desktop folder of the user-dirs settings
    std::string menuLauncher;      // in the user's applications folder
};
LauncherPlaces HostLauncherPlaces();

// What is said when the desktop folder does not exist, so no desktop launcher was made; after the
// menu entry was made, or could not be made either (its failure was reported before this).
std::string MissingDesktopMessage(const std::string& desktopFolder, bool menuEntryMade);

// Makes both shortcuts for the program in `workingDirectory` (the current directory when the
// button is clicked); on a freedesktop system they start the installed program's launcher
// instead when the program was started through it (platform::InstalledLauncher). Each of the two runs goes through RunCommand, so a failure is reported
// through `report` as the program's error message ending in the step's name, and the second run
// happens whatever the first did. Running it again replaces the shortcuts. On a freedesktop
// system a desktop folder that does not exist is not written into: the menu entry is made, then
// MissingDesktopMessage is reported.
void InstallShortcuts(const std::string& workingDirectory, const MessageSink& report,
                      platform::ShortcutStyle style = platform::HostShortcutStyle());
