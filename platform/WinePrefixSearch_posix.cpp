#include "platform/WinePrefixSearch.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include "platform/RegularFile.h"
#include "platform/SteamLibraryFolders.h"
#include "platform/Utf8.h"
#include "platform/WinePrefix.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Launcher settings files are small; anything larger is not one.
constexpr std::size_t kMaxSettingsFileSize = 16u << 20;
// Heroic nests a game's settings one level down; anything far deeper is not Heroic's.
constexpr int kMaxJsonDepth = 64;

std::optional<std::string> ReadSettingsFile(const fs::path& file) {
    return ReadRegularFile(file.string(), kMaxSettingsFileSize);
}

// yaml-cpp 0.7 mends neither of two things by itself, so they are mended around it:
//  - the escapes \N (U+0085) and \_ (U+00A0) come out as the single bytes 0x85 and 0xA0, not
//    as UTF-8. A lone such byte in its output can only be one of them (the text it read was
//    UTF-8), so it is written as the character it stands for;
//  - a quoted value left open is accepted, running to the end of the text, when a line break
//    ends the text; without trailing line breaks it is refused as it should be. Trailing blanks
//    and line breaks carry no meaning in what the launchers write, so they are cut first.
std::string MendYamlText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 4);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        if (DecodeUtf8(text, i)) {
            out.append(text, start, i - start);
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[i++]);
        if (byte == 0x85 || byte == 0xA0) AppendUtf8(out, byte);
        else out += static_cast<char>(byte);
    }
    return out;
}

YAML::Node LoadYaml(std::string_view yaml) {
    while (!yaml.empty() && (yaml.back() == '\n' || yaml.back() == '\r' || yaml.back() == ' ' || yaml.back() == '\t'))
        yaml.remove_suffix(1);
    return YAML::Load(std::string(yaml));
}

// The text at `keys` (a path through nested mappings) of a YAML document; nothing when the
// document does not parse, a key is missing, or the value is not a non-empty text (null, a
// list or a mapping).
std::optional<std::string> YamlText(std::string_view yaml, std::initializer_list<const char*> keys) {
    try {
        YAML::Node node = LoadYaml(yaml);
        for (const char* key : keys) {
            if (!node.IsMap()) return std::nullopt;
            const YAML::Node& map = node;       // a const lookup never adds the key
            YAML::Node child = map[key];
            if (!child.IsDefined()) return std::nullopt;
            node.reset(child);
        }
        if (!node.IsScalar() || node.Scalar().empty()) return std::nullopt;
        return MendYamlText(node.Scalar());
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

bool YamlTrue(std::string_view yaml, const char* key) {
    try {
        const YAML::Node node = LoadYaml(yaml);
        if (!node.IsMap()) return false;
        const YAML::Node value = node[key];
        return value.IsScalar() && value.as<bool>(false);
    } catch (const YAML::Exception&) {
        return false;
    }
}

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

// The search itself: candidates are collected in order and kept when they are prefixes.
class PrefixCollector {
public:
    void Add(const fs::path& folder) {
        if (folder.empty() || !IsWinePrefix(folder.string())) return;
        std::error_code ec;
        fs::path identity = fs::weakly_canonical(folder, ec);
        if (ec) identity = folder.lexically_normal();
        if (m_Seen.insert(identity.string()).second) m_Prefixes.push_back(folder.lexically_normal().string());
    }
    // A launcher's prefix, or the Proton prefix kept in its pfx folder.
    void AddWithProtonFolder(const fs::path& folder) {
        if (IsWinePrefix((folder / "pfx").string())) Add(folder / "pfx");
        else Add(folder);
    }
    std::vector<std::string> Take() { return std::move(m_Prefixes); }

private:
    std::set<std::string> m_Seen;
    std::vector<std::string> m_Prefixes;
};

std::vector<fs::path> SortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<fs::path> FilesWithExtension(const fs::path& folder, std::string_view extension) {
    std::vector<fs::path> files;
    for (const fs::path& entry : SortedEntries(folder))
        if (entry.extension() == extension) files.push_back(entry);
    return files;
}

// A folder named in a launcher's settings: `~` stands for the home folder (the launchers expand
// it); a relative path has no meaning outside the launcher and is left out.
std::optional<fs::path> LauncherPath(const std::string& path, const std::string& home) {
    if (path == "~") return fs::path(home);
    if (path.starts_with("~/")) return fs::path(home) / path.substr(2);
    if (path.empty() || path.front() != '/') return std::nullopt;
    return fs::path(path);
}

bool IsAllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void AddSteamPrefixes(const PrefixSearchInputs& in, PrefixCollector& out) {
    const fs::path home = in.home;
    const std::vector<fs::path> roots = {
        home / ".steam/steam",
        home / ".steam/root",
        home / ".steam/debian-installation",                              // Debian's steam-installer
        home / ".local/share/Steam",
        fs::path(in.dataHome) / "Steam",
        home / ".var/app/com.valvesoftware.Steam/.local/share/Steam",     // Flatpak
        home / ".var/app/com.valvesoftware.Steam/.steam/steam",
        home / "snap/steam/common/.local/share/Steam",                    // Snap
        home / "snap/steam/common/.steam/steam",
    };
    std::vector<fs::path> libraries;
    std::set<std::string> seen;
    auto addLibrary = [&](const fs::path& library) {
        std::error_code ec;
        if (!fs::is_directory(library, ec)) return;
        fs::path identity = fs::weakly_canonical(library, ec);
        if (ec) identity = library.lexically_normal();
        if (seen.insert(identity.string()).second) libraries.push_back(library);
    };
    for (const fs::path& root : roots) {
        addLibrary(root);
        for (const char* listing : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
            if (std::optional<std::string> vdf = ReadSettingsFile(root / listing))
                for (const std::string& library : ParseSteamLibraryFolders(*vdf))
                    if (!library.empty() && library.front() == '/') addLibrary(library);
        }
    }
    for (const fs::path& library : libraries) {
        std::vector<fs::path> games = SortedEntries(library / "steamapps/compatdata");
        // Numeric app ids in numeric order; anything else after them.
        std::stable_sort(games.begin(), games.end(), [](const fs::path& a, const fs::path& b) {
            const std::string x = a.filename().string(), y = b.filename().string();
            const bool dx = IsAllDigits(x), dy = IsAllDigits(y);
            if (dx != dy) return dx;
            if (dx && x.size() != y.size()) return x.size() < y.size();
            return x < y;
        });
        for (const fs::path& game : games) out.Add(game / "pfx");
    }
}

void AddLutrisPrefixes(const PrefixSearchInputs& in, PrefixCollector& out) {
    const fs::path home = in.home;
    // Lutris keeps its game files in its config folder, or, since it left ~/.config, in its data
    // folder; the Flatpak has both under its own folder.
    for (const fs::path& folder : {fs::path(in.configHome) / "lutris/games", fs::path(in.dataHome) / "lutris/games",
                                   home / ".var/app/net.lutris.Lutris/config/lutris/games",
                                   home / ".var/app/net.lutris.Lutris/data/lutris/games"}) {
        for (const fs::path& file : FilesWithExtension(folder, ".yml"))
            if (std::optional<std::string> yaml = ReadSettingsFile(file))
                if (std::optional<std::string> prefix = ParseLutrisPrefix(*yaml))
                    if (std::optional<fs::path> path = LauncherPath(*prefix, in.home)) out.Add(*path);
    }
    // Games installed in Lutris' default folder keep their prefix there.
    for (const fs::path& game : SortedEntries(home / "Games")) out.Add(game);
}

void AddHeroicPrefixes(const PrefixSearchInputs& in, PrefixCollector& out) {
    const fs::path home = in.home;
    for (const fs::path& folder : {fs::path(in.configHome) / "heroic/GamesConfig",
                                   home / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig"}) {
        for (const fs::path& file : FilesWithExtension(folder, ".json"))
            if (std::optional<std::string> json = ReadSettingsFile(file))
                for (const std::string& prefix : ParseHeroicWinePrefixes(*json))
                    if (std::optional<fs::path> path = LauncherPath(prefix, in.home)) out.AddWithProtonFolder(*path);
    }
    for (const fs::path& prefix : SortedEntries(home / "Games/Heroic/Prefixes")) {
        out.AddWithProtonFolder(prefix);
        // Newer Heroic keeps one folder per runner: Prefixes/default/<game>.
        for (const fs::path& inner : SortedEntries(prefix)) out.AddWithProtonFolder(inner);
    }
}

void AddBottlesPrefixes(const PrefixSearchInputs& in, PrefixCollector& out) {
    for (const fs::path& base : {fs::path(in.dataHome) / "bottles",
                                 fs::path(in.home) / ".var/app/com.usebottles.bottles/data/bottles"}) {
        // Bottles may be told to keep its bottles in another folder (data.yml); those kept in
        // the default folder before stay real prefixes.
        std::vector<fs::path> folders;
        if (std::optional<std::string> data = ReadSettingsFile(base / "data.yml"))
            if (std::optional<std::string> custom = YamlText(*data, {"custom_bottles_path"}))
                if (std::optional<fs::path> path = LauncherPath(*custom, in.home)) folders.push_back(*path);
        folders.push_back(base / "bottles");
        for (const fs::path& folder : folders) {
            for (const fs::path& bottle : SortedEntries(folder)) {
                // A bottle made in a folder of the user's choice leaves a placeholder here that
                // names it; a bottle's own bottle.yml names its folder when that is not here.
                if (std::optional<std::string> placeholder = ReadSettingsFile(bottle / "placeholder.yml"))
                    if (std::optional<std::string> where = ParseBottlesPath(*placeholder, false))
                        if (std::optional<fs::path> path = LauncherPath(*where, in.home)) out.Add(*path);
                if (std::optional<std::string> config = ReadSettingsFile(bottle / "bottle.yml"))
                    if (std::optional<std::string> where = ParseBottlesPath(*config, true))
                        if (std::optional<fs::path> path = LauncherPath(*where, in.home)) out.Add(*path);
                out.Add(bottle);
            }
        }
    }
}

} // namespace

std::optional<std::string> ParseLutrisPrefix(std::string_view yaml) {
    return YamlText(yaml, {"game", "prefix"});
}

std::optional<std::string> ParseBottlesPath(std::string_view yaml, bool onlyCustom) {
    if (onlyCustom && !YamlTrue(yaml, "Custom_Path")) return std::nullopt;
    return YamlText(yaml, {"Path"});
}

std::vector<std::string> ParseHeroicWinePrefixes(std::string_view json) {
    // No exceptions: a file that is not JSON is simply read as holding nothing. A byte order
    // mark in front is skipped by the parser.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(json, nullptr, false);
    std::vector<std::string> prefixes;
    if (!document.is_discarded()) CollectWinePrefixes(document, 0, prefixes);
    return prefixes;
}

std::vector<std::string> FindWinePrefixes(const PrefixSearchInputs& inputs) {
    PrefixCollector collector;
    // Wine itself refuses a relative WINEPREFIX.
    if (!inputs.winePrefix.empty() && inputs.winePrefix.front() == '/') collector.Add(inputs.winePrefix);
    if (!inputs.home.empty()) {
        collector.Add(fs::path(inputs.home) / ".wine");
        AddSteamPrefixes(inputs, collector);
        AddLutrisPrefixes(inputs, collector);
        AddHeroicPrefixes(inputs, collector);
        AddBottlesPrefixes(inputs, collector);
    }
    return collector.Take();
}

} // namespace platform
