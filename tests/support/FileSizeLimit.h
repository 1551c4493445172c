#pragma once
// Runs a check in a child process that may write no file larger than a limit, as on a disk that
// fills up part-way: the tests run with rights that no permission stops, and a pipe or socket in
// a tree no longer stops a copy. POSIX only.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace testing_support {

// True when `check` (run in the child, where files stop growing at `limit` bytes) returned true.
template <typename Check>
bool HoldsWithFileSizeLimit(Check check, rlim_t limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace testing_support
