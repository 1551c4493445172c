/*
 * Swaps two paths with renameat2 where the headers define RENAME_EXCHANGE, and otherwise returns
 * false with nothing touched.
 */
#include "platform/PathExchange.h"

#include <fcntl.h>
#include <stdio.h>

namespace platform {

bool ExchangePaths(const std::string& a, const std::string& b) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
    (void)a;
    (void)b;
    return false;
#endif
}

} // namespace platform
