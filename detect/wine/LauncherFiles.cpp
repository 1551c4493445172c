/*
 * Launcher readers pass their findings through these helpers: list a folder, read each file within
 * a size limit, turn the path named inside into a usable one and hand it to PrefixCollector. The
 * collector tests a folder before noting it as seen, so one that is no prefix leaves no trace.
 */
#include "detect/wine/LauncherFiles.h"

#include <algorithm>
#include <system_error>

#include "detect/wine/WinePrefix.h"
#include "platform/RegularFile.h"

namespace fs = std::filesystem;

namespace detect {

std::optional<std::string> ReadSettingsFile(const fs::path& file, std::size_t maxSize) {
    return platform::ReadRegularFile(file.string(), maxSize);
}

bool NestingWithin(std::string_view text, int maxDepth, bool jsonStrings) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string early.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"' && jsonStrings) {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // At depth 0 a closing bracket is ignored, so leading ones buy no extra depth: with
            // maxDepth 2, "]]][[[" still fails at its third "[".
            --depth;
        }
    }
    return true;
}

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

std::optional<fs::path> LauncherPath(const std::string& path, const std::string& home) {
    if (path == "~") return fs::path(home);
    // Both characters go, because joining a path that starts with '/' would replace home;
    // "~/Games/a" gives home/Games/a, while "~other/a" falls through to nothing.
    if (path.starts_with("~/")) return fs::path(home) / path.substr(2);
    if (path.empty() || path.front() != '/') return std::nullopt;
    return fs::path(path);
}

void PrefixCollector::Add(const fs::path& folder) {
    if (folder.empty() || !IsWinePrefix(folder.string())) return;
    std::error_code ec;
    fs::path identity = fs::weakly_canonical(folder, ec);
    if (ec) identity = folder.lexically_normal();
    // The resolved path only decides whether the folder is new; the list keeps the spelling it was
    // found by.
    if (m_Seen.insert(identity.string()).second) m_Prefixes.push_back(folder.lexically_normal().string());
}

void PrefixCollector::AddWithProtonFolder(const fs::path& folder) {
    if (IsWinePrefix((folder / "pfx").string())) Add(folder / "pfx");
    else Add(folder);
}

} // namespace detect
