#pragma once
// Where Wine prefixes are on a Linux machine, in the order they are searched: $WINEPREFIX,
// ~/.wine, the Proton prefixes of every Steam library, then those of Lutris, Heroic and Bottles
// (native, Flatpak and Snap installs); each launcher's reader is in a file of its name. Only the
// Linux build has it: on Windows the programs are looked up in the live system.
#include <string>
#include <vector>

namespace detect {

// What the search starts from; the environment supplies it (PrefixSearchInputsFromEnvironment).
struct PrefixSearchInputs {
    std::string home;            // the home folder
    std::string winePrefix;      // $WINEPREFIX, empty when unset
    std::string configHome;      // $XDG_CONFIG_HOME when absolute, else ~/.config
    std::string dataHome;        // $XDG_DATA_HOME when absolute, else ~/.local/share
};

// Read afresh from HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and WINEPREFIX on each call.
PrefixSearchInputs PrefixSearchInputsFromEnvironment();

// Every prefix found, in search order, each once (the same folder reached through a link
// counts once, at its first place).
std::vector<std::string> FindWinePrefixes(const PrefixSearchInputs& inputs);

} // namespace detect
