#pragma once
// Two folders trading places in one step, so a crash sees either both as they were or both
// swapped, never one of them missing.
#include <string>

namespace platform {

// Swaps what `a` and `b` name (both must exist, on one file system). False when the system or
// the file system cannot do it in one step; nothing has changed then.
bool ExchangePaths(const std::string& a, const std::string& b);

} // namespace platform
