#pragma once
// Reading files that come from outside (registry files, launcher settings, a program's settings
// file) without ever waiting on them: a named pipe, a device or a socket in their place counts
// as absent, and nothing is opened in a way that could block.
#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// True when `path` is a regular file (links followed) that opens for reading.
bool IsReadableRegularFile(const std::string& path);

// The bytes of the regular file at `path`; nothing when it is missing, not a regular file, cannot
// be read or holds more than `maxSize` bytes.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxSize);

} // namespace platform
