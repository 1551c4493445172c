#pragma once
// Reading one folder level, with names kept as the raw bytes the file system holds.
#include <string>
#include <vector>

namespace platform {

struct DirectoryEntry {
    std::string name;       // raw bytes, never "." or ".."
    bool isFolder = false;  // a folder, or a link that leads to one
    bool isLink = false;    // a symbolic link (dangling ones count as files)
};

// The entries of `folder` in the order the system gives them. False, with `entries` empty, when
// the folder cannot be opened (missing, not a folder, no permission). A folder that fails while
// being read yields what was read so far.
bool ListDirectory(const std::string& folder, std::vector<DirectoryEntry>& entries);

// `path` with every link and "." or ".." resolved; empty when it cannot be resolved.
std::string RealPath(const std::string& path);

} // namespace platform
