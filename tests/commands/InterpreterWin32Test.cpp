// The Windows interpreter: every line runs through the real cmd.exe and its xcopy, copy, rmdir,
// move and attrib. Under Wine these are Wine's own; where Wine's behaviour differs from Windows
// the test says so and keeps the Windows expectation wherever Wine meets it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/CommandLine.h"
#include "commands/Interpreter.h"
#include "platform/CommandInterpreter.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Paths as the program holds them: UTF-8 text with backslashes.
std::string Text(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

fs::path FromText(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// Wine's cmd, xcopy and attrib stand in for Windows' own in the test runs on Linux.
bool RunningUnderWine() {
    return fs::exists("C:\\windows\\system32\\wineboot.exe");
}

bool IsReadOnly(const fs::path& file) {
    return (fs::status(file).permissions() & fs::perms::owner_write) == fs::perms::none;
}

TEST(WindowsInterpreter, ExitCodeOfTheLineComesBack) {
    EXPECT_EQ(platform::RunCommandInterpreter("exit 0"), 0);
    EXPECT_EQ(platform::RunCommandInterpreter("exit 7"), 7);
    EXPECT_EQ(platform::RunCommandInterpreter("exit 267"), 267);
}

TEST(WindowsInterpreter, XCopyCopiesTheWholeTreeIntoANewFolderWithNonAsciiNames) {
    TempDir dir;
    const std::string source = Text(dir / "Spiel \xC3\xBC" / "profiles");   // "Spiel ü"
    const std::string save = Text(dir.path()) + "\\Sicherung \xC3\xA9";        // "Sicherung é"
    WriteFile(FromText(source) / "player.cfg", "bind x");
    WriteFile(FromText(source) / "sub \xE2\x82\xAC" / "deep.cfg", "deep");      // "sub €"
    fs::create_directories(FromText(source) / "empty");
    WriteFile(FromText(source) / "hidden.cfg", "h");
    ASSERT_EQ(platform::RunCommandInterpreter("attrib +h \"" + source + "\\hidden.cfg\""), 0);

    EXPECT_EQ(ExecuteCommand(BackupDirectoryCommand(source, save)), 0);
    EXPECT_EQ(ReadFile(FromText(save) / "player.cfg"), "bind x");
    EXPECT_EQ(ReadFile(FromText(save) / "sub \xE2\x82\xAC" / "deep.cfg"), "deep");
    EXPECT_EQ(ReadFile(FromText(save) / "hidden.cfg"), "h");   // /H
    EXPECT_TRUE(fs::is_directory(FromText(save) / "empty"));   // /E
}

TEST(WindowsInterpreter, XCopyReplacesReadOnlyTargets) {
    TempDir dir;
    WriteFile(dir / "from" / "a.cfg", "new");
    WriteFile(dir / "to" / "a.cfg", "old");
    fs::permissions(dir / "to" / "a.cfg", fs::perms::owner_write, fs::perm_options::remove);
    ASSERT_TRUE(IsReadOnly(dir / "to" / "a.cfg"));
    EXPECT_EQ(ExecuteCommand(RestoreDirectoryCommand(Text(dir / "from"), Text(dir / "to"))), 0);   // /R /Y
    EXPECT_EQ(ReadFile(dir / "to" / "a.cfg"), "new");
}

TEST(WindowsInterpreter, XCopyOfAMissingFolderFails) {
    TempDir dir;
    EXPECT_NE(ExecuteCommand(BackupDirectoryCommand(Text(dir / "missing"), Text(dir / "save"))), 0);
}

TEST(WindowsInterpreter, CopyOneFileIntoAFolderOrOverAFile) {
    TempDir dir;
    WriteFile(dir / "live" / "TeamSpeak.Conf", "conf");
    fs::create_directories(dir / "save");
    EXPECT_EQ(ExecuteCommand(BackupFileCommand(Text(dir / "live"), "TeamSpeak.Conf", Text(dir / "save"), '\\')), 0);
    EXPECT_EQ(ReadFile(dir / "save" / "TeamSpeak.Conf"), "conf");

    WriteFile(dir / "save" / "TeamSpeak.Conf", "saved");
    EXPECT_EQ(ExecuteCommand(RestoreFileCommand(Text(dir / "save"), "TeamSpeak.Conf", Text(dir / "live"), '\\')), 0);
    EXPECT_EQ(ReadFile(dir / "live" / "TeamSpeak.Conf"), "saved");

    EXPECT_NE(ExecuteCommand(ImportFileCommand(Text(dir / "nothing.cfg"), Text(dir / "live"))), 0);
}

TEST(WindowsInterpreter, FirstStartCopyMakesTheMarkerOnce) {
    TempDir dir;
    WriteFile(dir / "Brindlecast.ico", "icon");
    testing_support::ScopedWorkingDirectory cwd(dir.path());
    EXPECT_EQ(ExecuteCommand(FirstStartMarkerCommand()), 0);
    EXPECT_EQ(ReadFile(dir / "Brindlecast.Read"), "icon");
}

TEST(WindowsInterpreter, RmdirRemovesTheTreeWithReadOnlyFiles) {
    TempDir dir;
    const fs::path save = dir / "Sicherung \xC3\xBC";
    WriteFile(save / "a" / "b.cfg", "b");
    fs::permissions(save / "a" / "b.cfg", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(ExecuteCommand(DeleteCommand(Text(save))), 0);
    EXPECT_FALSE(fs::exists(save));
    // Windows answers a missing folder with 2 ("The system cannot find the file specified");
    // Wine 8's rmdir prints its message but leaves error level 0.
    const int missing = ExecuteCommand(DeleteCommand(Text(dir / "missing")));
    if (!RunningUnderWine()) {
        EXPECT_EQ(missing, 2);
    }
}

TEST(WindowsInterpreter, MoveRenamesTheSaveFolder) {
    TempDir dir;
    WriteFile(dir / "Old" / "x.cfg", "x");
    EXPECT_EQ(ExecuteCommand(RenameCommand(Text(dir / "Old"), Text(dir.path()), "N\xC3\xBC", '\\')), 0);
    EXPECT_FALSE(fs::exists(dir / "Old"));
    EXPECT_EQ(ReadFile(FromText(Text(dir.path()) + "\\N\xC3\xBC") / "x.cfg"), "x");
}

TEST(WindowsInterpreter, AttribMakesTheHelpFileReadOnly) {
    TempDir dir;
    WriteFile(dir / "Brindlecast_HELP.txt", "help");
    testing_support::ScopedWorkingDirectory cwd(dir.path());
    // The line names the file in other letter case: Windows file names ignore it.
    EXPECT_EQ(ExecuteCommand(ProtectHelpFileCommand()), 0);
    EXPECT_TRUE(IsReadOnly(dir / "Brindlecast_HELP.txt"));
}

TEST(WindowsInterpreter, LinesThatCmdWouldExpandAreRefusedAndRunNothing) {
    TempDir dir;
    for (const char* name : {"a%TEMP%b", "a%b"}) {
        SCOPED_TRACE(name);
        WriteFile(dir / name / "keep.cfg", "keep");
        EXPECT_EQ(ExecuteCommand(DeleteCommand(Text(dir / name))), 1);
        EXPECT_EQ(ReadFile(dir / name / "keep.cfg"), "keep");
    }
}

TEST(WindowsInterpreter, ShortcutScriptRunsToItsEndBeforeTheCallReturns) {
    TempDir dir;
    testing_support::ScopedWorkingDirectory cwd(dir.path());
    // A script that takes a moment and then leaves a file: a caller that did not wait would find
    // no file, and would remove the script under the running host.
    WriteFile(dir / "Brindlecast.vbs",
              // A busy wait: Wine 8's script host has no WScript.Sleep.
              "start = Timer\r\n"
              "Do While Timer - start < 1.5\r\n"
              "Loop\r\n"
              "Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
              "Set f = fso.CreateTextFile(\"done.txt\", True)\r\n"
              "f.Write \"done\"\r\n"
              "f.Close\r\n");
    EXPECT_EQ(ExecuteCommand(InstallShortcutCommand("Brindlecast.vbs", "")), 0);
    EXPECT_EQ(ReadFile(dir / "done.txt"), "done");
}

TEST(WindowsInterpreter, AWatchedLineHandsOverEveryLineItPrintsAndItsStatus) {
    std::vector<std::string> lines;
    platform::InterpreterWatcher watcher;
    watcher.line = [&](const std::string& line) {
        lines.push_back(line);
        return true;
    };
    const platform::WatchedRun run = platform::RunCommandInterpreterWatched("echo one& echo two  words& exit 3", watcher);
    EXPECT_FALSE(run.ended);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two  words"}));
}

// A tree of many files whose printed names fill many times what the pipe holds: xcopy cannot run
// ahead of a reader that stopped reading by more than that.
class WatchedTreeCopy : public testing::Test {
protected:
    static constexpr int kFiles = 300;
    TempDir dir;
    std::string source, save;
    // Half the files in a folder whose name the console's code page may not hold.
    void MakeTree(const std::string& evenFolder) {
        source = Text(dir / "live");
        save = Text(dir.path()) + "\\Sicherung \xC3\xA9";   // "Sicherung é"
        const std::string longName(120, 'n');
        for (int i = 0; i < kFiles; ++i) {
            const std::string folder = i % 2 ? "odd" : evenFolder;
            WriteFile(FromText(source) / folder / (longName + std::to_string(i) + ".cfg"),
                      "file " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7) * 1000, 'x'));
        }
    }
    // Every file the copy left in the target is whole.
    void ExpectOnlyWholeFiles(int& count) const {
        count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(FromText(save))) {
            if (!entry.is_regular_file())
                continue;
            ++count;
            const fs::path relative = fs::relative(entry.path(), FromText(save));
            const std::string copy = ReadFile(entry.path()), original = ReadFile(FromText(source) / relative);
            EXPECT_EQ(copy.size(), original.size()) << Text(relative);
            EXPECT_TRUE(copy == original) << Text(relative);
        }
    }
};

TEST_F(WatchedTreeCopy, ReportsEachFileAsXCopyStartsIt) {
    MakeTree("even \xD0\x96");   // "even Ж"
    std::vector<CopyProgress> seen;
    const CommandReport report = ExecuteCommandReporting(BackupDirectoryCommand(source, save), [&](const CopyProgress& p) {
        seen.push_back(p);
        return true;
    });
    EXPECT_EQ(report.status, 0);
    EXPECT_FALSE(report.stopped);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().filesTotal, static_cast<std::uint64_t>(kFiles));
    EXPECT_EQ(seen.back().filesDone, static_cast<std::uint64_t>(kFiles));
    // One report per file as it starts, counting the files before it; the ASCII names exactly.
    std::set<std::string> started;
    std::uint64_t before = 0;
    for (const CopyProgress& p : seen) {
        EXPECT_GE(p.filesDone, before);
        before = p.filesDone;
        if (!p.currentPath.empty())
            started.insert(p.currentPath);
    }
    EXPECT_EQ(started.size(), static_cast<std::size_t>(kFiles));
    EXPECT_TRUE(started.count(source + "\\odd\\" + std::string(120, 'n') + "1.cfg")) << *started.begin();
    int copied = 0;
    ExpectOnlyWholeFiles(copied);
    EXPECT_EQ(copied, kFiles);
}

TEST_F(WatchedTreeCopy, AStopEndsXCopyBeforeItFinishesAndLeavesNoFilePartWritten) {
    MakeTree("even");
    // xcopy takes a folder's files before its subfolders: the big file comes first, and the stop
    // comes while xcopy is still writing it.
    WriteFile(FromText(source) / "big.bin", std::string(48u << 20, 'b'));
    const CommandReport report = ExecuteCommandReporting(BackupDirectoryCommand(source, save), [&](const CopyProgress& p) {
        return !p.currentPath.ends_with("\\big.bin");
    });
    EXPECT_TRUE(report.stopped);
    EXPECT_NE(report.status, 0);
    EXPECT_TRUE(report.changed);
    EXPECT_EQ(report.failedPath, "");   // the file it was copying was finished whole
    int copied = 0;
    ExpectOnlyWholeFiles(copied);
    EXPECT_GE(copied, 1);   // the big file, made whole
    EXPECT_LT(copied, kFiles);
}

TEST(WindowsInterpreter, AStopBeforeTheCopyStartsCopiesNothing) {
    TempDir dir;
    WriteFile(dir / "live" / "a.cfg", "a");
    const CommandReport report = ExecuteCommandReporting(BackupDirectoryCommand(Text(dir / "live"), Text(dir / "save")),
                                                         [](const CopyProgress&) { return false; });
    EXPECT_TRUE(report.stopped);
    EXPECT_NE(report.status, 0);
    EXPECT_FALSE(report.changed);
    EXPECT_FALSE(fs::exists(dir / "save"));
}

// Paths past the classic limit: xcopy cannot copy them (Wine's crashes on them), so such a copy is
// refused before it starts, naming the path, and writes nothing.
TEST(WindowsInterpreter, AFolderCopyWithAPathLongerThanXCopyTakesIsRefusedWhole) {
    TempDir dir;
    const std::string level(60, 'd');
    const std::string live = Text(dir / "live");
    const std::string deep = live + "\\" + level + "\\" + level + "\\" + level + "\\" + level;
    ASSERT_GT(deep.size() + 9, 260u);
    // Made through the long-path form, which the limit does not apply to.
    WriteFile(fs::path(L"\\\\?\\" + FromText(deep).wstring()) / "deep.cfg", "deep");
    WriteFile(FromText(live) / "top.cfg", "top");
    struct Case {
        std::string from, to;
        std::string within;   // the path named is the first too long of those leading to this one
    };
    const std::string save = Text(dir / "save");
    const std::string longSave = Text(dir.path()) + "\\" + std::string(250, 's');
    // A target that fits, though a file in it would not.
    const std::string fullSave = Text(dir.path()) + "\\" + std::string(259 - Text(dir.path()).size() - 1 - 3, 't');
    WriteFile(dir / "short" / "top.cfg", "top");
    const Case cases[] = {
        {live, save, deep + "\\deep.cfg"},   // a folder or file deep in the source
        {live + "\\" + level, save, deep + "\\deep.cfg"},
        {live, longSave, longSave},            // the target itself
        {Text(dir / "short"), fullSave, fullSave + "\\top.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        for (const bool withProgress : {false, true}) {
            const ProgressCallback progress = withProgress ? [](const CopyProgress&) { return true; }
                                                           : ProgressCallback();
            const CommandReport report = ExecuteCommandReporting(BackupDirectoryCommand(c.from, c.to), progress);
            EXPECT_EQ(report.status, 4);
            EXPECT_GT(report.failedPath.size(), 259u);
            EXPECT_TRUE(c.within.starts_with(report.failedPath)) << report.failedPath;
            EXPECT_TRUE(report.failedPath.size() == c.within.size() || c.within[report.failedPath.size()] == '\\');
            EXPECT_LE(report.failedPath.rfind('\\'), 259u);   // the folder holding it fits: it is the first
            EXPECT_NE(report.cause.find("longer than the 259 characters"), std::string::npos) << report.cause;
            EXPECT_FALSE(report.changed);
            EXPECT_EQ(ExecuteCommand(BackupDirectoryCommand(c.from, c.to)), 4);
            EXPECT_FALSE(fs::exists(fs::path(L"\\\\?\\" + FromText(c.to).wstring())));
        }
    }
    // Up to the limit, the copy runs.
    const std::string fits = Text(dir.path()) + "\\" + std::string(259 - Text(dir.path()).size() - 9, 'f');
    ASSERT_EQ(fits.size() + 8, 259u);
    EXPECT_EQ(ExecuteCommand(BackupDirectoryCommand(Text(dir / "short"), fits)), 0);
    EXPECT_EQ(ReadFile(FromText(fits) / "top.cfg"), "top");
}

} // namespace
