#include "platform/FileClone.h"

namespace platform {

// Block cloning on Windows needs ReFS and a volume-level call; the caller's copy serves.
bool CloneFile(const std::string&, const std::string&) {
    return false;
}

} // namespace platform
