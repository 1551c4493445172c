#include "shell/ShortcutInstaller.h"

#include <cstdio>
#include <filesystem>

#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/UserDirs.h"
#include "platform/Utf8.h"
#include "shell/DesktopLauncher.h"
#include "shell/ShortcutScript.h"

namespace {

std::string InFolder(const std::string& folder, const char* name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The script is written in the working directory and run by its bare name, as the script host
// expects; afterwards nothing of it remains.
void InstallWithScripts(const std::string& workingDirectory, const MessageSink& report) {
    const struct {
        ShortcutFolder folder;
        const char* step;
    } runs[] = {{ShortcutFolder::Desktop, kDesktopShortcutStep},
                {ShortcutFolder::StartMenu, kMenuShortcutStep}};
    for (const auto& run : runs) {
        const std::string script = ShortcutScriptText(workingDirectory, run.folder);
        // A script that cannot be written makes the run fail, which RunCommand reports.
        if (std::FILE* file = platform::OpenFile(kShortcutScriptFile, "wb")) {
            std::fwrite(script.data(), 1, script.size(), file);
            std::fclose(file);
        }
        RunCommand(InstallShortcutCommand(kShortcutScriptFile, script), run.step, report);
    }
    platform::RemoveFile(kShortcutScriptFile);
}

void InstallLaunchers(const std::string& workingDirectory, const MessageSink& report) {
    const LauncherPlaces places = HostLauncherPlaces();
    // The installed program has no executable in its per-user folder: its shortcuts start the
    // launcher, which also refreshes the shipped files there after an upgrade.
    const std::string entry = DesktopEntryText(workingDirectory, platform::InstalledLauncher());

    // A missing desktop folder is the user's setting and is not made up: that launcher is left
    // out, and said so in words once the menu entry is made.
    const std::string desktop = platform::Utf8FromPath(platform::PathFromUtf8(places.desktopLauncher).parent_path());
    const bool hasDesktop = platform::IsDirectory(desktop);
    if (hasDesktop &&
        RunCommand(InstallShortcutCommand(places.desktopLauncher, entry), kDesktopShortcutStep, report) == 0)
        platform::MarkLauncherTrusted(places.desktopLauncher);

    // The menu folder is the program's to create: a fresh account may not have it yet.
    std::error_code ignored;
    std::filesystem::create_directories(platform::PathFromUtf8(places.menuLauncher).parent_path(), ignored);
    const bool menuMade = RunCommand(InstallShortcutCommand(places.menuLauncher, entry), kMenuShortcutStep, report) == 0;
    if (!hasDesktop && report)
        report(MissingDesktopMessage(desktop, menuMade));
}

} // namespace

std::string MissingDesktopMessage(const std::string& desktopFolder, bool menuEntryMade) {
    const std::string why = "your desktop folder \"" + desktopFolder +
                            "\" does not exist. The desktop folder is the one XDG_DESKTOP_DIR names in "
                            "user-dirs.dirs (as \"xdg-user-dir DESKTOP\" shows it), else Desktop in your home "
                            "folder; make that folder, or set it, and click \"Install Shortcuts\" again.";
    if (menuEntryMade)
        return "The menu entry was made, but no desktop shortcut: " + why;
    return "No desktop shortcut was made either: " + why;
}

LauncherPlaces HostLauncherPlaces() {
    return {InFolder(platform::DesktopDirectory(), kLauncherFile),
            InFolder(platform::ApplicationsDirectory(), kLauncherFile)};
}

void InstallShortcuts(const std::string& workingDirectory, const MessageSink& report,
                      platform::ShortcutStyle style) {
    if (style == platform::ShortcutStyle::WindowsScript)
        InstallWithScripts(workingDirectory, report);
    else
        InstallLaunchers(workingDirectory, report);
}
