// "Install Shortcuts" on a freedesktop system: the launchers land in fixture desktop and menu
// folders (HOME and the XDG settings point into a temporary folder), are valid, start the
// program, and failures come back as the program's error message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/DesktopLaunchers.h"
#include "shell/DesktopLauncher.h"
#include "shell/ShortcutInstaller.h"
#include "shell/ShortcutScript.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

#ifndef _WIN32
// Freedesktop launchers, as Linux makes them; Windows runs the shortcut script (the last test).

// Runs a shell command line of the test's own (the program itself never uses a shell).
int Shell(const std::string& command) {
    // On POSIX systems std::system returns the wait status of the shell, which is zero when the
    // command ended with exit code 0. Callers therefore compare the result with 0 and read nothing
    // else out of it.
    return std::system(command.c_str());
}

// Wraps the text in single quotes, inside which a shell takes every character literally. A quote
// within the text has to close the quoting, add an escaped quote and open it again, so it's
// becomes 'it'\''s'. Blanks, dollar signs, backticks and line breaks pass through unchanged.
std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Asks the shell's own lookup, which searches the PATH in force at the moment of the call. The
// tool name goes into the command unquoted, so it has to be one plain word.
bool ToolAvailable(const std::string& tool) {
    return Shell("command -v " + tool + " >/dev/null 2>&1") == 0;
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception. The order of directory entries is unspecified, so an exact comparison suits
    // expectations of at most one name.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    return names;
}

// Fixture giving each test its own home and program folder. Members are destroyed in reverse
// order, so the working directory and environment guards go before the temporary folders they
// refer to; keep the folders declared first. The guards are optionals because they are filled in
// SetUp.
class LauncherInstall : public ::testing::Test {
protected:
    TempDir home;
    TempDir program;   // the working directory the program runs in
    std::optional<ScopedEnv> homeEnv, configEnv, dataEnv, pathEnv, launcherEnv, desktopEnv;
    std::optional<ScopedWorkingDirectory> cwd;
    std::vector<std::string> messages;

    void SetUp() override {
        // HOME leads to the temporary folder, and the settings given nullptr leave the installer
        // to its defaults below HOME, such as .local/share. A test that needs another value puts a
        // local ScopedEnv on top.
        homeEnv.emplace("HOME", home.str().c_str());
        configEnv.emplace("XDG_CONFIG_HOME", nullptr);
        dataEnv.emplace("XDG_DATA_HOME", nullptr);
        launcherEnv.emplace("BRINDLECAST_LAUNCHER", nullptr);
        desktopEnv.emplace("XDG_DESKTOP_DIR", nullptr);
        cwd.emplace(program.path());
    }

    // Writes the setting in the assignment form of user-dirs.dirs. A "$HOME" in the argument
    // reaches the file literally, so expanding it is left to the code under test; an absolute path
    // can be given as well.
    void UseDesktop(const std::string& setting) {
        WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + setting + "\"\n");
    }

    // Messages add up over several calls, so a test that installs repeatedly and counts them must
    // clear the list itself. The style is passed explicitly, which keeps the tests on the launcher
    // route whatever the default may be.
    void Install(const std::string& workingDirectory) {
        InstallShortcuts(workingDirectory, [this](const std::string& m) { messages.push_back(m); },
                         platform::ShortcutStyle::FreedesktopLauncher);
    }

    fs::path DesktopLauncherPath() const { return home / "Desktop" / kLauncherFile; }
    fs::path MenuLauncherPath() const { return home / ".local/share/applications" / kLauncherFile; }
};

TEST_F(LauncherInstall, TwoClicksLeaveOneLauncherInEachPlace) {
    UseDesktop("$HOME/Desktop");
    // The desktop folder has to exist beforehand, because the installer reports a missing one
    // instead of creating it. The applications folder is not prepared here: the installer makes
    // that one itself.
    fs::create_directory(home / "Desktop");
    Install(program.str());
    Install(program.str());

    // The streamed part is evaluated only when the expectation fails, which means the list has an
    // element, so front() is never called on an empty vector.
    EXPECT_TRUE(messages.empty()) << messages.front();
    // Comparing the whole listing, not just looking for the file, also catches a second numbered
    // launcher or a leftover temporary file.
    EXPECT_EQ(Entries(home / "Desktop"), std::vector<std::string>{kLauncherFile});
    EXPECT_EQ(Entries(home / ".local/share/applications"), std::vector<std::string>{kLauncherFile});
    EXPECT_EQ(ReadFile(DesktopLauncherPath()), DesktopEntryText(program.str()));
    EXPECT_EQ(ReadFile(MenuLauncherPath()), DesktopEntryText(program.str()));
    // A desktop starts only an executable launcher, and only one others cannot change.
    const fs::perms mode = fs::status(DesktopLauncherPath()).permissions();
    EXPECT_NE(mode & fs::perms::owner_exec, fs::perms::none);
    // Masking leaves just the two write bits of group and others. Mode 0755 gives 0 and passes,
    // while 0775 leaves 0020 and fails.
    EXPECT_EQ(mode & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
}

TEST_F(LauncherInstall, FoldersComeFromTheUserDirsAndDataSettings) {
    TempDir elsewhere;
    UseDesktop((elsewhere / "Schreibtisch").string());
    fs::create_directory(elsewhere / "Schreibtisch");
    ScopedEnv data("XDG_DATA_HOME", (elsewhere / "data").string().c_str());
    Install(program.str());

    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(fs::exists(elsewhere / "Schreibtisch" / kLauncherFile));
    EXPECT_TRUE(fs::exists(elsewhere / "data/applications" / kLauncherFile));
    // The default place must stay empty; otherwise a launcher written to both folders would go
    // unnoticed.
    EXPECT_FALSE(fs::exists(MenuLauncherPath()));
}

TEST_F(LauncherInstall, ARelativeDataSettingIsIgnored) {
    // The value is not an absolute path, so the expected result is the default below HOME, the
    // same as with no setting.
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(platform::ApplicationsDirectory(), (home / ".local/share/applications").string());
}

TEST_F(LauncherInstall, AMissingDesktopFolderIsSaidInWordsAfterTheMenuLauncherIsMade) {
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"set, but the folder does not exist", [this] { UseDesktop("$HOME/Desktop"); }},
        {"no user-dirs settings at all", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both folders are cleared before the case sets itself up. Without this the second case
        // would still read the user-dirs file of the first, and a menu launcher left from the
        // first pass could hide that the second made none.
        fs::remove_all(home / ".config");
        fs::remove_all(home / ".local");
        messages.clear();
        c.set();
        Install(program.str());

        // This must be an ASSERT: the following lines index messages[0], which an empty list does
        // not have.
        ASSERT_EQ(messages.size(), 1u);
        // The flag tells the message whether the menu launcher was made. It is true here, and
        // false in the test where both places fail.
        EXPECT_EQ(messages[0], MissingDesktopMessage((home / "Desktop").string(), true));
        EXPECT_EQ(messages[0].find("Error #"), std::string::npos) << messages[0];
        EXPECT_FALSE(fs::exists(home / "Desktop"));
        EXPECT_EQ(ReadFile(MenuLauncherPath()), DesktopEntryText(program.str()));
    }
}

TEST_F(LauncherInstall, TheDesktopFolderOfTheEnvironmentIsUsedWhenTheSettingsNameNone) {
    TempDir elsewhere;
    fs::create_directory(elsewhere / "Bureau");
    ScopedEnv desktop("XDG_DESKTOP_DIR", (elsewhere / "Bureau").string().c_str());
    Install(program.str());
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(fs::exists(elsewhere / "Bureau" / kLauncherFile));
    // The settings file wins over the environment, as with xdg-user-dir.
    UseDesktop("$HOME/Desktop");
    // The folder is made only now, so the first Install could not have put a launcher here, and
    // the check after the second one proves that the settings file took over.
    fs::create_directory(home / "Desktop");
    Install(program.str());
    EXPECT_TRUE(fs::exists(DesktopLauncherPath()));
}

TEST_F(LauncherInstall, AMenuFolderThatCannotBeMadeIsReportedAfterTheDesktopLauncher) {
    UseDesktop("$HOME/Desktop");
    fs::create_directory(home / "Desktop");
    // A regular file where the data folder should be: no one, root included, can write below it.
    WriteFile(home / "not-a-folder", "x");
    ScopedEnv data("XDG_DATA_HOME", (home / "not-a-folder").string().c_str());
    Install(program.str());

    ASSERT_EQ(messages.size(), 1u);
    // Only the first line is compared, as details may follow on the next. Without a line break
    // find gives npos, and substr then returns the whole message.
    const std::string first = messages[0].substr(0, messages[0].find('\n'));
    const std::string tail = " occured. Operation not successful. Creating start menu icon";
    // Guards the subtraction below: with a text shorter than the tail the unsigned difference
    // would wrap and substr would throw. Asking for strictly more also requires some text in front
    // of the tail.
    ASSERT_GT(first.size(), tail.size());
    EXPECT_EQ(first.substr(first.size() - tail.size()), tail);
    EXPECT_TRUE(fs::exists(DesktopLauncherPath()));
}

TEST_F(LauncherInstall, BothFailuresAreReportedEachNamingItsShortcut) {
    UseDesktop("$HOME/Desktop");
    WriteFile(home / "not-a-folder", "x");
    ScopedEnv data("XDG_DATA_HOME", (home / "not-a-folder").string().c_str());
    Install(program.str());

    // The order matters to the two checks below: the menu failure is reported first, the desktop
    // failure second.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("Creating start menu icon"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], MissingDesktopMessage((home / "Desktop").string(), false));
}

TEST_F(LauncherInstall, TheDesktopLauncherIsMarkedTrustedWhenItWasWritten) {
    // A stand-in for gio that notes how it was called.
    TempDir bin;
    const fs::path log = bin / "calls";
    // The script writes each argument followed by a bar and then ends the line, so one call leaves
    // one line, and a blank inside an argument cannot be mistaken for a separator.
    WriteFile(bin / "gio", "#!/bin/sh\nprintf '%s|' \"$@\" >> " + ShellQuote(log.string()) + "\necho >> " +
                               ShellQuote(log.string()) + "\n");
    fs::permissions(bin / "gio", fs::perms::owner_all);
    ScopedEnv path("PATH", (bin.str() + ":/usr/bin:/bin").c_str());

    UseDesktop("$HOME/Desktop");
    fs::create_directory(home / "Desktop");
    Install(program.str());
    // The exact comparison also shows that gio was called once, and that the call had finished
    // writing by the time Install returned.
    EXPECT_EQ(ReadFile(log), "set|" + DesktopLauncherPath().string() + "|metadata::trusted|true|\n");

    // No desktop launcher, nothing to mark.
    fs::remove_all(home / "Desktop");
    // The log of the first run has to go, or its presence would look like a call made by the
    // second.
    fs::remove(log);
    Install(program.str());
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(LauncherInstall, WithoutGioTheLauncherIsStillMade) {
    TempDir emptyBin;
    // PATH holds nothing but an empty folder, so gio cannot be found even on a machine that has
    // it.
    ScopedEnv path("PATH", emptyBin.str().c_str());
    UseDesktop("$HOME/Desktop");
    fs::create_directory(home / "Desktop");
    Install(program.str());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(fs::exists(DesktopLauncherPath()));
}

TEST_F(LauncherInstall, AGioThatHangsDoesNotHangTheProgram) {
    TempDir bin;
    // With exec the sleep takes over the process of the script, so ending that process ends the
    // sleep too and leaves no child behind.
    WriteFile(bin / "gio", "#!/bin/sh\nexec sleep 60\n");
    fs::permissions(bin / "gio", fs::perms::owner_all);
    ScopedEnv path("PATH", (bin.str() + ":/usr/bin:/bin").c_str());
    UseDesktop("$HOME/Desktop");
    fs::create_directory(home / "Desktop");
    const auto start = std::chrono::steady_clock::now();
    Install(program.str());
    // The limit is half the sleep: waiting for gio to finish would take 60 seconds and fail, while
    // giving up on it earlier passes even on a slow machine. The steady clock is not disturbed by
    // changes to the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(fs::exists(MenuLauncherPath()));
}

// Working directories whose names the launcher format treats specially, on the real disk.
const std::vector<std::string> kOddLeaves = {
    "plain", "with blanks", "\"quoted\"", "it's", "100% sure", "$HOME", "back\\slash", "`tick`",
    "semi;colon & pipe", " edges ", "tab\tbed", "new\nline",
};

TEST_F(LauncherInstall, LaunchersForOddFoldersPassTheValidator) {
    if (!ToolAvailable("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate (package desktop-file-utils) is not installed";
    UseDesktop("$HOME/Desktop");
    fs::create_directory(home / "Desktop");
    // Each pass overwrites the same launcher with one for the next folder, so it must be checked
    // inside the loop.
    for (const std::string& leaf : kOddLeaves) {
        SCOPED_TRACE(leaf);
        const fs::path folder = program / leaf;
        fs::create_directory(folder);
        Install(folder.string());
        EXPECT_TRUE(messages.empty());
        // The validator's output is sent to standard error so that its complaints appear in the
        // test log beside the failure.
        EXPECT_EQ(Shell("desktop-file-validate " + ShellQuote(DesktopLauncherPath().string()) + " >&2"), 0)
            << ReadFile(DesktopLauncherPath());
    }
}

TEST_F(LauncherInstall, LaunchersForOddFoldersStartTheProgramThere) {
    // Older gio programs may lack the launch command, so finding the tool is not enough; its help
    // for that command has to succeed too.
    if (!ToolAvailable("gio") || Shell("gio help launch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gio launch (package libglib2.0-bin) is not available";
    UseDesktop("$HOME/Desktop");
    fs::create_directory(home / "Desktop");
    for (const std::string& leaf : kOddLeaves) {
        SCOPED_TRACE(leaf);
        const fs::path folder = program / leaf;
        fs::create_directory(folder);
        // A stand-in program that notes where it runs and what it was started as.
        const fs::path note = home / "started";
        fs::remove(note);
        // The script writes to a temporary name and then renames it. The loop below waits for the
        // final name, so it cannot read a half-written note.
        WriteFile(folder / "Brindlecast",
                  "#!/bin/sh\n{ pwd; printf '%s\\n' \"$0\"; } > " + ShellQuote(note.string() + ".tmp") +
                      " && mv " + ShellQuote(note.string() + ".tmp") + " " + ShellQuote(note.string()) + "\n");
        fs::permissions(folder / "Brindlecast", fs::perms::owner_all);
        Install(folder.string());
        ASSERT_TRUE(messages.empty());

        ASSERT_EQ(Shell("gio launch " + ShellQuote(MenuLauncherPath().string())), 0) << ReadFile(MenuLauncherPath());
        // The launch command can return before the program has run, so the note is polled for: 500
        // rounds of 10 milliseconds, about 5 seconds at most.
        for (int i = 0; i < 500 && !fs::exists(note); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ReadFile(note), folder.string() + "\n" + (folder / "Brindlecast").string() + "\n");
    }
}

// A stand-in program that notes where it runs and what it was started as.
void WriteNotingProgram(const fs::path& file, const fs::path& note) {
    WriteFile(file, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$0\"; } > " + ShellQuote(note.string() + ".tmp") + " && mv " +
                        ShellQuote(note.string() + ".tmp") + " " + ShellQuote(note.string()) + "\n");
    fs::permissions(file, fs::perms::owner_all);
}

TEST_F(LauncherInstall, StartedThroughTheInstalledLauncherTheShortcutsStartIt) {
    if (!ToolAvailable("gio") || Shell("gio help launch >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gio launch (package libglib2.0-bin) is not available";
    UseDesktop("$HOME/Desktop");
    fs::create_directory(home / "Desktop");
    TempDir installed;
    // The blank in the folder name checks that the program path is quoted in the launcher, apart
    // from the quoting of the working directory.
    const fs::path launcher = installed / "usr bin/brindlecast";
    const fs::path note = home / "started";
    WriteNotingProgram(launcher, note);
    ScopedEnv named("BRINDLECAST_LAUNCHER", launcher.string().c_str());
    const fs::path folder = program / "per-user folder";
    fs::create_directory(folder);
    Install(folder.string());
    ASSERT_TRUE(messages.empty());
    EXPECT_EQ(ReadFile(MenuLauncherPath()), DesktopEntryText(folder.string(), launcher.string()));

    for (const fs::path& entry : {MenuLauncherPath(), DesktopLauncherPath()}) {
        SCOPED_TRACE(entry.string());
        fs::remove(note);
        if (ToolAvailable("desktop-file-validate")) {
            EXPECT_EQ(Shell("desktop-file-validate " + ShellQuote(entry.string()) + " >&2"), 0);
        }
        ASSERT_EQ(Shell("gio launch " + ShellQuote(entry.string())), 0) << ReadFile(entry);
        for (int i = 0; i < 500 && !fs::exists(note); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The two lines come from different sources: the first is the folder passed to Install,
        // the second the program named by BRINDLECAST_LAUNCHER. In the test before, both lay in
        // the same folder.
        EXPECT_EQ(ReadFile(note), folder.string() + "\n" + launcher.string() + "\n");
    }
}

TEST_F(LauncherInstall, ALauncherSettingThatNamesNoProgramIsIgnored) {
    TempDir installed;
    WriteFile(installed / "not-executable", "#!/bin/sh\n");
    fs::create_directory(installed / "folder");
    WriteFile(installed / "program", "#!/bin/sh\n");
    fs::permissions(installed / "program", fs::perms::owner_all);
    // Covers an empty value, names that are not absolute paths, a missing file, a file without
    // execute permission and a folder. The folder matters because folders normally carry execute
    // bits, so checking permissions alone would accept it.
    const std::string ignored[] = {
        "", "brindlecast", "relative/program", (installed / "missing").string(),
        (installed / "not-executable").string(), (installed / "folder").string(),
    };
    for (const std::string& setting : ignored) {
        SCOPED_TRACE(setting);
        ScopedEnv named("BRINDLECAST_LAUNCHER", setting.c_str());
        EXPECT_EQ(platform::InstalledLauncher(), "");
    }
    // The counterpart to the loop: a lookup that rejected everything would pass all the cases
    // above and fail here.
    ScopedEnv named("BRINDLECAST_LAUNCHER", (installed / "program").string().c_str());
    EXPECT_EQ(platform::InstalledLauncher(), (installed / "program").string());
}

#endif // _WIN32

// Does not use the fixture, which is compiled out on Windows, and so sets up its own program
// folder and working directory. The folder is declared first and therefore outlives the working
// directory guard.
TEST(ShortcutScriptInstall, TheScriptRunsTwiceAndIsGoneAfterwards) {
    TempDir program;
    ScopedWorkingDirectory cwd(program.path());
    std::vector<std::string> messages;
    InstallShortcuts(program.str(), [&](const std::string& m) { messages.push_back(m); },
                     platform::ShortcutStyle::WindowsScript);
    EXPECT_FALSE(fs::exists(program / kShortcutScriptFile));
    EXPECT_TRUE(messages.empty());
}

} // namespace
