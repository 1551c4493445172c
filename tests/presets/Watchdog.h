#pragma once
// Runs a piece of a test in a child process that is killed when it takes too long, so that a
// regression that waits forever (a read blocked on a named pipe) fails the test instead of
// stalling the suite. The child reports through its exit code; it may explain on stderr.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace presets_testing {

struct ChildOutcome {
    bool finished = false;   // false: killed by the watchdog, or the child could not start
    bool exited = false;     // ended through exit, not by a signal (a crash, an abort)
    int code = -1;
};

inline ChildOutcome RunWithWatchdog(const std::function<int()>& body, std::chrono::seconds limit) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        // Whatever happens, the child never returns into the test runner.
        int code = 125;
        try {
            code = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "exception: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "exception\n");
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            ChildOutcome outcome;
            outcome.finished = true;
            outcome.exited = WIFEXITED(status);
            outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
            return outcome;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// In a child: allocations beyond `extraBytes` more than the process has now fail, so reading
// something huge shows as a failure. Sanitizer builds reserve address space of their own and
// are left as they are.
inline void LimitFurtherMemory(std::size_t extraBytes) {
#if !defined(__SANITIZE_ADDRESS__)
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) != 0) continue;
        const rlim_t now = std::stoull(line.substr(7)) * 1024;   // kB
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = now + extraBytes;
        ::setrlimit(RLIMIT_AS, &limit);
    }
#else
    (void)extraBytes;
#endif
}

} // namespace presets_testing
