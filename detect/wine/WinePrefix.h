#pragma once
// One Wine prefix read as a Windows installation, without running Wine: HKLM from system.reg,
// HKCU from user.reg, drives through dosdevices/, file names matched without regard to case.
#include <optional>
#include <string>
#include <vector>

#include "detect/WindowsEnvironment.h"
#include "detect/wine/WineRegistry.h"

namespace detect {

class WinePrefix : public WindowsEnvironment {
public:
    // `root` is the prefix folder (the one holding system.reg and drive_c); `loginName` is the
    // user's login name, the profile name of a prefix that records none.
    WinePrefix(std::string root, std::string loginName);

    bool OpenKey(RegistryRoot root, const std::string& subkey) const override;
    std::string QueryValue(RegistryRoot root, const std::string& subkey,
                           const std::string& name) const override;
    // True exactly for a 64-bit prefix (the program is a 32-bit one).
    bool IsRunningUnderWow64() const override;
    std::string AppDataFolder() const override;
    std::string DocumentsFolder() const override;
    bool FileExistsInFolder(const std::string& folder, const std::string& file) const override;
    std::string MapToLocal(const std::string& windowsPath) const override;
    std::string Location() const override { return m_Root; }

    // C:\users\<name> of the prefix's user.
    std::string ProfileFolder() const;

    // The key a 32-bit program opens for HKLM `subkey` in a 64-bit prefix (Software\X is kept
    // under Software\Wow6432Node\X).
    static std::string Wow64View(const std::string& subkey);

private:
    // The registry file of `root`, read so far that it answers for `keys` (normalized, and
    // for the local machine in both views) and the keys this class reads itself.
    const WineRegistry* Registry(RegistryRoot root, std::vector<std::string> keys = {}) const;
    // The registry that answers for `subkey`, and in `key` the key to look up there (the
    // 32-bit view of a local-machine key in a 64-bit prefix).
    const WineRegistry* RegistryFor(RegistryRoot root, const std::string& subkey, std::string& key) const;
    std::string ShellFolder(const char* valueName, const char* modernLeaf, const char* oldLeaf) const;
    // Expands %USERPROFILE% and the other variables Wine's shell folders use; empty when one
    // cannot be known (profile variables when `withProfile` is false).
    std::string ExpandVariables(const std::string& text, bool withProfile) const;
    std::string ProfileName() const;

    // Only the keys asked for are kept: a prefix's system.reg is megabytes, and a search looks
    // into every prefix of the machine.
    struct LazyRegistry {
        bool loaded = false;
        std::vector<std::string> keys;     // what `registry` answers for
        std::optional<WineRegistry> registry;
    };

    std::string m_Root;
    std::string m_LoginName;
    mutable LazyRegistry m_System;
    mutable LazyRegistry m_User;
};

// True when `folder` looks like a Wine prefix (it holds system.reg or user.reg).
bool IsWinePrefix(const std::string& folder);

} // namespace detect
