#include "platform/DefaultOpener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {

struct DefaultOpening::Shared {
    std::atomic<OpenState> state{OpenState::Running};
    std::atomic<int> code{0};
};

namespace {

constexpr const char* kOpener = "xdg-open";

// xdg-open's documented exit statuses.
constexpr int kOpenerSyntaxError = 1;
constexpr int kTargetMissing = 2;
constexpr int kToolMissing = 3;
constexpr int kActionFailed = 4;

} // namespace

DefaultOpening::DefaultOpening(const std::string& target) : m_Shared(std::make_shared<Shared>()) {
    // No shell: the target is one argument, whatever it holds. The opener gets no input; its
    // messages go where the program's own would.
    std::vector<char*> argv = {const_cast<char*>(kOpener), const_cast<char*>(target.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, kOpener, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_Shared->code = spawned;
        m_Shared->state = OpenState::NoOpener;
        return;
    }
    // xdg-open may stay until the viewer it started is closed, so its end is awaited on a
    // thread of its own: the window never waits, and the child is reaped whenever it ends.
    std::thread([child, shared = m_Shared] {
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(child, &status, 0);
        } while (done < 0 && errno == EINTR);
        if (done != child) {   // reaped by someone else: nothing known, nothing to report
            shared->state = OpenState::Opened;
            return;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            shared->state = OpenState::Opened;
            return;
        }
        shared->code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        shared->state = OpenState::Failed;
    }).detach();
}

DefaultOpening::~DefaultOpening() = default;

OpenOutcome DefaultOpening::Poll() const {
    OpenOutcome outcome;
    outcome.state = m_Shared->state;
    outcome.code = m_Shared->code;   // written before the state, so it belongs to it
    return outcome;
}

std::string OpenFailureReason(const OpenOutcome& outcome) {
    if (outcome.state == OpenState::NoOpener) {
        if (outcome.code == ENOENT)
            return "the desktop's opener xdg-open was not found (it comes with the package xdg-utils)";
        return std::string("the desktop's opener xdg-open could not be started (") + std::strerror(outcome.code) + ")";
    }
    switch (outcome.code) {
    case kOpenerSyntaxError: return "xdg-open did not accept it (exit status 1)";
    case kTargetMissing: return "it does not exist (xdg-open exit status 2)";
    case kToolMissing: return "no program to open it was found (xdg-open exit status 3)";
    case kActionFailed: return "the program meant to open it failed (xdg-open exit status 4)";
    default: return "xdg-open failed (exit status " + std::to_string(outcome.code) + ")";
    }
}

} // namespace platform
