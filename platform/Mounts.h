#pragma once
// The volumes a user browses as "drives".
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "/" first, then the mount point of each mounted volume a user would look for: removable media
// (/media, /run/media) and other real file systems, leaving out pseudo and memory file systems and
// mounts inside the system's own folders. Each mount point once, in mount order.
std::vector<std::string> VolumeRoots();

// The same choice made from the text of a Linux mountinfo table (/proc/self/mountinfo).
std::vector<std::string> VolumeRootsFromMountInfo(std::string_view mountinfo);

} // namespace platform
