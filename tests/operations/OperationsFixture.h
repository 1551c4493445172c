#pragma once
// What the safety-copy and BACKUP tests share: a tree's state, records, and running an operation in
// a child process that is killed at a random moment.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "operations/CarryOut.h"
#include "store/ProgramElement.h"
#include "tests/support/TempDir.h"

namespace operations_testing {

namespace fs = std::filesystem;

// Kind, bytes, link target, permission bits and (with `times`) modification times of everything
// below `root` (the top folder's own time aside), or of `root` itself when it is no folder.
using TreeState = std::map<std::string, std::string>;
inline TreeState StateOf(const fs::path& root, bool times = true) {
    TreeState state;
    auto describe = [&](const fs::path& path) {
        const auto status = fs::symlink_status(path);
        std::ostringstream line;
        line << static_cast<int>(status.type()) << ' ' << std::oct << static_cast<unsigned>(status.permissions());
        if (fs::is_symlink(status)) {
            line << " -> " << fs::read_symlink(path).string();
        } else {
            if (times)
                line << ' ' << fs::last_write_time(path).time_since_epoch().count();
            if (fs::is_regular_file(status))
                line << ' ' << testing_support::ReadFile(path);
        }
        return line.str();
    };
    if (!fs::exists(fs::symlink_status(root)))
        return state;
    if (!fs::is_directory(fs::symlink_status(root))) {
        state["."] = describe(root);
        return state;
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        state[fs::relative(it->path(), root).generic_string()] = describe(it->path());
    return state;
}

inline CProgramElement Record(const std::string& name, const fs::path& live, const fs::path& save,
                              const std::string& file = {}) {
    CProgramElement record;
    record.SetOptionName(name);
    record.SetIsDirectory(file.empty() ? 1 : 0);
    if (!file.empty())
        record.SetSingleFileName(file);
    record.SetRestorePath(live.string());
    record.SetSavePath(save.string());
    return record;
}

// A tree of `files` files of a few kilobytes in ten folders, each holding `tag`.
inline void WriteTree(const fs::path& root, int files, const std::string& tag) {
    for (int i = 0; i < files; ++i) {
        testing_support::WriteFile(root / ("part" + std::to_string(i % 10)) / ("file" + std::to_string(i) + ".cfg"),
                                   tag + std::string(4096, static_cast<char>('a' + i % 26)));
    }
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

// How long `work` takes here, to spread the kills over it.
inline std::chrono::microseconds Duration(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

} // namespace operations_testing
