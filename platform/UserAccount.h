#pragma once
// The account the program runs under.
#include <string>

namespace platform {

// The user's login name ($USER on Linux, else the password database); empty when unknown.
std::string LoginName();

} // namespace platform
