#pragma once
// What a tree holds, as one comparable value: the state a restore, an undo or a BACKUP must
// keep or bring back.
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"

namespace testing_support {

// Kind, bytes, link target, permission bits and (with `times`) modification times of everything
// below `root` (the top folder's own time aside), or of `root` itself when it is no folder.
using TreeState = std::map<std::string, std::string>;
inline TreeState StateOf(const std::filesystem::path& root, bool times = true) {
    TreeState state;
    auto describe = [&](const std::filesystem::path& path) {
        const auto status = std::filesystem::symlink_status(path);
        std::ostringstream line;
        line << static_cast<int>(status.type()) << ' ' << std::oct << static_cast<unsigned>(status.permissions());
        if (std::filesystem::is_symlink(status)) {
            line << " -> " << std::filesystem::read_symlink(path).string();
        } else {
            if (times)
                line << ' ' << std::filesystem::last_write_time(path).time_since_epoch().count();
            if (std::filesystem::is_regular_file(status))
                line << ' ' << ReadFile(path);
        }
        return line.str();
    };
    if (!std::filesystem::exists(std::filesystem::symlink_status(root)))
        return state;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(root))) {
        state["."] = describe(root);
        return state;
    }
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it)
        state[std::filesystem::relative(it->path(), root).generic_string()] = describe(it->path());
    return state;
}

// The folder a finished BACKUP leaves: what the save folder held, with the live settings copied
// over it.
inline TreeState Merged(TreeState saved, const TreeState& live) {
    for (const auto& [name, line] : live)
        saved[name] = line;
    return saved;
}

} // namespace testing_support
