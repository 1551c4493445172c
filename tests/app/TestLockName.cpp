// Linked with the program's own main() into the copy of the program that the second-copy test
// starts. Its single-copy lock takes the name given in BRINDLECAST_TEST_LOCK, so the test's two
// copies meet each other, never a copy of the program running on the machine.
#include <cstdio>
#include <cstdlib>

#include "app/BrindlecastApp.h"

namespace {

const bool kLockNameSet = [] {
    const char* name = std::getenv("BRINDLECAST_TEST_LOCK");
    if (!name || !*name) {
        std::fputs("BRINDLECAST_TEST_LOCK is not set: this test program never takes the real lock\n", stderr);
        std::_Exit(2);
    }
    SetInstanceLockNameForTesting(name);
    return true;
}();

} // namespace
