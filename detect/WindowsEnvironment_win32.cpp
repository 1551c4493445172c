/*
 * Answers registry and shell-folder queries from the running Windows by forwarding them to the
 * platform functions. The list built here holds exactly one environment, so the search has a
 * single place to look. The class keeps no state of its own between calls.
 */
#include "detect/WindowsEnvironment.h"

#include <cstdio>

#include "platform/FileStream.h"
#include "platform/LiveWindows.h"

namespace detect {
namespace {

// Whatever is not LocalMachine becomes CurrentUser, so a new RegistryRoot value would need its own
// case.
platform::RegistryHive Hive(RegistryRoot root) {
    return root == RegistryRoot::LocalMachine ? platform::RegistryHive::LocalMachine
                                              : platform::RegistryHive::CurrentUser;
}

// The live registry and shell folders of this Windows.
class LiveWindows : public WindowsEnvironment {
public:
    bool OpenKey(RegistryRoot root, const std::string& subkey) const override {
        return platform::RegistryKeyOpens(Hive(root), subkey);
    }

    std::string QueryValue(RegistryRoot root, const std::string& subkey, const std::string& name) const override {
        return platform::RegistryText(Hive(root), subkey, name);
    }

    bool IsRunningUnderWow64() const override { return platform::IsRunningUnderWow64(); }

    std::string AppDataFolder() const override { return platform::RoamingAppDataFolder(); }
    std::string DocumentsFolder() const override { return platform::ShellDocumentsFolder(); }

    bool FileExistsInFolder(const std::string& folder, const std::string& file) const override {
        // Opening the file, not just looking for it, makes one that cannot be read count as
        // missing.
        std::FILE* stream = platform::OpenFile(folder + '\\' + file, "r");
        if (!stream)
            return false;
        std::fclose(stream);
        return true;
    }

    // A Windows path is already a path of this machine, so it is returned unchanged.
    std::string MapToLocal(const std::string& windowsPath) const override { return windowsPath; }
    std::string Location() const override { return "Windows"; }
};

} // namespace

std::vector<std::unique_ptr<WindowsEnvironment>> FindWindowsEnvironments() {
    std::vector<std::unique_ptr<WindowsEnvironment>> environments;
    environments.push_back(std::make_unique<LiveWindows>());
    return environments;
}

} // namespace detect
