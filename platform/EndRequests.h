#pragma once
// Requests from outside to end the program: on POSIX the termination, hang-up and interrupt
// signals (a logout or shutdown sends the first two, Ctrl+C the last); on Windows the console's
// Ctrl+C, close, log-off and shut-down events. The window's own end-of-session messages come
// through the toolkit.
#include <functional>
#include <memory>

namespace platform {

// While it lives, such a request no longer ends the process: `onRequest` is called instead, once
// for each request, on a thread of its own (never inside a signal handler). It should only hand
// the request to the user-interface thread. When it is destroyed the earlier handling comes back.
// On Windows a log-off or shut-down waits (a few seconds at most) for the object to be destroyed,
// so the program can save before the system ends it. One object at a time.
class EndRequestWatch {
public:
    explicit EndRequestWatch(std::function<void()> onRequest);
    ~EndRequestWatch();
    EndRequestWatch(const EndRequestWatch&) = delete;
    EndRequestWatch& operator=(const EndRequestWatch&) = delete;

    // False when the requests could not be caught (they then end the process as before).
    bool Watching() const;

private:
    struct State;
    std::unique_ptr<State> m_State;
};

} // namespace platform
