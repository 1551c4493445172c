#pragma once
// Opening and removing files by their UTF-8 names (on Windows through the wide file API, so a
// name with "ü" works whatever the system's code page).
#include <cstdio>
#include <string>

namespace platform {

// std::fopen with the same modes ("rb", "wb", ...); null when the file cannot be opened.
std::FILE* OpenFile(const std::string& path, const char* mode);
// Removes one file; false when it failed (usually: it does not exist).
bool RemoveFile(const std::string& path);

} // namespace platform
