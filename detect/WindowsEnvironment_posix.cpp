/*
 * Wraps each Wine prefix folder that is found in a WinePrefix, keeping the order, which decides
 * the prefix used when several hold the same program.
 */
#include "detect/WindowsEnvironment.h"

#include "detect/wine/PrefixSearch.h"
#include "detect/wine/WinePrefix.h"
#include "platform/UserAccount.h"

namespace detect {

std::vector<std::unique_ptr<WindowsEnvironment>> FindWindowsEnvironments() {
    std::vector<std::unique_ptr<WindowsEnvironment>> environments;
    const std::string login = platform::LoginName();
    for (std::string& prefix : FindWinePrefixes(PrefixSearchInputsFromEnvironment()))
        environments.push_back(std::make_unique<WinePrefix>(std::move(prefix), login));
    return environments;
}

} // namespace detect
