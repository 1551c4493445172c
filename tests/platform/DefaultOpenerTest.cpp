// The desktop's opener: started without a shell and without waiting for it, and every way it can
// fail comes back as a reason the user can read. Stand-ins for xdg-open on PATH play each part
// (shell scripts: the POSIX opener only).
#include <gtest/gtest.h>

#ifndef _WIN32

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/DefaultOpener.h"
#include "tests/support/TempDir.h"

using namespace platform;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class DefaultOpener : public ::testing::Test {
protected:
    TempDir bin;
    TempDir dir;

    // PATH holds only the stand-in's folder, so the real xdg-open is never reached.
    void UseOpener(const std::string& body) {
        WriteFile(bin / "xdg-open", "#!/bin/sh\n" + body + "\n");
        // The script is started as a program of its own, which takes the execute permission.
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    }

    // Polls every 5 ms until the state leaves Running or 20 s have passed. On a timeout the last
    // outcome, still Running, is returned, so the caller's check of the state fails instead of the
    // test hanging.
    static OpenOutcome WaitForEnd(const DefaultOpening& opening) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        OpenOutcome outcome = opening.Poll();
        while (outcome.state == OpenState::Running && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
            outcome = opening.Poll();
        }
        return outcome;
    }
};

TEST_F(DefaultOpener, TheTargetReachesTheOpenerAsOneArgument) {
    ScopedEnv path("PATH", (bin.str() + ":/usr/bin:/bin").c_str());
    const fs::path note = dir / "arguments";
    // printf repeats its format for each argument and so puts a bar after each. A target split at
    // a blank would be written as "with|blanks...|" and no longer equal the target plus one bar.
    UseOpener("printf '%s|' \"$@\" > '" + note.string() + "'");
    const std::string targets[] = {
        (dir / "Brindlecast_HELP.txt").string(),
        (dir / "with blanks/it's \"$HOME\" `tick`; rm -rf x & y.html").string(),
        "https://www.brindlecast.example/?a=1&b=2",
    };
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        fs::remove(note);
        DefaultOpening opening(target);
        // Waiting for the end also makes sure that the script has written its arguments before
        // they are read.
        EXPECT_EQ(WaitForEnd(opening).state, OpenState::Opened);
        EXPECT_EQ(ReadFile(note), target + "|");
    }
}

TEST_F(DefaultOpener, FailuresNameTheTargetAndTheReason) {
    ScopedEnv path("PATH", (bin.str() + ":/usr/bin:/bin").c_str());
    const std::string target = (dir / "Brindlecast_HELP.txt").string();
    // Exit statuses 1 to 4 have sentences of their own, and 9 stands for a status without one. An
    // opener ended by a signal is reported as a shell would do it: 128 + 9 for SIGKILL gives code
    // 137.
    const struct {
        std::string body;
        int code;
        std::string reason;
    } cases[] = {
        {"exit 1", 1, "xdg-open did not accept it (exit status 1)"},
        {"exit 2", 2, "it does not exist (xdg-open exit status 2)"},
        {"exit 3", 3, "no program to open it was found (xdg-open exit status 3)"},
        {"exit 4", 4, "the program meant to open it failed (xdg-open exit status 4)"},
        {"exit 9", 9, "xdg-open failed (exit status 9)"},
        {"kill -KILL $$", 128 + 9, "xdg-open failed (exit status 137)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        UseOpener(c.body);
        DefaultOpening opening(target);
        const OpenOutcome outcome = WaitForEnd(opening);
        EXPECT_EQ(outcome.state, OpenState::Failed);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(OpenFailureMessage(target, outcome), "Could not open \"" + target + "\": " + c.reason + ".");
    }
}

TEST_F(DefaultOpener, NoOpenerOnThePathIsToldAtOnce) {
    ScopedEnv path("PATH", bin.str().c_str());   // an empty folder
    const std::string target = "https://www.brindlecast.example/";
    DefaultOpening opening(target);
    // Polled once, without WaitForEnd(): the missing opener must be known as soon as the object
    // has been constructed.
    const OpenOutcome outcome = opening.Poll();
    EXPECT_EQ(outcome.state, OpenState::NoOpener);
    EXPECT_EQ(OpenFailureMessage(target, outcome),
              "Could not open \"https://www.brindlecast.example/\": the desktop's opener xdg-open was not found "
              "(it comes with the package xdg-utils).");
}

TEST_F(DefaultOpener, AnOpenerThatStaysWithItsViewerIsNotWaitedFor) {
    ScopedEnv path("PATH", (bin.str() + ":/usr/bin:/bin").c_str());
    const fs::path release = dir / "close-viewer";
    // Like xdg-open on a bare window manager: it runs the viewer and ends when the viewer does.
    UseOpener("while [ ! -e '" + release.string() + "' ]; do sleep 0.05; done; exit 4");
    const auto start = std::chrono::steady_clock::now();
    DefaultOpening opening((dir / "page.html").string());
    EXPECT_EQ(opening.Poll().state, OpenState::Running);
    // Gives the script time to get going, so the second poll sees an opener at work and not one
    // that was only just started.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(opening.Poll().state, OpenState::Running);
    // Construction, both polls and the 300 ms sleep together; waiting for the script would block,
    // as its release file is not there yet.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Lets the loop end with exit 4, which shows that a late failure is still reported and leaves
    // no script running.
    WriteFile(release, "");
    EXPECT_EQ(WaitForEnd(opening).state, OpenState::Failed);
}

} // namespace

#endif // _WIN32
