#pragma once
// Random bytes from the operating system's own source, for identities that must differ between
// machines (two machines with one name, or cloned from one disk image).
#include <cstddef>

namespace platform {

// Fills `size` bytes at `buffer`; false when the system's source could not give them.
bool FillRandomBytes(void* buffer, std::size_t size);

} // namespace platform
