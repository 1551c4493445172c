#include "detect/wine/BottlesPrefixes.h"

#include "detect/wine/LauncherYaml.h"

namespace fs = std::filesystem;

namespace detect {

std::optional<std::string> ParseBottlesPath(std::string_view yaml, bool onlyCustom) {
    if (onlyCustom && !YamlTrue(yaml, "Custom_Path")) return std::nullopt;
    return YamlText(yaml, {"Path"});
}

void AddBottlesPrefixes(const PrefixSearchInputs& in, PrefixCollector& out) {
    for (const fs::path& base : {fs::path(in.dataHome) / "bottles",
                                 fs::path(in.home) / ".var/app/com.usebottles.bottles/data/bottles"}) {
        // Bottles may be told to keep its bottles in another folder (data.yml); those kept in
        // the default folder before stay real prefixes.
        std::vector<fs::path> folders;
        if (std::optional<std::string> data = ReadSettingsFile(base / "data.yml", kMaxYamlFileSize))
            if (std::optional<std::string> custom = YamlText(*data, {"custom_bottles_path"}))
                if (std::optional<fs::path> path = LauncherPath(*custom, in.home)) folders.push_back(*path);
        folders.push_back(base / "bottles");
        for (const fs::path& folder : folders) {
            for (const fs::path& bottle : SortedEntries(folder)) {
                // A bottle made in a folder of the user's choice leaves a placeholder here that
                // names it; a bottle's own bottle.yml names its folder when that is not here.
                if (std::optional<std::string> placeholder = ReadSettingsFile(bottle / "placeholder.yml", kMaxYamlFileSize))
                    if (std::optional<std::string> where = ParseBottlesPath(*placeholder, false))
                        if (std::optional<fs::path> path = LauncherPath(*where, in.home)) out.Add(*path);
                if (std::optional<std::string> config = ReadSettingsFile(bottle / "bottle.yml", kMaxYamlFileSize))
                    if (std::optional<std::string> where = ParseBottlesPath(*config, true))
                        if (std::optional<fs::path> path = LauncherPath(*where, in.home)) out.Add(*path);
                out.Add(bottle);
            }
        }
    }
}

} // namespace detect
