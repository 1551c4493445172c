#pragma once
// Where Wine prefixes are on a Linux machine, in the order they are searched: $WINEPREFIX,
// ~/.wine, the Proton prefixes of every Steam library, then those of Lutris, Heroic and Bottles.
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

// The library folders listed in a Steam libraryfolders.vdf (current and older format).
std::vector<std::string> ParseSteamLibraryFolders(std::string_view vdf);
// The `prefix` of the `game` section of a Lutris game file.
std::optional<std::string> ParseLutrisPrefix(std::string_view yaml);
// Every "winePrefix" string of a Heroic game settings file.
std::vector<std::string> ParseHeroicWinePrefixes(std::string_view json);

} // namespace platform
