/*
 * Makes and recognises the names of unfinished files. The format string in the maker and the
 * constants used by the check spell out the same pattern and have to change together.
 */
#include "platform/TemporaryFiles.h"

#include <cstdio>
#include <random>

namespace platform {
namespace {

constexpr std::string_view kPrefix = ".brindlecast-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kDigits = 16;

} // namespace

std::string NewTemporaryFileName() {
    // One generator per thread, so concurrent callers need no lock.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, ".brindlecast-%016llx.tmp", static_cast<unsigned long long>(random()));
    return name;
}

bool IsTemporaryFileName(std::string_view name) {
    // The length comes first, 13 + 16 + 4 = 33, so the substr calls below stay in range.
    if (name.size() != kPrefix.size() + kDigits + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(kPrefix.size() + kDigits) != kSuffix)
        return false;
    for (const char c : name.substr(kPrefix.size(), kDigits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace platform
