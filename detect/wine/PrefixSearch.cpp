/*
 * Collects the starting folders from the environment, then runs each source's reader over them in
 * a fixed order. The readers share one collector, so the order of the calls sets both the order of
 * the result and which spelling of a prefix reached twice is kept.
 */
#include "detect/wine/PrefixSearch.h"

#include <cstdlib>
#include <filesystem>

#include "detect/wine/BottlesPrefixes.h"
#include "detect/wine/HeroicPrefixes.h"
#include "detect/wine/LauncherFiles.h"
#include "detect/wine/LutrisPrefixes.h"
#include "detect/wine/SteamPrefixes.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;

namespace detect {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable gives a null pointer, which std::string must not be built from; unset and
    // empty look the same to callers.
    return value ? std::string(value) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else the default under home.
std::string XdgFolder(const char* variable, const std::string& home, const char* fallback) {
    std::string value = Environment(variable);
    return !value.empty() && value.front() == '/' ? value : home + "/" + fallback;
}

} // namespace

PrefixSearchInputs PrefixSearchInputsFromEnvironment() {
    PrefixSearchInputs inputs;
    // Set before the XDG folders, whose defaults are built from it.
    inputs.home = platform::HomeDirectory();
    inputs.winePrefix = Environment("WINEPREFIX");
    inputs.configHome = XdgFolder("XDG_CONFIG_HOME", inputs.home, ".config");
    inputs.dataHome = XdgFolder("XDG_DATA_HOME", inputs.home, ".local/share");
    return inputs;
}

std::vector<std::string> FindWinePrefixes(const PrefixSearchInputs& inputs) {
    PrefixCollector collector;
    // Wine itself refuses a relative WINEPREFIX.
    if (!inputs.winePrefix.empty() && inputs.winePrefix.front() == '/') collector.Add(inputs.winePrefix);
    // With an empty home, the paths below would be relative and would search the current
    // directory.
    if (!inputs.home.empty()) {
        collector.Add(fs::path(inputs.home) / ".wine");
        AddSteamPrefixes(inputs, collector);
        AddLutrisPrefixes(inputs, collector);
        AddHeroicPrefixes(inputs, collector);
        AddBottlesPrefixes(inputs, collector);
    }
    return collector.Take();
}

} // namespace detect
