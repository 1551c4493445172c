#pragma once
// Runs a check in a child process that may write no file larger than a limit, as on a disk that
// fills up part-way: the tests run with rights that no permission stops, and a pipe or socket in
// a tree no longer stops a copy. POSIX only.
#include "tests/support/ChildProcess.h"

namespace testing_support {

// True when `check` (run in the child, where files stop growing at `limit` bytes) returned true.
template <typename Check>
bool HoldsWithFileSizeLimit(Check check, rlim_t limit) {
    return RunInChild([&] {
        const struct rlimit small{limit, limit};
        std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        return check() ? 0 : 1;
    }) == 0;
}

} // namespace testing_support
