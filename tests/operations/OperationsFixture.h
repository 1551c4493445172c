#pragma once
// What the safety-copy and BACKUP tests share: a tree's state, records, and running an operation in
// a child process that is killed at a random moment.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "operations/CarryOut.h"
#include "store/ProgramElement.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeState.h"

namespace operations_testing {

namespace fs = std::filesystem;

using testing_support::StateOf;
using testing_support::TreeState;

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

using testing_support::RunAndKill;

// How long `work` takes here, to spread the kills over it.
inline std::chrono::microseconds Duration(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

} // namespace operations_testing
