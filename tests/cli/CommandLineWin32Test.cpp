// The command line on Windows (under Wine in the test runs): every command on real temporary
// trees through the real cmd.exe and xcopy, the launch wrapper with a program that records the
// arguments that reached it, and the command line as a program of its own with its output
// redirected to files by cmd.exe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/CommandLineInterface.h"
#include "operations/CarryOut.h"
#include "platform/CommandInterpreter.h"
#include "platform/InstanceLock.h"
#include "store/ConfigFile.h"
#include "tests/support/ConfigFileText.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowsChild.h"
#include "rules/ConfigurationRules.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::WindowsChild;
using testing_support::WriteFile;

namespace {

// Where ctest starts the tests: the helper programs are built there.
const fs::path kHelpers = fs::current_path();

// Paths as the program holds them: UTF-8 text with backslashes.
std::string Text(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

fs::path FromText(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string UniqueName(const std::string& head) {
    static std::atomic<int> count{0};
    return head + std::to_string(std::random_device{}()) + "-" + std::to_string(++count);
}

class WindowsCommandLine : public testing::Test {
protected:
    TempDir dir;   // the working folder
    ScopedWorkingDirectory cwd{dir.path()};
    // A lock of this test's own: a window of a real copy of the program may be open meanwhile.
    std::string windowLock = UniqueName("cli-win-test-window-");

    struct Result {
        int status;
        std::string out, err;
    };

    Result Run(std::vector<std::string> arguments) {
        std::ostringstream out, err;
        cli::Environment environment{Text(dir.path()), windowLock, &out, &err, false};
        arguments.insert(arguments.begin(), "Brindlecast");
        const int status = cli::Run(arguments, environment);
        return {status, out.str(), err.str()};
    }

    std::string Path(const std::string& leaf) const { return Text(dir.path()) + "\\" + leaf; }

    void WriteIni(const std::vector<ConfigRow>& configs) { WriteFile(dir / kConfigFileName, IniText(configs)); }
};

TEST_F(WindowsCommandLine, ListBackupDiffRestoreAndUndoThroughTheRealXCopy) {
    WriteSettingsTree(FromText(Path("live")));
    WriteFile(dir / "game" / "player.cfg", "name Player");
    WriteIni({{"Team", Path("live"), Path("saves")},
              {"Solo", Path("game"), Path("Solo"), false, "player.cfg"},
              {"Missing", Path("nowhere"), Path("s2")}});

    Result list = Run({"--list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "Missing\tfolder\t" + Path("nowhere") + "\t" + Path("s2") + "\n" +
                            "Solo\tfile\t" + Path("game") + "\\player.cfg\t" + Path("Solo") + "\n" +
                            "Team\tfolder\t" + Path("live") + "\t" + Path("saves") + "\n");

    // BACKUP copies through xcopy and stores the longer save path.
    Result backup = Run({"--backup", "Team"});
    ASSERT_EQ(backup.status, 0) << backup.err;
    const fs::path saved = FromText(Path("saves")) / "Team";
    EXPECT_EQ(ReadFile(saved / "config.cfg"), "bind w forward");
    EXPECT_EQ(ReadFile(saved / "sub" / "keys.cfg"), "bind s back");
    EXPECT_TRUE(fs::is_directory(saved / "empty"));
    EXPECT_NE(ReadFile(dir / kConfigFileName).find("SavePath=" + Path("saves") + "\\Team\r\n"), std::string::npos);
    ASSERT_EQ(Run({"--backup", "Solo"}).status, 0);
    EXPECT_EQ(ReadFile(FromText(Path("Solo")) / "player.cfg"), "name Player");

    // The preview says what RESTORE would change, and changes nothing.
    const fs::path live = FromText(Path("live"));
    WriteFile(live / "config.cfg", "bind w jump!!");
    WriteFile(live / "mine.cfg", "only live");
    Result diff = Run({"--diff", "Team"});
    EXPECT_EQ(diff.status, 1) << diff.err;
    EXPECT_NE(diff.out.find("replace  config.cfg\n"), std::string::npos) << diff.out;
    EXPECT_NE(diff.out.find("keep     mine.cfg\n"), std::string::npos) << diff.out;
    EXPECT_EQ(ReadFile(live / "config.cfg"), "bind w jump!!");

    // RESTORE puts the saved settings back, keeping a safety copy; undo brings the live ones back.
    Result restore = Run({"--restore", "Team"});
    ASSERT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(ReadFile(live / "config.cfg"), "bind w forward");
    EXPECT_EQ(ReadFile(live / "mine.cfg"), "only live");
    EXPECT_EQ(Run({"--diff", "Team"}).status, 0);
    Result undo = Run({"--undo", "Team"});
    ASSERT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(undo.out.rfind("The live settings \"" + Path("live") + "\" are back as they were before the RESTORE of "
                                                                  "Team (", 0), 0u) << undo.out;
    EXPECT_EQ(ReadFile(live / "config.cfg"), "bind w jump!!");

    // Refusals and their statuses.
    EXPECT_EQ(Run({"--backup", "Missing"}).err, std::string(rules::kSourceHasNoData) + "\n");
    EXPECT_EQ(Run({"--diff", "Missing"}).status, cli::kExitRefused);
    Result nobody = Run({"--restore", "Nobody"});
    EXPECT_EQ(nobody.status, 1);
    EXPECT_EQ(nobody.err, "There is no configuration called \"Nobody\" in " + Path(kConfigFileName) + ".\n");
    EXPECT_EQ(Run({"--bogus"}).status, cli::kExitUsage);
}

// Names and paths outside the 8-bit code page: every operation finds, makes and renames the
// folders and files by their exact names, and leaves nothing under a mangled one.
TEST_F(WindowsCommandLine, BackupRestoreAndBothUndosKeepNamesOutsideTheCodePageWhole) {
    struct Case {
        std::string name;
        bool folder;   // a whole folder, or one file in it
    };
    const std::string cafe = "Caf\xC3\xA9", team = "\xD0\x9A\xD0\xBE\xD0\xBC\xD0\xB0\xD0\xBD\xD0\xB4\xD0\xB0",
                      smile = "\xF0\x9F\x98\x80 Smile";   // "Café", "Команда", "😀 Smile"
    const std::vector<Case> cases = {{cafe, true}, {team, true}, {smile, true},
                                     {cafe + " 1", false}, {team + " 1", false}, {smile + " 1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.folder ? " (folder)" : " (file)"));
        const std::string& name = c.name;
        const std::string liveText = Path("live " + name), savesText = Path("saves " + name);
        const fs::path live = FromText(liveText), saves = FromText(savesText);
        const fs::path own = FromText(name + ".cfg");
        const fs::path saved = saves / FromText(name);   // BACKUP saves into a folder of the name
        WriteSettingsTree(live);
        WriteFile(live / own, "first");
        if (!c.folder)
            fs::create_directories(saves);   // BACKUP of one file makes the last folder only
        WriteIni({{name, liveText, savesText, c.folder, c.folder ? "" : name + ".cfg"}});

        const Result backup = Run({"--backup", name});
        ASSERT_EQ(backup.status, 0) << backup.err;
        EXPECT_EQ(ReadFile(saved / own), "first");
        if (c.folder) {
            EXPECT_EQ(ReadFile(saved / "config.cfg"), "bind w forward");
        }
        EXPECT_NE(ReadFile(dir / kConfigFileName).find("SavePath=" + savesText + "\\" + name + "\r\n"),
                  std::string::npos);

        // A second BACKUP replaces what the first saved; --undo-backup puts the first back.
        WriteFile(live / own, "second");
        const Result again = Run({"--backup", name});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(ReadFile(saved / own), "second");
        const Result undoBackup = Run({"--undo-backup", name});
        ASSERT_EQ(undoBackup.status, 0) << undoBackup.err;
        EXPECT_EQ(ReadFile(saved / own), "first");

        // RESTORE writes the saved settings over the live ones; --undo brings the live ones back.
        WriteFile(live / own, "live edit");
        const Result restore = Run({"--restore", name});
        ASSERT_EQ(restore.status, 0) << restore.err;
        EXPECT_EQ(ReadFile(live / own), "first");
        const Result undo = Run({"--undo", name});
        ASSERT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(undo.out.rfind("The live settings \"" + Text(c.folder ? live : live / own) + "\" are back as they were", 0),
                  0u) << undo.out;
        EXPECT_EQ(ReadFile(live / own), "live edit");

        // Nothing but what was saved, by its exact names, is left in the save folder.
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(saves))
            beside.push_back(Text(entry.path().filename()));
        EXPECT_EQ(beside, std::vector<std::string>{name});
        std::vector<std::string> inside;
        for (const auto& entry : fs::directory_iterator(saved))
            inside.push_back(Text(entry.path().filename()));
        std::sort(inside.begin(), inside.end());
        std::vector<std::string> expected = {name + ".cfg"};
        if (c.folder)
            expected.insert(expected.end(), {".hidden", "config.cfg", "empty", "sub"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(inside, expected);
    }
}

// Paths past the classic limit: a configuration value that long is refused by name, and a copy
// that would meet such a path inside the folders is refused before it starts, naming the path;
// nothing is cut, and neither side changes.
TEST_F(WindowsCommandLine, PathsLongerThanTheCopyTakesAreRefusedByNameAndChangeNothing) {
    const std::string level(60, 'd');
    const std::string deep = Path("live") + "\\" + level + "\\" + level + "\\" + level + "\\" + level;
    WriteSettingsTree(FromText(Path("live")));
    WriteFile(fs::path(L"\\\\?\\" + FromText(deep).wstring()) / "deep.cfg", "deep");
    WriteFile(dir / "saved" / "Saved" / "config.cfg", "saved");
    const std::string longSave = Path(std::string(300, 's'));
    WriteIni({{"Deep", Path("live"), Path("saves")}, {"Far", Path("live"), longSave}, {"Saved", Path("live"), Path("saved")}});

    const Result backup = Run({"--backup", "Deep"});
    EXPECT_EQ(backup.status, 1);
    EXPECT_NE(backup.err.find(Path("live") + "\\" + level), std::string::npos) << backup.err;
    EXPECT_NE(backup.err.find("longer than the 259 characters xcopy can copy, so nothing was copied. Choose a shorter "
                              "folder"), std::string::npos) << backup.err;
    EXPECT_NE(backup.err.find("The save folder was not changed."), std::string::npos) << backup.err;
    EXPECT_FALSE(fs::exists(dir / "saves" / "Deep"));

    const Result far = Run({"--backup", "Far"});
    EXPECT_EQ(far.status, 1);
    EXPECT_EQ(far.err, "The entry SavePath of [OPTION1] in " + Path(kConfigFileName) +
                           " is longer than the 259 bytes a path can hold, so it would be cut and that configuration "
                           "is not used. Shorten it in the file.\n");

    // RESTORE into the live folder that holds the long path: its safety copy cannot be made, so
    // nothing is overwritten.
    const Result restore = Run({"--restore", "Saved"});
    EXPECT_EQ(restore.status, 1);
    EXPECT_NE(restore.err.find("so RESTORE was stopped and nothing was overwritten"), std::string::npos) << restore.err;
    EXPECT_NE(restore.err.find("longer than the 259 characters xcopy can copy"), std::string::npos) << restore.err;
    EXPECT_EQ(ReadFile(dir / "live" / "config.cfg"), "bind w forward");
}

// Every file under `root` by its path inside, with its bytes.
std::map<std::string, std::string> Contents(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[Text(fs::relative(entry.path(), root))] = ReadFile(entry.path());
    }
    return files;
}

// The window's Cancel on Windows: xcopy is ended where it is, and the stopped copy leaves what a
// stopped copy leaves elsewhere.
TEST(WindowsStoppedCopy, ABackupLeavesTheSaveFolderAsItWasAndARestoreCanBeUndone) {
    TempDir dir;
    const fs::path live = dir / "live", save = dir / "Team";
    for (int i = 0; i < 400; ++i) {   // many times the lines a pipe holds
        const fs::path leaf = fs::path("d" + std::to_string(i % 4)) / ("f" + std::to_string(i) + ".cfg");
        WriteFile(live / leaf, "live " + std::to_string(i));
        WriteFile(save / leaf, "saved " + std::to_string(i));
    }
    CProgramElement record;
    record.SetOptionName("Team");
    record.SetIsDirectory(1);
    record.SetRestorePath(Text(live));
    record.SetSavePath(Text(save));
    const auto saved = Contents(save), before = Contents(live);
    std::vector<std::string> messages;
    auto context = [&](ProgressCallback progress) {
        return operations::OperationContext{Text(dir.path()), [&](const std::string& m) { messages.push_back(m); },
                                            std::move(progress), "Run --undo NAME to put them back."};
    };

    std::uint64_t seen = 0;
    EXPECT_EQ(operations::CarryOutPlan(rules::PlanBackup(record), record, context([&](const CopyProgress& p) {
                  seen = p.filesDone;
                  return p.filesDone < 10;
              })),
              operations::Outcome::Failed);
    EXPECT_EQ(seen, 10u);
    EXPECT_EQ(Contents(save), saved);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The copy was stopped before it finished.\nThe save folder was not changed.");
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(Text(entry.path().filename()).find(".brindlecast-"), std::string::npos) << Text(entry.path());

    // The safety copy goes through whole; the restore after it is stopped at its tenth file.
    messages.clear();
    EXPECT_EQ(operations::CarryOutPlan(rules::PlanRestore(record), record,
                                       context([&](const CopyProgress& p) {
                                           return !(p.currentPath.starts_with(Text(save)) && p.filesDone >= 10);
                                       })),
              operations::Outcome::Failed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The copy was stopped before it finished.\nThe live settings were changed in part. "
                           "Run --undo Team to put them back.");
    const auto partly = Contents(live);
    EXPECT_NE(partly, before);
    EXPECT_NE(partly, saved);
    for (const auto& [name, bytes] : partly)   // every file whole: the live one or the saved one
        EXPECT_TRUE(bytes == before.at(name) || bytes == saved.at(name)) << name;
    ASSERT_TRUE(operations::UndoLastOverwrite(Text(dir.path()), {Text(live), ""}, "Team").ok);
    EXPECT_EQ(Contents(live), before);
}

class WindowsWrapper : public WindowsCommandLine {
protected:
    void SetUp() override {
        WriteSettingsTree(FromText(Path("live")));
        WriteIni({{"Team", Path("live"), Path("Team")}, {"NoSave", Path("live"), Path("nosave")}});
        ASSERT_EQ(Run({"--backup", "Team"}).status, 0);
        WriteFile(dir / "live" / "config.cfg", "changed before the game");
    }
    static std::string Recorder() { return Text(kHelpers / "argument_recorder.exe"); }
};

TEST_F(WindowsWrapper, PassesEveryArgumentUnchangedAndEndsWithTheProgramsStatus) {
    // What cmd.exe or the runtime's parser would change: blanks, quotes, backslashes before
    // quotes, %, ^, !, an empty argument, names outside the code page.
    const std::vector<std::string> arguments = {
        "with blanks", "two  blanks", "say \"hi\"", "\"", "100%", "%PATH%", "%%", "a^b", "^", "wow!", "!PATH!",
        "a & b", "x|y", "<in>", "C:\\back\\slash\\", "tail\\\"quote", "", "--keep-going",
        "\xC3\xA9 \xD0\x96 \xF0\x9F\x98\x80"};   // "é Ж 😀"
    const std::string recorded = Path("args \xC3\xA9.txt");
    for (const int status : {0, 7, 300}) {
        SCOPED_TRACE(status);
        std::vector<std::string> line = {"--restore", "Team", "--", Recorder(), recorded, std::to_string(status)};
        line.insert(line.end(), arguments.begin(), arguments.end());
        fs::remove(FromText(recorded));
        const Result result = Run(line);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.err, "");
        std::string expected;
        for (const std::string& a : arguments)
            expected += a + "\n";
        EXPECT_EQ(ReadFile(FromText(recorded)), expected);
        EXPECT_EQ(ReadFile(dir / "live" / "config.cfg"), "bind w forward");   // restored before it ran
    }
}

TEST_F(WindowsWrapper, AFailedRestoreRunsTheProgramOnlyWithKeepGoing) {
    const std::string recorded = Path("ran.txt");
    const Result refused = Run({"--restore", "NoSave", "--", Recorder(), recorded, "0", "ran"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, std::string(rules::kDestinationHasNoData) + "\n");
    EXPECT_FALSE(fs::exists(FromText(recorded)));
    const Result kept = Run({"--keep-going", "--restore", "NoSave", "--", Recorder(), recorded, "3", "ran"});
    EXPECT_EQ(kept.status, 3);
    EXPECT_EQ(ReadFile(FromText(recorded)), "ran\n");
}

TEST_F(WindowsWrapper, AProgramThatCannotStart) {
    const Result result = Run({"--restore", "Team", "--", Path("no such game.exe"), "-x"});
    EXPECT_EQ(result.status, cli::kExitCannotStart);
    EXPECT_EQ(result.err.rfind("Cannot run \"" + Path("no such game.exe") + "\": ", 0), 0u) << result.err;
}

// The wrapper as a process of its own, the way a launcher starts it and the Task Manager ends it.
class WindowsWrapperProcess : public WindowsWrapper {
protected:
    ScopedEnv lock{"BRINDLECAST_TEST_WINDOW_LOCK", windowLock.c_str()};

    WindowsChild StartWrapper(const std::vector<std::string>& command) {
        std::wstring line = L"\"" + (kHelpers / "command_line_program.exe").wstring() + L"\" --restore Team --";
        for (const std::string& argument : command)
            line += L" \"" + FromText(argument).wstring() + L"\"";
        return WindowsChild::Start(line, dir.path().wstring());
    }

    // The number of the process that wrote "pid N" into `file`, once it has (0 if none did in time).
    static DWORD RecordedProcess(const fs::path& file) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            if (fs::exists(file, error)) {
                const std::string text = ReadFile(file);
                const std::size_t at = text.find("pid ");
                if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                    return static_cast<DWORD>(std::stoul(text.substr(at + 4)));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
};

TEST_F(WindowsWrapperProcess, EndingTheWrapperEndsTheProgramItRuns) {
    const fs::path recorded = dir / "running.txt";
    WindowsChild wrapper = StartWrapper({Recorder(), Text(recorded), "wait"});
    ASSERT_TRUE(wrapper.Started());
    const DWORD id = RecordedProcess(recorded);
    ASSERT_NE(id, 0u) << "the wrapped program never started";
    WindowsChild game(id);
    ASSERT_TRUE(game.Started());
    EXPECT_FALSE(game.EndsWithin(std::chrono::milliseconds(0)));

    wrapper.Kill(9);
    ASSERT_TRUE(wrapper.EndsWithin(std::chrono::seconds(20)));
    // The program would run on for a minute by itself.
    EXPECT_TRUE(game.EndsWithin(std::chrono::seconds(20))) << "the wrapped program outlived the wrapper";
}

TEST_F(WindowsWrapperProcess, WhatTheProgramLeftRunningGoesOnWhenItEndsByItself) {
    const fs::path recorded = dir / "launched.txt";
    WindowsChild wrapper = StartWrapper({Recorder(), Text(dir / "launcher.txt"), "launch", Text(recorded)});
    ASSERT_TRUE(wrapper.Started());
    ASSERT_TRUE(wrapper.EndsWithin(std::chrono::seconds(60)));
    EXPECT_EQ(wrapper.ExitStatus(), 0u);
    const DWORD id = RecordedProcess(recorded);
    ASSERT_NE(id, 0u) << "the launcher started nothing";
    WindowsChild game(id);
    ASSERT_TRUE(game.Started());
    EXPECT_FALSE(game.EndsWithin(std::chrono::seconds(2))) << "the launched program ended with the wrapper";
}

TEST_F(WindowsWrapperProcess, EndsWithTheProgramsWholeStatusAndNamesItInUtf8) {
    // Every 32 bits of the status: a crash's 0xC0000005 too.
    for (const DWORD status : {0UL, 300UL, 0xC0000005UL}) {
        SCOPED_TRACE(status);
        WindowsChild wrapper = StartWrapper({Recorder(), Text(dir / "status.txt"), std::to_string(status)});
        ASSERT_TRUE(wrapper.Started());
        ASSERT_TRUE(wrapper.EndsWithin(std::chrono::seconds(60)));
        EXPECT_EQ(wrapper.ExitStatus(), status);
    }
    // The message for a program that cannot start, with its name whole, in a redirected stream.
    const std::string game = Path("\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0 \xF0\x9F\x98\x80.exe");   // "игра 😀.exe"
    const int status = platform::RunCommandInterpreter("\"\"" + Text(kHelpers / "command_line_program.exe") +
                                                       "\" --restore Team -- \"" + game + "\" 2>err.txt\"");
    EXPECT_EQ(status, cli::kExitCannotStart);
    EXPECT_EQ(ReadFile(dir / "err.txt").rfind("Cannot run \"" + game + "\": ", 0), 0u) << ReadFile(dir / "err.txt");
}

// The command line as users start it: a program of its own, its output redirected by cmd.exe.
class WindowsCommandLineProgram : public WindowsCommandLine {
protected:
    ScopedEnv lock{"BRINDLECAST_TEST_WINDOW_LOCK", windowLock.c_str()};
    struct Output {
        int status;
        std::string out, err;   // the bytes of the files cmd.exe redirected them to
    };
    std::string programName = "command_line_program.exe";
    // Runs the program through cmd.exe with `arguments` (already quoted as cmd takes them).
    void ExpectNamesWhole(const std::string& cafe, const std::string& team, const std::string& smile);
    Output Start(const std::string& arguments) {
        const std::string program = Text(kHelpers / programName);
        const int status = platform::RunCommandInterpreter("\"\"" + program + "\" " + arguments +
                                                           " >out.txt 2>err.txt\"");
        return {status, ReadFile(dir / "out.txt"), ReadFile(dir / "err.txt")};
    }
};

TEST_F(WindowsCommandLineProgram, RedirectedOutputIsTheUtf8OfEveryName) {
    const std::string cafe = "Caf\xC3\xA9", team = "\xD0\x9A\xD0\xBE\xD0\xBC\xD0\xB0\xD0\xBD\xD0\xB4\xD0\xB0",
                      smile = "\xF0\x9F\x98\x80 Smile";   // "Café", "Команда", "😀 Smile"
    WriteIni({{cafe, Path(cafe), Path("saves")}, {team, Path(team), Path("s2")}, {smile, Path("x"), Path("s3")}});

    for (const char* program : {"command_line_program.exe", "command_line_program_without_manifest.exe"}) {
        SCOPED_TRACE(program);
        programName = program;
        ExpectNamesWhole(cafe, team, smile);
    }
}

void WindowsCommandLineProgram::ExpectNamesWhole(const std::string& cafe, const std::string& team,
                                                 const std::string& smile) {
    const Output list = Start("--list");
    EXPECT_EQ(list.status, 0) << list.err;
    // Text mode: lines end as Windows text files do.
    EXPECT_EQ(list.out, cafe + "\tfolder\t" + Path(cafe) + "\t" + Path("saves") + "\r\n" + team + "\tfolder\t" +
                            Path(team) + "\t" + Path("s2") + "\r\n" + smile + "\tfolder\t" + Path("x") + "\t" +
                            Path("s3") + "\r\n");
    EXPECT_EQ(list.err, "");

    // A name on the command line reaches the program whole, and its messages give it back.
    const std::string nobody = "\xD0\x9D\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80";   // "Нет 😀"
    const Output missing = Start("--backup \"" + nobody + "\"");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "There is no configuration called \"" + nobody + "\" in " + Path(kConfigFileName) + ".\r\n");

    const Output help = Start("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--restore NAME -- COMMAND [ARGS...]"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find('\n'), help.out.find("\r\n") + 1);   // not "\r\r\n"
}

TEST_F(WindowsCommandLineProgram, AnOpenWindowKeepsTheConfigurationFileAsItIs) {
    WriteSettingsTree(FromText(Path("live")));
    WriteIni({{"Team", Path("live"), Path("saves")}});
    const std::string before = ReadFile(dir / kConfigFileName);
    {
        CInstanceLock window(windowLock);
        ASSERT_TRUE(window.IsHeld());
        const Output held = Start("--backup Team");
        EXPECT_EQ(held.status, 0) << held.err;
        EXPECT_NE(held.err.find("Brindlecast's window is open"), std::string::npos) << held.err;
        EXPECT_EQ(ReadFile(dir / kConfigFileName), before);
    }
    EXPECT_EQ(Start("--backup Team").status, 0);
    EXPECT_NE(ReadFile(dir / kConfigFileName), before);
}

} // namespace
