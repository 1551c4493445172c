/*
 * Puts named pipes, device links and the like in place of files that detection may open, then
 * checks that a choice still gets its expected outcome in time. The fixture clears the
 * environment, and each case builds a temporary home with a fake Wine prefix, spoils part of it
 * and hands the search to a child process. The child reports through its exit code, which the
 * parent reads after ruling out a hang and a death by signal. Home, registry files and spoiled
 * file must be in place before the child starts, since it finds them through HOME.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "detect/WindowsEnvironment.h"
#include "detect/PresetDetection.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/WinePrefixFixture.h"
#include "tests/support/TempDir.h"

using detect::ChoiceOutcome;
using detect::ChoiceResult;
using testing_support::ChildOutcome;
using testing_support::FakePrefix;
using testing_support::LimitFurtherMemory;
using testing_support::RunWithWatchdog;
using testing_support::Touch;
using testing_support::ScopedEnv;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Every input the search reads points into a temporary folder; nothing else is visible.
class SpecialFilesTest : public ::testing::Test {
protected:
    // The cases spoil files under .config and .local/share in the temporary home, so a folder set
    // in the developer's own session must not redirect the search elsewhere.
    ScopedEnv configEnv{"XDG_CONFIG_HOME", nullptr};
    ScopedEnv dataEnv{"XDG_DATA_HOME", nullptr};
    // A WINEPREFIX from the session would name a prefix of its own; the test's prefix is meant to
    // be found as .wine in HOME.
    ScopedEnv prefixEnv{"WINEPREFIX", nullptr};
    ScopedEnv userEnv{"USER", "player"};

    // Searches afresh on each call, so both the search and the evaluation run inside the child and
    // count against its time and memory limits.
    static ChoiceResult Choose(int radioId) {
        const auto environments = detect::FindWindowsEnvironments();
        return detect::EvaluateChoice(radioId, environments);
    }
};

// A named pipe, a device or a socket where a file is expected counts as absent, and never
// holds detection up: opening a pipe for reading waits for a writer that never comes, and a
// device such as /dev/zero never ends. Each case runs in a child that a watchdog kills.
TEST_F(SpecialFilesTest, NeverHoldDetectionUp) {
    // Removes the old file first, because mkfifo fails when the name is taken; removing a missing
    // file is no error. The assertion leaves just this lambda, which is why the lambda returns
    // nothing.
    auto pipe = [](const fs::path& file) {
        fs::remove(file);
        fs::create_directories(file.parent_path());
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0) << file;
    };
    // A link is enough, as opening it opens the device, and creating a device node would need
    // special rights.
    auto device = [](const fs::path& file, const char* target) {
        fs::remove(file);
        fs::create_directories(file.parent_path());
        fs::create_symlink(target, file);
    };
    // The name printed on failure, the change made to an intact home, the choice evaluated and the
    // outcome expected. The stored functions refer to the two lambdas above, which live until the
    // test ends.
    struct Case {
        const char* what;
        std::function<void(const FakePrefix&, const fs::path& home)> spoil;
        int radioId;
        ChoiceOutcome outcome;
    };
    // The outcome depends on whether the choice needs the spoiled file. 1019 is lost with
    // system.reg and 1056 with user.reg, while 1017 survives the loss of either and fails when
    // TeamSpeak.Conf itself is a pipe. The four launcher cases expect 1056 to stay Detected, since
    // user.reg is intact there.
    const Case cases[] = {
        // Each registry file is read for the row chosen; the other file still serves.
        {"system.reg is a named pipe", [&](const FakePrefix& p, const fs::path&) { pipe(p.Root() / "system.reg"); },
         1019, ChoiceOutcome::NotInstalled},
        {"system.reg is a named pipe, the profile found without it",
         [&](const FakePrefix& p, const fs::path&) { pipe(p.Root() / "system.reg"); }, 1017, ChoiceOutcome::Detected},
        {"user.reg is a named pipe", [&](const FakePrefix& p, const fs::path&) { pipe(p.Root() / "user.reg"); }, 1056,
         ChoiceOutcome::NotInstalled},
        {"user.reg is a named pipe, the shell folders found without it",
         [&](const FakePrefix& p, const fs::path&) { pipe(p.Root() / "user.reg"); }, 1017, ChoiceOutcome::Detected},
        {"system.reg is /dev/zero", [&](const FakePrefix& p, const fs::path&) { device(p.Root() / "system.reg", "/dev/zero"); },
         1019, ChoiceOutcome::NotInstalled},
        {"user.reg is /dev/zero", [&](const FakePrefix& p, const fs::path&) { device(p.Root() / "user.reg", "/dev/zero"); },
         1017, ChoiceOutcome::Detected},
        {"TeamSpeak.Conf is a named pipe",
         [&](const FakePrefix& p, const fs::path&) { pipe(p.AppData() / "teamspeak2/TeamSpeak.Conf"); }, 1017,
         ChoiceOutcome::NotInstalled},
        {"Ventrilo2.ini is /dev/null",
         [&](const FakePrefix& p, const fs::path&) { device(p.AppData() / "Ventrilo/Ventrilo2.ini", "/dev/null"); }, 1018,
         ChoiceOutcome::NotInstalled},
        {"Steam's library list is a named pipe",
         [&](const FakePrefix&, const fs::path& home) { pipe(home / ".local/share/Steam/steamapps/libraryfolders.vdf"); },
         1056, ChoiceOutcome::Detected},
        {"a Lutris game file is a named pipe",
         [&](const FakePrefix&, const fs::path& home) { pipe(home / ".config/lutris/games/x-1700000000.yml"); }, 1056,
         ChoiceOutcome::Detected},
        {"a Heroic settings file is /dev/zero",
         [&](const FakePrefix&, const fs::path& home) { device(home / ".config/heroic/GamesConfig/x.json", "/dev/zero"); },
         1056, ChoiceOutcome::Detected},
        {"Bottles' files are named pipes",
         [&](const FakePrefix&, const fs::path& home) {
             // Three pipes at once, so whichever of these files a search opens would block it.
             pipe(home / ".local/share/bottles/data.yml");
             pipe(home / ".local/share/bottles/bottles/b/placeholder.yml");
             pipe(home / ".local/share/bottles/bottles/b/bottle.yml");
         },
         1056, ChoiceOutcome::Detected},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's pipes and links out of the next.
        TempDir place;
        ScopedEnv homeHere("HOME", (place / "home").c_str());
        FakePrefix prefix(place / "home/.wine");
        // Both games are recorded in every case, one in user.reg and one in system.reg, so a
        // NotInstalled result for them comes from the spoiled file and not from a missing entry.
        prefix.user.Key("Software\\Blizzard Entertainment\\Diablo II").String("Save Path", "C:\\D2\\");
        prefix.system.Key("Software\\Wow6432Node\\Activision\\Call of Duty 4").String("InstallPath", "C:\\CoD4\\");
        // Saving writes the registry files, so it has to come before the case replaces one of
        // them.
        prefix.Save();
        Touch(prefix.AppData() / "teamspeak2/TeamSpeak.Conf");
        c.spoil(prefix, place / "home");
        // A failed expectation inside the child would be lost with that process, so the verdict
        // travels as the return value, 0 for a match and 1 otherwise, with the details on stderr.
        const ChildOutcome child = RunWithWatchdog(
            [&] {
                // Reading a device to its size limit would need hundreds of megabytes.
                LimitFurtherMemory(64u << 20);
                const ChoiceResult result = Choose(c.radioId);
                if (result.outcome == c.outcome) return 0;
                std::fprintf(stderr, "%s: %s\n", c.what, result.message.c_str());
                return 1;
            },
            std::chrono::seconds(20));
        // The order matters: the exit code means something just for a child that finished in time
        // and ended by itself.
        if (!child.finished) ADD_FAILURE() << c.what << ": still waiting after 20 s";
        else if (!child.exited) ADD_FAILURE() << c.what << ": ended by a signal (out of memory?)";
        else EXPECT_EQ(child.code, 0) << c.what;
    }
}

} // namespace
