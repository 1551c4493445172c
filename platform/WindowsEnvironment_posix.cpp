/*
 * Gathers what the search for Wine prefixes needs from the environment and wraps each prefix found
 * in an environment object. The password database fills in for an unset login name or home folder.
 * All found prefixes share the one login name, read before the search.
 */
#include "platform/WindowsEnvironment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/WinePrefix.h"
#include "platform/WinePrefixSearch.h"

namespace platform {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else the default under home.
std::string XdgFolder(const char* variable, const std::string& home, const char* fallback) {
    // A relative setting is ignored: "conf" for XDG_CONFIG_HOME still gives home + "/.config".
    std::string value = Environment(variable);
    return !value.empty() && value.front() == '/' ? value : home + "/" + fallback;
}

} // namespace

std::string LoginName() {
    std::string name = Environment("USER");
    if (name.empty())
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) name = entry->pw_name;
    return name;
}

PrefixSearchInputs PrefixSearchInputsFromEnvironment() {
    PrefixSearchInputs inputs;
    // Has to be settled before the XDG folders below, whose defaults are built on it. It stays
    // empty when neither source knows a home, and the search then skips the places under it.
    inputs.home = Environment("HOME");
    if (inputs.home.empty())
        if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) inputs.home = entry->pw_dir;
    inputs.winePrefix = Environment("WINEPREFIX");
    inputs.configHome = XdgFolder("XDG_CONFIG_HOME", inputs.home, ".config");
    inputs.dataHome = XdgFolder("XDG_DATA_HOME", inputs.home, ".local/share");
    return inputs;
}

std::vector<std::unique_ptr<WindowsEnvironment>> FindWindowsEnvironments() {
    std::vector<std::unique_ptr<WindowsEnvironment>> environments;
    const std::string login = LoginName();
    // The list is a temporary owned by this loop, so its strings can be moved out.
    for (std::string& prefix : FindWinePrefixes(PrefixSearchInputsFromEnvironment()))
        environments.push_back(std::make_unique<WinePrefix>(std::move(prefix), login));
    return environments;
}

} // namespace platform
