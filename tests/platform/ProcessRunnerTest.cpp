// Running another program as the launch wrapper does: scripts without "#!", a program ended by
// a signal, and signals sent to the waiting process passed on to the program, with real
// processes.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

TEST(ProcessRunner, RunsAScriptWithoutInterpreterLineWithTheShell) {
    TempDir dir;
    const fs::path script = dir / "game.sh";
    WriteFile(script, "printf '%s|' \"$@\" > \"$(dirname \"$0\")/out.txt\"\nexit 4\n");
    fs::permissions(script, fs::perms::owner_all);
    // By its path, and by its name through the PATH, as execvp and a shell find it.
    ScopedEnv path("PATH", (dir.str() + ":/usr/bin:/bin").c_str());
    for (const std::string& program : {script.string(), std::string("game.sh")}) {
        SCOPED_TRACE(program);
        fs::remove(dir / "out.txt");
        const platform::ProgramRun run = platform::RunProgram({program, "a b", "$HOME"}, dir.str());
        ASSERT_TRUE(run.started) << run.error;
        EXPECT_EQ(run.exitStatus, 4);
        EXPECT_FALSE(run.endedBySignal);
        EXPECT_EQ(ReadFile(dir / "out.txt"), "a b|$HOME|");
    }
}

TEST(ProcessRunner, SaysWhenASignalEndedTheProgram) {
    const platform::ProgramRun killed = platform::RunProgram({"/bin/sh", "-c", "kill -KILL $$"}, "");
    ASSERT_TRUE(killed.started);
    EXPECT_TRUE(killed.endedBySignal);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(killed.exitStatus, 128 + SIGKILL);
    // A status above 128 that the program chose is no signal.
    const platform::ProgramRun chosen = platform::RunProgram({"/bin/sh", "-c", "exit 137"}, "");
    EXPECT_FALSE(chosen.endedBySignal);
    EXPECT_EQ(chosen.exitStatus, 137);
}

// A launcher stops the game by signalling the wrapper: the game gets the signal, ends as it
// chooses, and the wrapper ends with its status once it has ended (it never leaves it running).
TEST(ProcessRunner, PassesTerminationHangUpAndInterruptOnToTheProgram) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const std::string ready = (dir / "ready").string(), got = (dir / "got").string();
        // Ends by itself after a while, so a wrapper that does not pass the signal on leaves no
        // program behind for long.
        const std::string script = "trap 'echo $1 > " + got + "; exit 5' " + std::to_string(signal) +
                                   "; : > " + ready + "; i=0; while [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done";
        const pid_t wrapper = ::fork();
        ASSERT_GE(wrapper, 0);
        if (wrapper == 0) {
            const platform::ProgramRun run = platform::RunProgram({"/bin/sh", "-c", script, "sh", "game"}, "");
            ::_exit(run.started ? run.exitStatus : 99);
        }
        for (int i = 0; i < 1000 && !fs::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(ready));
        ASSERT_EQ(::kill(wrapper, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(wrapper, &status, 0), wrapper);
        ASSERT_TRUE(WIFEXITED(status)) << "the wrapper was ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), 5);
        // The program had ended before the wrapper did: what it wrote on its way out is there.
        EXPECT_EQ(ReadFile(got), "game\n");
    }
}

} // namespace
#endif // _WIN32
