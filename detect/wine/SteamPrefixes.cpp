/*
 * Builds the full list of Steam libraries first, then offers the pfx folder of every game in them
 * to the collector. Libraries come from the known install folders and from the listings found
 * there; a listed library's own listing is not followed. Several roots are often links to one
 * install, so each library is kept by its resolved path.
 */
#include "detect/wine/SteamPrefixes.h"

#include <algorithm>

#include "detect/wine/SteamLibraryFolders.h"

namespace fs = std::filesystem;

namespace detect {
namespace {

bool IsAllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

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
        // Roots that are not installed, and listed libraries whose drive is not mounted, drop out
        // here.
        if (!fs::is_directory(library, ec)) return;
        fs::path identity = fs::weakly_canonical(library, ec);
        if (ec) identity = library.lexically_normal();
        if (seen.insert(identity.string()).second) libraries.push_back(library);
    };
    for (const fs::path& root : roots) {
        addLibrary(root);
        for (const char* listing : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
            // Both listings may name the same libraries, or the root itself; addLibrary keeps the
            // first mention.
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
            // Exactly one name is numeric here, and it goes first.
            if (dx != dy) return dx;
            // Comparing lengths first gives numeric order without converting, so no id can
            // overflow: "620" comes before "1091500", though as text it would come after.
            if (dx && x.size() != y.size()) return x.size() < y.size();
            return x < y;
        });
        // Games without a prefix in pfx need no test here, as Add drops them.
        for (const fs::path& game : games) out.Add(game / "pfx");
    }
}

} // namespace detect
