#pragma once
// Bottles: its bottles, those kept in a folder of the user's choice, and the bottles that only a
// placeholder names.
#include <optional>
#include <string>
#include <string_view>

#include "detect/wine/LauncherFiles.h"
#include "detect/wine/PrefixSearch.h"

namespace detect {

// The `Path` of a Bottles file: a placeholder.yml, or (with `onlyCustom`) a bottle.yml whose
// Custom_Path is true.
std::optional<std::string> ParseBottlesPath(std::string_view yaml, bool onlyCustom);

void AddBottlesPrefixes(const PrefixSearchInputs& in, PrefixCollector& out);

} // namespace detect
