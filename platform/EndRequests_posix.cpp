#include "platform/EndRequests.h"

#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr char kRequestByte = 'R';
constexpr char kStopByte = 'S';

// The write end of the pipe the handler wakes the watching thread through: writing one byte is
// all the handler may safely do.
volatile sig_atomic_t g_WakeFd = -1;

extern "C" void OnEndSignal(int) {
    const int saved = errno;
    const int fd = g_WakeFd;
    if (fd >= 0) {
        const char byte = kRequestByte;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

struct EndRequestWatch::State {
    int pipe[2] = {-1, -1};
    struct sigaction previous[std::size(kSignals)] {};
    bool installed = false;
    std::thread watcher;
};

EndRequestWatch::EndRequestWatch(std::function<void()> onRequest) : m_State(std::make_unique<State>()) {
    State& state = *m_State;
    if (::pipe2(state.pipe, O_CLOEXEC) != 0)
        return;
    // A full pipe must never block the handler: requests beyond what it holds are the same request.
    ::fcntl(state.pipe[1], F_SETFL, ::fcntl(state.pipe[1], F_GETFL) | O_NONBLOCK);
    g_WakeFd = state.pipe[1];
    state.watcher = std::thread([fd = state.pipe[0], onRequest = std::move(onRequest)] {
        for (;;) {
            char byte = 0;
            const ssize_t n = ::read(fd, &byte, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || byte == kStopByte)
                return;
            if (onRequest)
                onRequest();
        }
    });
    // The thread above inherits the signal mask; the handler runs on whichever thread the
    // system picks, which is fine, since it only writes to the pipe.
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    state.installed = true;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (::sigaction(kSignals[i], &action, &state.previous[i]) != 0)
            state.installed = false;
}

EndRequestWatch::~EndRequestWatch() {
    State& state = *m_State;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &state.previous[i], nullptr);
    g_WakeFd = -1;
    if (state.watcher.joinable()) {
        const char byte = kStopByte;
        while (::write(state.pipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
        state.watcher.join();
    }
    for (int fd : state.pipe)
        if (fd >= 0)
            ::close(fd);
}

bool EndRequestWatch::Watching() const {
    return m_State->installed;
}

} // namespace platform
