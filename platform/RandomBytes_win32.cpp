/*
 * Fills the buffer piece by piece from the system's preferred CNG generator and gives up at the
 * first piece that fails.
 */
#include "platform/RandomBytes.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <bcrypt.h>

namespace platform {

bool FillRandomBytes(void* buffer, std::size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // The call takes a 32-bit count: 600 MiB go as 256, 256 and 88.
        const ULONG chunk = size > 0x10000000u ? 0x10000000u : static_cast<ULONG>(size);
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        out += chunk;
        size -= chunk;
    }
    return true;
}

} // namespace platform
