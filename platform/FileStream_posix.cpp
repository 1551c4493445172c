/*
 * Hands both calls to the C library with the name's bytes unchanged.
 */
#include "platform/FileStream.h"

namespace platform {

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool RemoveFile(const std::string& path) {
    return std::remove(path.c_str()) == 0;
}

} // namespace platform
