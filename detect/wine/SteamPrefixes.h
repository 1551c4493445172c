#pragma once
// The Proton prefixes of every Steam library: native, Debian, Flatpak and Snap installs, and the
// further libraries their libraryfolders.vdf lists.
#include "detect/wine/LauncherFiles.h"
#include "detect/wine/PrefixSearch.h"

namespace detect {

void AddSteamPrefixes(const PrefixSearchInputs& in, PrefixCollector& out);

} // namespace detect
