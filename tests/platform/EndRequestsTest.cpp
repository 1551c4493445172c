// Termination, hang-up and interrupt signals, sent for real: while the watch lives they no longer
// end the process but reach its callback (off the signal handler); afterwards they end it again.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "platform/EndRequests.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RunWithWatchdog;

// In a child: true when `count` requests reached the callback within a few seconds.
bool Reached(const std::atomic<int>& requests, int count) {
    for (int i = 0; i < 500 && requests.load() < count; ++i)
        std::this_thread::sleep_for(10ms);
    return requests.load() >= count;
}

TEST(EndRequestsTest, SignalsReachTheCallbackInsteadOfEndingTheProcess) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        const auto caught = RunWithWatchdog(
            [signal] {
                std::atomic<int> requests{0};
                platform::EndRequestWatch watch([&] { ++requests; });
                if (!watch.Watching())
                    return 3;
                ::kill(::getpid(), signal);
                if (!Reached(requests, 1))
                    return 4;
                // A second request (a logout sends SIGTERM, then SIGHUP) is one more call.
                ::kill(::getpid(), signal);
                return Reached(requests, 2) ? 0 : 5;
            },
            20s);
        ASSERT_TRUE(caught.finished);
        EXPECT_TRUE(caught.exited) << "the signal ended the process";
        EXPECT_EQ(caught.code, 0);

        // Once the watch is gone, the signal ends the process again.
        const auto after = RunWithWatchdog(
            [signal] {
                { platform::EndRequestWatch watch([] {}); }
                ::kill(::getpid(), signal);
                std::this_thread::sleep_for(2s);
                return 6;
            },
            20s);
        ASSERT_TRUE(after.finished);
        EXPECT_FALSE(after.exited) << "exit code " << after.code;
    }
}

} // namespace
#endif
