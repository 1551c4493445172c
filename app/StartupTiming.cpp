/*
 * Holds the moments of start-up in one shared static and prints the differences between them.
 * MainEntered has to run first, since it sets the zero point and reads the environment;
 * ToolkitStarted has to precede WindowShown, which subtracts its moment.
 */
#include "app/StartupTiming.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace startup_timing {
namespace {

using Clock = std::chrono::steady_clock;

struct Moments {
    bool wanted = false;
    bool written = false;
    Clock::time_point main;
    Clock::time_point toolkit;
};

Moments& State() {
    static Moments moments;
    return moments;
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

} // namespace

void MainEntered() {
    State().main = Clock::now();
    State().wanted = std::getenv(kEnvironmentVariable) != nullptr;
}

void ToolkitStarted() {
    State().toolkit = Clock::now();
}

void WindowShown() {
    Moments& moments = State();
    if (!moments.wanted || moments.written)
        return;
    // Set before printing, so later show events stay silent.
    moments.written = true;
    const Clock::time_point now = Clock::now();
    // Both spans count from main: toolkit at 0.3 s and window at 0.5 s leave 0.2 s as own part.
    const double toolkit = Seconds(moments.toolkit - moments.main);
    const double shown = Seconds(now - moments.main);
    std::fprintf(stderr, "startup timing: main to window shown %.4f s, toolkit start %.4f s, own part %.4f s\n", shown,
                 toolkit, shown - toolkit);
    std::fflush(stderr);
}

} // namespace startup_timing
