#include "platform/PathExchange.h"

namespace platform {

// Windows has no call that swaps two folders in one step; callers fall back to two renames.
bool ExchangePaths(const std::string&, const std::string&) {
    return false;
}

} // namespace platform
