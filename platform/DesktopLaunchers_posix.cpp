#include "platform/DesktopLaunchers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"

extern char** environ;

namespace platform {
namespace {

// Runs a program found on PATH, without a shell, with no input and its output discarded.
// Gives up (and kills it) after `timeout`: a desktop service that does not answer must not
// hang the window. The exit status, or -1 when it did not start or did not finish in time.
int RunQuietly(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

ShortcutStyle HostShortcutStyle() {
    return ShortcutStyle::FreedesktopLauncher;
}

std::string ApplicationsDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only an absolute setting counts, as the base-directory rules say.
    if (data && data[0] == '/')
        return std::string(data) + "/applications";
    return HomeDirectory() + "/.local/share/applications";
}

std::string InstalledLauncher() {
    const char* launcher = std::getenv("BRINDLECAST_LAUNCHER");
    if (!launcher || launcher[0] != '/')
        return std::string();
    struct stat info {};
    if (::stat(launcher, &info) != 0 || !S_ISREG(info.st_mode) || ::access(launcher, X_OK) != 0)
        return std::string();
    return launcher;
}

void MarkLauncherTrusted(const std::string& path) {
    // GNOME's desktop starts a launcher only once it carries this mark; elsewhere the attribute
    // is unknown or gio is missing, and that is fine.
    RunQuietly({"gio", "set", path, "metadata::trusted", "true"}, std::chrono::seconds(5));
}

} // namespace platform
