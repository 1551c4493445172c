#pragma once
// The name this computer goes by on the network, which shared configurations record as the
// machine that changed them last.
#include <string>

namespace platform {

// The host name (the computer name on Windows); empty when it cannot be read.
std::string MachineName();

} // namespace platform
