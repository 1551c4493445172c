#pragma once
// Heroic: the wine prefixes named in its games' settings, and those in its default folder.
#include <string>
#include <string_view>
#include <vector>

#include "detect/wine/LauncherFiles.h"
#include "detect/wine/PrefixSearch.h"

namespace detect {

// Every "winePrefix" string of a Heroic game settings file (JSON), in the file's order.
std::vector<std::string> ParseHeroicWinePrefixes(std::string_view json);

void AddHeroicPrefixes(const PrefixSearchInputs& in, PrefixCollector& out);

} // namespace detect
