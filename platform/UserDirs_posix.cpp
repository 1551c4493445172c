#include "platform/UserDirs.h"

#include "platform/FileSystem.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace platform {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}


std::string UserDirsFile(const std::string& home) {
    std::string config = Environment("XDG_CONFIG_HOME");
    // Only an absolute setting counts; a relative one is ignored as the freedesktop rules say.
    if (config.empty() || config.front() != '/')
        config = home + "/.config";
    return config + "/user-dirs.dirs";
}

// The value of `key` in user-dirs.dirs: lines of the form KEY="$HOME/rest" or KEY="/absolute",
// with backslash escapes inside the quotes. Empty when missing or malformed.
std::string ReadUserDir(const std::string& key, const std::string& home) {
    std::ifstream in(UserDirsFile(home), std::ios::binary);
    std::string line, found;
    while (std::getline(in, line)) {
        std::string_view rest(line);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        if (rest.empty() || rest.front() == '#' || !rest.starts_with(key))
            continue;
        rest.remove_prefix(key.size());
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        if (rest.empty() || rest.front() != '=')
            continue;
        rest.remove_prefix(1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        if (rest.empty() || rest.front() != '"')
            continue;
        rest.remove_prefix(1);

        std::string value;
        bool closed = false;
        for (size_t i = 0; i < rest.size(); ++i) {
            char c = rest[i];
            if (c == '\\' && i + 1 < rest.size()) {
                value += rest[++i];
            } else if (c == '"') {
                closed = true;
                break;
            } else {
                value += c;
            }
        }
        if (!closed)
            continue;

        std::string path;
        if (value == "$HOME" || value.starts_with("$HOME/"))
            path = home + value.substr(5);
        else if (!value.empty() && value.front() == '/')
            path = value;
        else
            continue;
        // Trailing separators do not name another folder; "/" itself stays.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        found = path;  // the last assignment wins, as when the file is sourced by a shell
    }
    return found;
}

// The folder the settings name for `key`; without a setting, `defaultLeaf` in the home folder
// (the home folder itself when the leaf is empty).
std::string UserDir(const char* key, const char* defaultLeaf) {
    std::string home = HomeDirectory();
    // "$HOME/Desktop" with a home of "/home/ann/" must not give "/home/ann//Desktop".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    std::string dir = ReadUserDir(key, home);
    if (!dir.empty())
        return dir;
    // As xdg-user-dir has it: a setting the file lacks may come from the environment.
    dir = Environment(key);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!dir.empty() && dir.front() == '/')
        return dir;
    return *defaultLeaf ? home + "/" + defaultLeaf : home;
}

} // namespace

std::string DesktopDirectory() {
    return UserDir("XDG_DESKTOP_DIR", "Desktop");
}

std::string DocumentsDirectory() {
    return UserDir("XDG_DOCUMENTS_DIR", "");
}

} // namespace platform
