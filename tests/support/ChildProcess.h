#pragma once
// Running a piece of a test in a forked child, for conditions a test cannot set up in its own
// process without harm (fewer rights than root, a cap on the size of written files or on memory),
// for a regression that would wait forever (a read blocked on a named pipe: the watchdog kills
// the child and the test fails instead of stalling the suite), and for a kill at a chosen moment.
// The child reports through its exit code; it may explain on stderr.
// POSIX only: the tests that use it are compiled only there.
#ifndef _WIN32
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

inline constexpr uid_t kNobodyId = 65534;

struct ChildOutcome {
    bool finished = false;   // false: killed by the watchdog, or the child could not start
    bool exited = false;     // ended through exit, not by a signal (a crash, an abort)
    int code = -1;
};

// Runs `body` in a child process and waits for it; with a `limit`, a child still running after
// it is killed. Whatever happens, the child never returns into the test runner.
inline ChildOutcome RunChild(const std::function<int()>& body,
                             std::optional<std::chrono::seconds> limit = std::nullopt) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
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
    const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::seconds(0));
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, limit ? WNOHANG : 0);
        if (ended == child) {
            ChildOutcome outcome;
            outcome.finished = true;
            outcome.exited = WIFEXITED(status);
            outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
            return outcome;
        }
        if (ended < 0 && errno != EINTR)
            return {};
        if (limit && std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return {};
        }
        if (limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The child's exit code, or -1 when it did not exit normally.
inline int RunInChild(const std::function<int()>& body) {
    const ChildOutcome outcome = RunChild(body);
    return outcome.exited ? outcome.code : -1;
}

// The child is killed when it takes longer than `limit`.
inline ChildOutcome RunWithWatchdog(const std::function<int()>& body, std::chrono::seconds limit) {
    return RunChild(body, limit);
}

// Runs `work` in a child process and kills it with SIGKILL after `delay`; true when it was killed
// (false: it had ended by then).
inline bool RunAndKill(const std::function<void()>& work, std::chrono::microseconds delay) {
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

inline bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// In a child: root gives up its rights for those of the unprivileged account; others keep theirs.
inline bool DropRootRights() {
    if (!RunningAsRoot())
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyId) == 0 && ::setuid(kNobodyId) == 0;
}

// In a child: writes beyond `bytes` fail (EFBIG) instead of ending the process.
inline bool LimitWrittenFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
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

// Sets up `file` inside `folder` (inside `top`) so that a saver that DropRootRights() may write
// the file but not create anything in its folder. Root writes anywhere, so for root the file is
// handed to the unprivileged account and only the folder stays out of its reach.
inline bool MakeFolderUnwritableForSaver(const std::filesystem::path& top, const std::filesystem::path& folder,
                                         const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(top, readable);
    if (!RunningAsRoot()) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        return true;
    }
    fs::permissions(folder, readable);
    return ::chown(file.c_str(), kNobodyId, kNobodyId) == 0;
}

} // namespace testing_support
#endif // _WIN32
