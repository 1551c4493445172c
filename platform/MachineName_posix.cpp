/*
 * Reads the host name, keeping back one byte so the zeroed buffer stays terminated.
 */
#include "platform/MachineName.h"

#include <unistd.h>

namespace platform {

std::string MachineName() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return std::string();
    return std::string(buffer);
}

} // namespace platform
