#pragma once
// Lutris: the prefix of each game file, and the games in its default folder.
#include <optional>
#include <string>
#include <string_view>

#include "detect/wine/LauncherFiles.h"
#include "detect/wine/PrefixSearch.h"

namespace detect {

// The `prefix` of the `game` section of a Lutris game file (YAML as Lutris writes it).
std::optional<std::string> ParseLutrisPrefix(std::string_view yaml);

void AddLutrisPrefixes(const PrefixSearchInputs& in, PrefixCollector& out);

} // namespace detect
