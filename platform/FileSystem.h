#pragma once
// Small file-system queries the rules need, with the host's semantics.
#include <string>

namespace platform {

// True when anything (file, folder, link, even a dangling one) exists at `path`.
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// The process's current directory; empty when it cannot be read.
std::string CurrentDirectory();
// The user's home folder ($HOME, else the password database).
std::string HomeDirectory();
// Creates one folder level; false when it failed (for example a missing parent).
bool CreateOneDirectory(const std::string& path);

} // namespace platform
