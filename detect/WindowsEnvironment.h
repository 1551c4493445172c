#pragma once
// A Windows installation whose registry and shell folders known programs are looked up in: the
// live system on Windows; on Linux, each Wine prefix found (the games run inside them).
// Paths going in and out are Windows paths ("C:\users\me\AppData\Roaming"); MapToLocal turns one
// into a path of this machine.
#include <memory>
#include <string>
#include <vector>

namespace detect {

enum class RegistryRoot { LocalMachine, CurrentUser };

class WindowsEnvironment {
public:
    virtual ~WindowsEnvironment() = default;

    // True when the key opens. Local-machine keys are seen as a 32-bit program sees them.
    virtual bool OpenKey(RegistryRoot root, const std::string& subkey) const = 0;
    // The value as text; empty when the key or value is missing or the value cannot be read.
    virtual std::string QueryValue(RegistryRoot root, const std::string& subkey,
                                   const std::string& name) const = 0;
    // True when a 32-bit program here runs on 64-bit Windows.
    virtual bool IsRunningUnderWow64() const = 0;

    // The roaming application-data and documents folders, without a trailing backslash; empty
    // when they cannot be determined.
    virtual std::string AppDataFolder() const = 0;
    virtual std::string DocumentsFolder() const = 0;

    // True when `folder` + backslash + `file` is a file that opens for reading.
    virtual bool FileExistsInFolder(const std::string& folder, const std::string& file) const = 0;

    // The path of this machine for a Windows path; empty when it has none (no such drive, or
    // not an absolute drive path).
    virtual std::string MapToLocal(const std::string& windowsPath) const = 0;

    // Where this environment lives, for messages and tests (the prefix folder on Linux).
    virtual std::string Location() const = 0;
};

// Every environment to search, in the order searched; read afresh on each call (on Linux the
// home folder, XDG folders and WINEPREFIX come from the environment variables of the moment).
std::vector<std::unique_ptr<WindowsEnvironment>> FindWindowsEnvironments();

} // namespace detect
