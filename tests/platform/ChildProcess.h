#pragma once
// Running a piece of a test in a forked child, for conditions a test cannot set up in its own
// process without harm: fewer rights than root, or a cap on the size of written files.
// POSIX only: the tests that use it are compiled only there.
#ifndef _WIN32
#include <csignal>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

inline constexpr uid_t kNobodyId = 65534;

// Runs `body` in a child process; its exit code, or -1 when it did not exit normally.
inline int RunInChild(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        ::_exit(body());
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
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
