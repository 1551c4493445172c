#include "detect/wine/HeroicPrefixes.h"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace detect {
namespace {

// Heroic nests a game's settings one level down; anything far deeper is not Heroic's.
constexpr int kMaxJsonDepth = 64;

void CollectWinePrefixes(const nlohmann::ordered_json& node, int depth, std::vector<std::string>& out) {
    if (depth > kMaxJsonDepth) return;
    if (node.is_object()) {
        for (const auto& [key, value] : node.items()) {
            if (key == "winePrefix") {
                if (value.is_string() && !value.get_ref<const std::string&>().empty())
                    out.push_back(value.get<std::string>());
            } else {
                CollectWinePrefixes(value, depth + 1, out);
            }
        }
    } else if (node.is_array()) {
        for (const auto& value : node) CollectWinePrefixes(value, depth + 1, out);
    }
}

} // namespace

std::vector<std::string> ParseHeroicWinePrefixes(std::string_view json) {
    // No exceptions: a file that is not JSON is simply read as holding nothing. A byte order
    // mark in front is skipped by the parser. Nesting and size are checked first: the parser's
    // memory grows with both far beyond the text.
    if (json.size() > kMaxJsonFileSize || !NestingWithin(json, kMaxJsonDepth, true))
        return {};
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(json, nullptr, false);
    std::vector<std::string> prefixes;
    if (!document.is_discarded()) CollectWinePrefixes(document, 0, prefixes);
    return prefixes;
}

void AddHeroicPrefixes(const PrefixSearchInputs& in, PrefixCollector& out) {
    const fs::path home = in.home;
    for (const fs::path& folder : {fs::path(in.configHome) / "heroic/GamesConfig",
                                   home / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig"}) {
        for (const fs::path& file : FilesWithExtension(folder, ".json"))
            if (std::optional<std::string> json = ReadSettingsFile(file, kMaxJsonFileSize))
                for (const std::string& prefix : ParseHeroicWinePrefixes(*json))
                    if (std::optional<fs::path> path = LauncherPath(prefix, in.home)) out.AddWithProtonFolder(*path);
    }
    for (const fs::path& prefix : SortedEntries(home / "Games/Heroic/Prefixes")) {
        out.AddWithProtonFolder(prefix);
        // Newer Heroic keeps one folder per runner: Prefixes/default/<game>.
        for (const fs::path& inner : SortedEntries(prefix)) out.AddWithProtonFolder(inner);
    }
}

} // namespace detect
