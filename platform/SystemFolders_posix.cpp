/*
 * Judges paths against fixed folder lists purely as text, by POSIX rules, without asking the file
 * system. The lists are built on first use and live until the program ends, so the references
 * handed out stay valid.
 */
#include "platform/SystemFolders.h"

#include "platform/PathRules.h"

namespace platform {

const std::vector<std::string>& SystemFolders() {
    static const std::vector<std::string> folders = {
        "/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64",
        "/proc", "/run", "/sbin", "/sys", "/usr", "/var",
    };
    return folders;
}

const std::vector<std::string>& UserDataFolders() {
    static const std::vector<std::string> folders = {
        "/run/media", "/var/home", "/var/roothome", "/var/mnt", "/var/opt", "/var/srv",
    };
    return folders;
}

const std::vector<std::string>& SharedParentFolders() {
    static const std::vector<std::string> folders = {
        "/home", "/root", "/opt", "/srv", "/media", "/mnt", "/run/media",
        "/var/home", "/var/roothome", "/var/mnt", "/var/opt", "/var/srv",
    };
    return folders;
}

std::optional<std::string> SystemFolderHolding(const std::string& path) {
    // Compared as text, component by component: resolving links here would refuse every home
    // folder on systems where /home itself links into /var.
    for (const std::string& folder : UserDataFolders()) {
        // The exceptions must come first: /var/home/ann also lies inside /var and would be refused
        // by the loop below.
        if (IsSameOrInside(path, folder, kPosixPaths))
            return std::nullopt;
    }
    // The answer is the list's entry, not the path: /usr/share/x gives /usr.
    for (const std::string& folder : SystemFolders()) {
        if (IsSameOrInside(path, folder, kPosixPaths))
            return folder;
    }
    return std::nullopt;
}

std::optional<std::string> SharedParentFolderNamed(const std::string& path) {
    for (const std::string& folder : SharedParentFolders()) {
        // Two folders that each hold the other are the same one: /home/ is /home, while /home/ann
        // lies in /home but does not hold it, so it gives nothing.
        if (IsSameOrInside(path, folder, kPosixPaths) && IsSameOrInside(folder, path, kPosixPaths))
            return folder;
    }
    return std::nullopt;
}

} // namespace platform
