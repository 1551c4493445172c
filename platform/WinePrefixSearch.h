#pragma once
// Where Wine prefixes are on a Linux machine, in the order they are searched: $WINEPREFIX,
// ~/.wine, the Proton prefixes of every Steam library, then those of Lutris, Heroic and Bottles
// (native, Flatpak and Snap installs). Only the Linux build has it: on Windows the programs are
// looked up in the live system.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the search starts from; the environment supplies it (PrefixSearchInputsFromEnvironment).
struct PrefixSearchInputs {
    std::string home;            // the home folder
    std::string winePrefix;      // $WINEPREFIX, empty when unset
    std::string configHome;      // $XDG_CONFIG_HOME when absolute, else ~/.config
    std::string dataHome;        // $XDG_DATA_HOME when absolute, else ~/.local/share
};

// Read afresh from HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and WINEPREFIX on each call.
PrefixSearchInputs PrefixSearchInputsFromEnvironment();
// The user's login name ($USER, else the password database); empty when unknown.
std::string LoginName();

// Every prefix found, in search order, each once (the same folder reached through a link
// counts once, at its first place).
std::vector<std::string> FindWinePrefixes(const PrefixSearchInputs& inputs);

// The `prefix` of the `game` section of a Lutris game file (YAML as Lutris writes it).
std::optional<std::string> ParseLutrisPrefix(std::string_view yaml);
// The `Path` of a Bottles file: a placeholder.yml, or (with `onlyCustom`) a bottle.yml whose
// Custom_Path is true.
std::optional<std::string> ParseBottlesPath(std::string_view yaml, bool onlyCustom);
// Every "winePrefix" string of a Heroic game settings file (JSON), in the file's order.
std::vector<std::string> ParseHeroicWinePrefixes(std::string_view json);

} // namespace platform
