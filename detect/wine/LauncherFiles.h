#pragma once
// What the launchers' readers share: reading a settings file, the folders a launcher names, the
// entries of a folder in a stable order, and the collector that keeps each prefix once.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace detect {

// The largest launcher files read. The parsers take far more memory than the text (a YAML
// sequence costs about 240 bytes a character, a JSON one about 25), so these keep any file
// below about 100 MB; the launchers' own files are a few kilobytes.
inline constexpr std::size_t kMaxSettingsFileSize = 16u << 20;   // our own parsers (Steam's VDF)
inline constexpr std::size_t kMaxYamlFileSize = 256u << 10;      // Lutris, Bottles
inline constexpr std::size_t kMaxJsonFileSize = 2u << 20;        // Heroic
// Deeper nesting of [ ] and { } than any launcher writes; the parsers recurse per level.
inline constexpr int kMaxLauncherNesting = 64;

// A settings file's bytes; nothing when it is missing, not a regular file, or larger than
// `maxSize`.
std::optional<std::string> ReadSettingsFile(const std::filesystem::path& file, std::size_t maxSize = kMaxSettingsFileSize);

// True when no [ or { in `text` is nested more than `maxDepth` deep (closed or not). With
// `jsonStrings`, brackets inside JSON strings do not count; YAML's quoting rules are too loose to
// follow here, so in YAML every bracket counts, which refuses nothing a launcher writes.
bool NestingWithin(std::string_view text, int maxDepth, bool jsonStrings);

// The entries of `folder`, sorted; none when it cannot be listed.
std::vector<std::filesystem::path> SortedEntries(const std::filesystem::path& folder);
// The files of `folder` whose name ends in `extension` (".yml"), sorted.
std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& folder, std::string_view extension);

// A folder named in a launcher's settings: `~` stands for the home folder (the launchers expand
// it); a relative path has no meaning outside the launcher and is left out.
std::optional<std::filesystem::path> LauncherPath(const std::string& path, const std::string& home);

// The search itself: candidates are collected in order and kept when they are prefixes.
class PrefixCollector {
public:
    // Keeps `folder` when it is a Wine prefix not kept before (the same folder reached through
    // a link counts once, at its first place).
    void Add(const std::filesystem::path& folder);
    // A launcher's prefix, or the Proton prefix kept in its pfx folder.
    void AddWithProtonFolder(const std::filesystem::path& folder);
    std::vector<std::string> Take() { return std::move(m_Prefixes); }

private:
    std::set<std::string> m_Seen;
    std::vector<std::string> m_Prefixes;
};

} // namespace detect
