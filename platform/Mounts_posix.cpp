/*
 * Reads this process's whole mount table for VolumeRootsFromMountInfo; if it cannot be opened,
 * only "/" results.
 */
#include "platform/Mounts.h"

#include <fstream>
#include <sstream>

namespace platform {

std::vector<std::string> VolumeRoots() {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return VolumeRootsFromMountInfo(text.str());
}

} // namespace platform
