#include "detect/wine/LutrisPrefixes.h"

#include "detect/wine/LauncherYaml.h"

namespace fs = std::filesystem;

namespace detect {

std::optional<std::string> ParseLutrisPrefix(std::string_view yaml) {
    return YamlText(yaml, {"game", "prefix"});
}

void AddLutrisPrefixes(const PrefixSearchInputs& in, PrefixCollector& out) {
    const fs::path home = in.home;
    // Lutris keeps its game files in its config folder, or, since it left ~/.config, in its data
    // folder; the Flatpak has both under its own folder.
    for (const fs::path& folder : {fs::path(in.configHome) / "lutris/games", fs::path(in.dataHome) / "lutris/games",
                                   home / ".var/app/net.lutris.Lutris/config/lutris/games",
                                   home / ".var/app/net.lutris.Lutris/data/lutris/games"}) {
        for (const fs::path& file : FilesWithExtension(folder, ".yml"))
            if (std::optional<std::string> yaml = ReadSettingsFile(file, kMaxYamlFileSize))
                if (std::optional<std::string> prefix = ParseLutrisPrefix(*yaml))
                    if (std::optional<fs::path> path = LauncherPath(*prefix, in.home)) out.Add(*path);
    }
    // Games installed in Lutris' default folder keep their prefix there.
    for (const fs::path& game : SortedEntries(home / "Games")) out.Add(game);
}

} // namespace detect
