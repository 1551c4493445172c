#pragma once
// Which file or folder a path really names: its identity on the disk (device and inode, or
// volume serial and file index), so links, bind mounts, "..", "/proc/self/cwd" and the like are
// seen for what they are. Used before anything is removed or moved.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what `path` names, links followed; nullopt when it cannot be reached (missing,
// a broken link, a folder on the way without access).
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The identity of what `path` names (links followed) and of every real folder above it, the
// innermost first and the root last, found by walking up through the real parents (never by
// cutting the text). Empty when `path` cannot be reached.
std::vector<FileIdentity> IdentityAndParents(const std::string& path);

} // namespace platform
