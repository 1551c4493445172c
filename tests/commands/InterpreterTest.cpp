// The in-process interpreter on real trees in temporary folders.
#include "commands/Interpreter.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "commands/RunCommand.h"
#include "platform/FileOps.h"
#include "platform/TemporaryFiles.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::WriteFile;

// Taken once and 400 days back, so a copy that does not carry times over shows a recent time and
// fails the comparison.
const fs::file_time_type kOldTime = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);

// lstat gives the mode of a link itself. The failure value ~0u has bits outside 07777, so a
// missing entry cannot match an expected mode.
unsigned Mode(const fs::path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : ~0u;
}

// ASSERT macros need a void function, and a failure returns from this helper only: the calling
// test is marked as failed but goes on.
void SetMode(const fs::path& path, unsigned mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Everything below `root`, one line per entry: kind, mode, times, contents or link text. Links are
// described, never followed.
std::map<std::string, std::string> Describe(const fs::path& root) {
    // Keys are relative to the root, so trees in different places compare equal. The root's own
    // mode and time are not in the map; tests that care about them must ask separately.
    std::map<std::string, std::string> entries;
    // These are the throwing forms of the iterator: a folder this process cannot open ends the
    // test with an exception instead of being passed over.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const std::string relative = path.lexically_relative(root).string();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            entries[relative] = "vanished";
            continue;
        }
        const std::string mode = std::to_string(st.st_mode & 07777);
        // The nanoseconds are not padded with zeros, so 5 ns reads as ".5". That serves for
        // comparing two entries but is not a decimal fraction.
        const std::string mtime = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        // Links are described without mode and time, and special entries without time, so a
        // difference there does not make two maps unequal.
        if (S_ISLNK(st.st_mode))
            entries[relative] = "link -> " + fs::read_symlink(path).string();
        else if (S_ISDIR(st.st_mode))
            entries[relative] = "dir " + mode + " " + mtime;
        else if (S_ISREG(st.st_mode))
            entries[relative] = "file " + mode + " " + mtime + " " + ReadFile(path);
        else
            entries[relative] = "special " + mode;
    }
    return entries;
}

// Looks for the prefix only, wider than the exact pattern in the Leftovers cases, and counts
// folders as well as files. rfind with position 0 compares just the start of the name.
bool HasTemporaryFiles(const fs::path& root) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename().string().rfind(".brindlecast-", 0) == 0)
            return true;
    }
    return false;
}

// Permission bits do not stop root, and only root may mount or give files away, so tests that
// depend on either skip themselves by this answer.
bool RunningAsRoot() { return ::geteuid() == 0; }

// Fails the test when the pipe cannot be made; MakeFifoEntry further down returns false instead,
// so that its test can be skipped.
void MakeFifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// Makes writes beyond `bytes` fail in this process for one scope (the signal that would end the
// process is ignored meanwhile), a write failure that hits root too.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        // Must come before the limit falls: with the signal ignored, a write past the limit
        // returns EFBIG instead of ending the process.
        m_PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_Previous);
        struct rlimit limit = m_Previous;
        // Only the soft limit goes down. The hard limit stays, which is what allows a process
        // without privileges to raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_Previous);
        // Restored after the limit, the reverse of the constructor's order, so there is no moment
        // in which the limit holds and the signal would still be deadly.
        std::signal(SIGXFSZ, m_PreviousHandler);
    }

private:
    struct rlimit m_Previous {};
    void (*m_PreviousHandler)(int) = nullptr;
};

// Gives each test a temporary folder of its own, with a sample tree in `source` and a folder
// `outside` that one of the tree's links points to. The tests act through XCopy and CopyY or run
// other command lines, then compare Describe maps taken before and after.
class Interpreter : public ::testing::Test {
protected:
    void SetUp() override {
        // The only file in `outside`: a changed description of that folder means that something
        // was written or deleted through a link.
        WriteFile(outside / "secret.txt", "outside the tree");
        MakeSampleTree(source);
    }

    // Hidden files and folders, an empty folder, nesting, odd modes, and three kinds of links.
    void MakeSampleTree(const fs::path& root) {
        WriteFile(root / "settings.ini", "[Main]\r\nValue=1\r\n");
        WriteFile(root / ".hidden", "hidden file");
        fs::create_directories(root / "empty");
        // The explicit length keeps the leading NUL, where a C string would end: four escaped
        // bytes and the seven of " binary" make 11. The blank also ends the \xff escape, which
        // would otherwise take in the "b".
        WriteFile(root / "nested" / "deeper" / "data.bin", std::string("\0\1\2\xff binary", 11));
        WriteFile(root / "nested" / ".hiddendir" / "y.cfg", "y");
        WriteFile(root / "run.sh", "#!/bin/sh\n");
        SetMode(root / "run.sh", 0755);
        WriteFile(root / "readonly.txt", "read only");
        SetMode(root / "readonly.txt", 0444);
        fs::create_symlink("settings.ini", root / "link-inside");
        fs::create_symlink(outside, root / "link-outside");
        fs::create_symlink("nowhere", root / "dangling");
        for (const char* file : {"settings.ini", ".hidden", "nested/deeper/data.bin", "run.sh", "readonly.txt"})
            fs::last_write_time(root / file, kOldTime);
        // Folders get their time after everything is made, because each new entry sets its
        // folder's time to now. The root and y.cfg keep recent times.
        for (const char* folder : {"empty", "nested/deeper", "nested/.hiddendir", "nested"})
            fs::last_write_time(root / folder, kOldTime);
    }

    // Runs the backup line for folders. The restore and import lines for folders carry the same
    // operation, CommandOp::XCopy, so they are covered by these tests too.
    int XCopy(const fs::path& from, const fs::path& to, const ProgressCallback& progress = {}) {
        return ExecuteCommand(BackupDirectoryCommand(from.string(), to.string()), progress);
    }
    // Runs the import line because its builder passes the target through unchanged, be it a file
    // or a folder; the file backup builder would join a folder and a name.
    int CopyY(const fs::path& from, const fs::path& to, const ProgressCallback& progress = {}) {
        return ExecuteCommand(ImportFileCommand(from.string(), to.string()), progress);
    }

    // Has to stay the first member: the two paths below are built from it, and members are
    // initialised in the order of declaration.
    TempDir temp;
    fs::path source = temp / "source";
    fs::path outside = temp / "outside";
};

// ---------------------------------------------------------------------------------------------
// xcopy /E /I /H /R /Y

TEST_F(Interpreter, XCopyCopiesTheWholeTreeIntoAMissingTarget) {
    const auto before = Describe(source);
    // Neither "saves" nor "one" exists yet, so the copy has to make the missing parents as well.
    const fs::path target = temp / "saves" / "one" / "Alpha";

    ASSERT_EQ(XCopy(source, target), 0);

    EXPECT_EQ(Describe(target), before);   // hidden, empty, nested, modes, times, links as links
    EXPECT_EQ(Describe(source), before);
    EXPECT_TRUE(fs::is_symlink(target / "link-outside"));
    EXPECT_FALSE(fs::exists(target / "source"));   // the contents, not the folder itself
    // Had the link been copied as a folder, link-outside/secret.txt would turn up in this map.
    for (const auto& [path, what] : Describe(target))
        EXPECT_EQ(path.find("secret"), std::string::npos) << "followed a link out of the tree: " << path;
    EXPECT_EQ(Describe(outside).size(), 1u);
}

TEST_F(Interpreter, XCopyReplacesExistingFilesReadOnlyOnesTooAndKeepsTheRest) {
    const fs::path target = temp / "save";
    WriteFile(target / "settings.ini", "old settings that were longer than the new ones");
    // xcopy replaces a read-only file, whereas copy /Y refuses one, as the ReadOnlyTarget case
    // below shows.
    SetMode(target / "settings.ini", 0444);
    WriteFile(target / "nested" / "deeper" / "data.bin", "old");
    WriteFile(target / "extra.txt", "kept");
    // Replacing data.bin needs write permission on its folder, which 0555 denies to any user but
    // root, so the copy has to get past the folder's mode.
    SetMode(target / "nested" / "deeper", 0555);
    fs::create_symlink("settings.ini", target / "dangling");   // a link where a link goes

    ASSERT_EQ(XCopy(source, target), 0);

    EXPECT_EQ(ReadFile(target / "settings.ini"), "[Main]\r\nValue=1\r\n");
    EXPECT_EQ(Mode(target / "settings.ini"), Mode(source / "settings.ini"));
    EXPECT_EQ(ReadFile(target / "nested" / "deeper" / "data.bin"), std::string("\0\1\2\xff binary", 11));
    EXPECT_EQ(ReadFile(target / "extra.txt"), "kept");
    EXPECT_EQ(fs::read_symlink(target / "dangling"), "nowhere");
    EXPECT_FALSE(HasTemporaryFiles(target));

    // Run again over its own result: nothing changes.
    const auto after = Describe(target);
    ASSERT_EQ(XCopy(source, target), 0);
    EXPECT_EQ(Describe(target), after);
}

// Links found inside the target are replaced, in contrast to a link given as the target itself,
// which the next test expects to be followed. Going through the first one would put
// deeper/data.bin into `elsewhere`; going through the second would overwrite victim.ini.
TEST_F(Interpreter, XCopyNeverWritesThroughLinksStandingInTheTarget) {
    const fs::path target = temp / "save";
    const fs::path elsewhere = temp / "elsewhere";
    WriteFile(elsewhere / "victim.ini", "must stay");
    fs::create_directories(target);
    fs::create_symlink(elsewhere, target / "nested");                       // where a folder goes
    fs::create_symlink(elsewhere / "victim.ini", target / "settings.ini");  // where a file goes
    const auto elsewhereBefore = Describe(elsewhere);

    ASSERT_EQ(XCopy(source, target), 0);

    EXPECT_EQ(Describe(elsewhere), elsewhereBefore);
    EXPECT_FALSE(fs::is_symlink(target / "nested"));
    EXPECT_TRUE(fs::is_regular_file(target / "nested" / "deeper" / "data.bin"));
    EXPECT_FALSE(fs::is_symlink(target / "settings.ini"));
    EXPECT_EQ(ReadFile(target / "settings.ini"), "[Main]\r\nValue=1\r\n");
}

TEST_F(Interpreter, XCopyFollowsALinkGivenAsSourceOrTarget) {
    // Wine reaches its drives through links (dosdevices/c: -> ../drive_c).
    fs::create_directory_symlink(source, temp / "source-link");
    fs::create_directories(temp / "real-save");
    fs::create_directory_symlink(temp / "real-save", temp / "save-link");
    ASSERT_EQ(XCopy(temp / "source-link", temp / "save-link"), 0);
    // The link given as target must survive: the contents land in the folder behind it, and the
    // link is not swapped for a new folder.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(temp / "save-link")));
    EXPECT_EQ(Describe(temp / "real-save"), Describe(source));
}

TEST_F(Interpreter, WalksRefuseTreesDeeperThanAnySettingsTree) {
    fs::path deep = temp / "deep";
    fs::create_directories(deep);
    {
        // Each level is made relative to the one before, so mkdir and chdir see one letter instead
        // of a path that grows to more than 2200 bytes.
        ScopedWorkingDirectory inside(deep);
        for (int level = 0; level < 1100; ++level) {
            ASSERT_EQ(::mkdir("d", 0755), 0);
            ASSERT_EQ(::chdir("d"), 0);
        }
    }
    // 5 is the level of a copy that ended part way; 4 is kept for copies that changed nothing.
    EXPECT_EQ(XCopy(temp / "deep", temp / "save"), 5);
    EXPECT_NE(ExecuteCommand(DeleteCommand((temp / "deep").string())), 0);
}

// The walk yields no entry at all, so making the target must not hang on copying something into
// it.
TEST_F(Interpreter, XCopyOfAnEmptyFolderMakesTheTarget) {
    fs::create_directories(temp / "nothing");
    ASSERT_EQ(XCopy(temp / "nothing", temp / "save"), 0);
    EXPECT_TRUE(fs::is_directory(temp / "save"));
}

// Faults that keep xcopy from starting: error level 4, the source as it was, nothing made.
struct XCopyStartFault {
    const char* name;
    // The fixture's paths exist only at run time, so the static table holds functions that receive
    // them and set up the fault.
    std::function<void(const fs::path& temp, const fs::path& source)> prepare;
    const char* from;   // relative to the temporary folder
    const char* to;
};

void PrintTo(const XCopyStartFault& c, std::ostream* os) { *os << c.name; }

// WithParamInterface only adds the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the one from Interpreter.
class XCopyCannotStart : public Interpreter, public ::testing::WithParamInterface<XCopyStartFault> {};

TEST_P(XCopyCannotStart, FailsWithFourAndChangesNothing) {
    const XCopyStartFault& c = GetParam();
    c.prepare(temp.path(), source);
    // Taken after prepare, so the files of the fault itself belong to the starting state. It spans
    // the whole temporary folder, and a folder made in any place by the failed copy would show.
    const auto before = Describe(temp.path());

    EXPECT_EQ(XCopy(temp / c.from, temp / c.to), 4);

    EXPECT_EQ(Describe(temp.path()), before);
}

// A target inside its source would feed the walk its own output. The last two rows get there
// through a link, which a comparison of path texts would miss; in the very last, "save/deeper"
// does not exist, so the existing part "alias" has to be resolved first.
const XCopyStartFault kXCopyStartFaults[] = {
    {"MissingSource", [](const fs::path&, const fs::path&) {}, "missing", "save"},
    {"SourceIsAFile", [](const fs::path& t, const fs::path&) { WriteFile(t / "file", "f"); }, "file", "save"},
    {"TargetIsAFile", [](const fs::path& t, const fs::path&) { WriteFile(t / "save", "a file"); }, "source", "save"},
    {"TargetBelowAFile", [](const fs::path& t, const fs::path&) { WriteFile(t / "save", "a file"); }, "source",
     "save/deeper"},
    {"TargetInsideSource", [](const fs::path&, const fs::path&) {}, "source", "source/nested/save"},
    {"TargetIsSourceThroughALink",
     [](const fs::path& t, const fs::path& s) { fs::create_directory_symlink(s, t / "alias"); }, "source", "alias"},
    {"TargetBelowSourceThroughALink",
     [](const fs::path& t, const fs::path& s) { fs::create_directory_symlink(s / "nested", t / "alias"); },
     "source", "alias/save/deeper"},
};

INSTANTIATE_TEST_SUITE_P(Faults, XCopyCannotStart, ::testing::ValuesIn(kXCopyStartFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Interpreter, XCopyStopsAtAnEntryItCannotCopyAndSaysWhichAndWhy) {
    // The folder is made first, then writing its file fails: part way, whatever the listing order.
    WriteFile(temp / "one" / "folder" / "big.bin", std::string(1 << 20, 'b'));
    const fs::path target = temp / "save";
    const auto before = Describe(temp / "one");
    CommandReport report;
    {
        // The file has 1 MiB and the limit is 64 KiB, so the write fails with EFBIG, whose system
        // text is the cause expected below.
        ScopedFileSizeLimit limit(64 * 1024);
        report = ExecuteCommandReporting(BackupDirectoryCommand((temp / "one").string(), target.string()));
    }
    // 5 and `changed` go together: the folder had been made in the target before the write failed.
    EXPECT_EQ(report.status, 5);
    EXPECT_TRUE(report.changed);
    // The report gives the name the file was to have, not the temporary name it was being written
    // under.
    EXPECT_EQ(report.failedPath, (target / "folder" / "big.bin").string());
    EXPECT_EQ(report.cause, "File too large");
    EXPECT_TRUE(report.skipped.empty());
    EXPECT_EQ(Describe(temp / "one"), before);
    EXPECT_FALSE(fs::exists(target / "folder" / "big.bin"));   // never a piece under its name
    EXPECT_FALSE(HasTemporaryFiles(target));
}

TEST_F(Interpreter, XCopyThatCannotCopyTheOnlyEntryFailsWithFour) {
    WriteFile(temp / "one" / "settings.ini", "x");
    // In the target, settings.ini is a folder with something in it. The file of that name cannot
    // take its place, and the folder must not be cleared away for it.
    WriteFile(temp / "save" / "settings.ini" / "inside", "a folder's file");
    const auto before = Describe(temp / "save");

    const CommandReport report =
        ExecuteCommandReporting(BackupDirectoryCommand((temp / "one").string(), (temp / "save").string()));

    // No other entry could have been copied before the fault, hence 4 and an unchanged target,
    // where the test before expects 5.
    EXPECT_EQ(report.status, 4);
    EXPECT_FALSE(report.changed);
    EXPECT_EQ(report.failedPath, (temp / "save" / "settings.ini").string());
    EXPECT_EQ(Describe(temp / "save"), before);
}

TEST_F(Interpreter, XCopyWithAnUnreadableFileFails) {
    if (RunningAsRoot())
        GTEST_SKIP() << "root reads files without read permission";
    SetMode(source / "nested" / "deeper" / "data.bin", 0);
    // Whether other entries are copied first depends on the listing order, so 4 and 5 are both
    // possible and only success is ruled out.
    EXPECT_NE(XCopy(source, temp / "save"), 0);
}

TEST_F(Interpreter, XCopyFailingWhileWritingKeepsTheOldTargetFile) {
    WriteFile(source / "big.bin", std::string(1 << 20, 'b'));
    const fs::path target = temp / "save";
    // Runs without the limit, so the rest of the tree is already in place. big.bin then gets other
    // contents, which tells the old file from a new one.
    XCopy(source, target);
    WriteFile(target / "big.bin", "old big");
    const auto before = Describe(source);
    int status = 0;
    {
        ScopedFileSizeLimit limit(64 * 1024);
        status = XCopy(source, target);
    }
    EXPECT_NE(status, 0);
    // Writing straight into big.bin would have emptied it first; the old text can only survive if
    // the new contents are written elsewhere until they are complete.
    EXPECT_EQ(ReadFile(target / "big.bin"), "old big");
    EXPECT_FALSE(HasTemporaryFiles(target));
    EXPECT_EQ(Describe(source), before);
}

// A progress callback that answers false stops the copy before its next entry: what was copied
// stays whole, nothing is half-written, and the report says it was stopped, not why it failed.
TEST_F(Interpreter, XCopyStopsBeforeItsNextEntryWhenTheCallbackSaysSo) {
    // Each file is filled with a letter taken from its number: 27 % 26 = 1, so file 27 holds "b".
    // Contents that land under a wrong name can therefore be noticed.
    for (int i = 0; i < 50; ++i)
        WriteFile(source / "many" / (std::to_string(i) + ".cfg"), std::string(1000, 'a' + i % 26));
    const fs::path target = temp / "save";
    // The first report waits a little, so the one as the first file starts is due at once: it stops.
    int calls = 0;
    const CommandReport report = ExecuteCommandReporting(BackupDirectoryCommand(source.string(), target.string()),
                                                         [&](const CopyProgress&) {
                                                             std::this_thread::sleep_for(std::chrono::milliseconds(60));
                                                             // True for the first report and false for the
                                                             // second, which is the one that stops the copy.
                                                             return ++calls < 2;
                                                         });
    EXPECT_NE(report.status, 0);
    EXPECT_TRUE(report.stopped);
    EXPECT_FALSE(HasTemporaryFiles(target));
    std::size_t copied = 0;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        // Files of the sample tree may also have been copied before the stop, so only those
        // directly in "many" are counted.
        if (!entry.is_regular_file() || entry.path().parent_path().filename() != "many")
            continue;
        ++copied;
        EXPECT_EQ(ReadFile(entry.path()), ReadFile(source / "many" / entry.path().filename()));
    }
    // How many files got through depends on the listing order; fewer than all 50 is enough to show
    // that the stop took effect.
    EXPECT_LT(copied, 50u);

    // Going on to the end, the same copy finishes.
    EXPECT_EQ(XCopy(source, target, [](const CopyProgress&) { return true; }), 0);
    EXPECT_EQ(Describe(target), Describe(source));
}

TEST_F(Interpreter, XCopyReportsProgressOnTheCallingThread) {
    WriteFile(source / "large.bin", std::string(9 << 20, 'x'));   // comes in more than one part
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        // A link counts as one file of the total. is_symlink has to be asked as well, because the
        // dangling link is no regular file.
        if (entry.is_symlink() || entry.is_regular_file())
            ++files;
        // is_regular_file follows links: without the first test, link-inside would add the size of
        // settings.ini a second time.
        if (!entry.is_symlink() && entry.is_regular_file())
            bytes += entry.file_size();
    }
    std::vector<CopyProgress> reports;
    bool otherThread = false;
    const auto caller = std::this_thread::get_id();

    ASSERT_EQ(XCopy(source, temp / "save",
                    [&](const CopyProgress& p) {
                        // The |= keeps a single report from another thread on record, even when
                        // later ones come from the right thread again.
                        otherThread |= std::this_thread::get_id() != caller;
                        reports.push_back(p);
                        return true;
                    }),
              0);

    ASSERT_GE(reports.size(), 2u);
    EXPECT_FALSE(otherThread);
    // Neither count may ever go back, though two reports in a row may be equal.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].filesDone, reports[i - 1].filesDone);
        EXPECT_GE(reports[i].bytesDone, reports[i - 1].bytesDone);
    }
    EXPECT_EQ(reports.front().filesDone, 0u);
    // Totals are compared in the last report only, where done and total have to meet; earlier
    // reports are not held to any total.
    EXPECT_EQ(reports.back().filesTotal, files);
    EXPECT_EQ(reports.back().filesDone, files);
    EXPECT_EQ(reports.back().bytesTotal, bytes);
    EXPECT_EQ(reports.back().bytesDone, bytes);
}

// ---------------------------------------------------------------------------------------------
// copy /Y and copy

TEST_F(Interpreter, CopyIntoAnExistingFolderKeepsTheName) {
    fs::create_directories(temp / "save");
    ASSERT_EQ(CopyY(source / "settings.ini", temp / "save"), 0);
    EXPECT_EQ(ReadFile(temp / "save" / "settings.ini"), "[Main]\r\nValue=1\r\n");
    EXPECT_EQ(fs::last_write_time(temp / "save" / "settings.ini"), kOldTime);

    // The import line for a folder configuration ends in a separator.
    fs::create_directories(temp / "live");
    // fs::path keeps the trailing separator, so the command receives "live/" as written and has to
    // put run.sh inside that folder.
    ASSERT_EQ(CopyY(source / "run.sh", (temp / "live").string() + "/"), 0);
    EXPECT_EQ(Mode(temp / "live" / "run.sh"), 0755u);
}

TEST_F(Interpreter, CopyToAFileNameCreatesOrReplacesThatFile) {
    ASSERT_EQ(CopyY(source / "settings.ini", temp / "other.ini"), 0);
    EXPECT_EQ(ReadFile(temp / "other.ini"), "[Main]\r\nValue=1\r\n");

    // Longer than the new contents, so a copy that wrote over the file without cutting it off
    // would leave the old tail behind.
    WriteFile(temp / "other.ini", "an older and longer text than the copy");
    ASSERT_EQ(CopyY(source / "settings.ini", temp / "other.ini"), 0);
    EXPECT_EQ(ReadFile(temp / "other.ini"), "[Main]\r\nValue=1\r\n");
    EXPECT_FALSE(HasTemporaryFiles(temp.path()));
}

TEST_F(Interpreter, CopyThroughALinkGivenAsTargetReplacesTheFileItNames) {
    WriteFile(temp / "real.ini", "old");
    // Like the operands of xcopy, a link named as target is followed: the file behind it changes
    // and the link stays.
    fs::create_symlink(temp / "real.ini", temp / "link.ini");
    ASSERT_EQ(CopyY(source / "settings.ini", temp / "link.ini"), 0);
    EXPECT_TRUE(fs::is_symlink(temp / "link.ini"));
    EXPECT_EQ(ReadFile(temp / "real.ini"), "[Main]\r\nValue=1\r\n");
}

// Faults of copy /Y: error level 1 and nothing changed anywhere.
struct CopyFault {
    const char* name;
    std::function<void(const fs::path& temp)> prepare;
    const char* from;
    const char* to;
};

void PrintTo(const CopyFault& c, std::ostream* os) { *os << c.name; }

class CopyFails : public Interpreter, public ::testing::WithParamInterface<CopyFault> {};

TEST_P(CopyFails, WithOneAndChangesNothing) {
    const CopyFault& c = GetParam();
    c.prepare(temp.path());
    const auto before = Describe(temp.path());

    EXPECT_EQ(CopyY(temp / c.from, temp / c.to), 1);

    EXPECT_EQ(Describe(temp.path()), before);
}

// The two OntoItself rows name the same file once directly and once through its folder. For
// PipeAsSource, a blocking open would wait for a writer that never comes, so the kind of the
// source has to be found out without one.
const CopyFault kCopyFaults[] = {
    {"MissingSource", [](const fs::path&) {}, "missing.ini", "copy.ini"},
    {"SourceIsAFolder", [](const fs::path&) {}, "source", "copy.ini"},
    {"TargetFolderMissing", [](const fs::path&) {}, "source/settings.ini", "nowhere/copy.ini"},
    {"TargetFolderWithSeparatorMissing", [](const fs::path&) {}, "source/settings.ini", "nowhere/"},
    {"ReadOnlyTarget",
     [](const fs::path& t) {
         WriteFile(t / "copy.ini", "read-only target");
         // Mode 0444 does not stop a rename over the file, since that needs permission on the
         // folder only. The refusal has to come from looking at the mode, and it is expected for
         // root as well.
         SetMode(t / "copy.ini", 0444);
     },
     "source/settings.ini", "copy.ini"},
    {"TargetIsAFolderEntry",
     [](const fs::path& t) { fs::create_directories(t / "save" / "settings.ini"); }, "source/settings.ini", "save"},
    {"OntoItself", [](const fs::path&) {}, "source/settings.ini", "source/settings.ini"},
    {"OntoItselfThroughItsFolder", [](const fs::path&) {}, "source/settings.ini", "source"},
    {"PipeAsSource", [](const fs::path& t) { MakeFifo(t / "pipe"); }, "pipe", "copy.ini"},
};

INSTANTIATE_TEST_SUITE_P(Faults, CopyFails, ::testing::ValuesIn(kCopyFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Interpreter, CopyFailingWhileWritingKeepsTheOldTarget) {
    WriteFile(temp / "big.bin", std::string(1 << 20, 'b'));
    WriteFile(temp / "target.bin", "the only copy");
    int status = 0;
    {
        ScopedFileSizeLimit limit(64 * 1024);
        status = CopyY(temp / "big.bin", temp / "target.bin");
    }
    // copy gives 1 whether it fails at the start or in the middle of writing; only xcopy tells the
    // two apart, with 4 and 5.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFile(temp / "target.bin"), "the only copy");
    EXPECT_EQ(fs::file_size(temp / "big.bin"), 1u << 20);
    EXPECT_FALSE(HasTemporaryFiles(temp.path()));
}

TEST_F(Interpreter, CopyFailingWhileWritingANewFileLeavesNoPiece) {
    WriteFile(temp / "big.bin", std::string(1 << 20, 'b'));
    fs::create_directories(temp / "save");
    int status = 0;
    {
        ScopedFileSizeLimit limit(64 * 1024);
        status = CopyY(temp / "big.bin", temp / "save");
    }
    EXPECT_EQ(status, 1);
    // An empty folder rules out both a piece under the real name and a temporary file left behind.
    EXPECT_TRUE(fs::is_empty(temp / "save"));
}

TEST_F(Interpreter, CopyReportsItsOneFile) {
    std::vector<CopyProgress> reports;
    ASSERT_EQ(CopyY(source / "settings.ini", temp / "copy.ini",
                    [&](const CopyProgress& p) {
                        reports.push_back(p);
                        return true;
                    }),
              0);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.back().filesTotal, 1u);
    EXPECT_EQ(reports.back().filesDone, 1u);
    EXPECT_EQ(reports.back().bytesDone, fs::file_size(source / "settings.ini"));
}

TEST_F(Interpreter, CopyWithoutReplaceMakesTheMarkerOnlyOnce) {
    // The marker line has bare file names as operands, so the working directory decides which
    // files it means.
    ScopedWorkingDirectory inside(temp.path());
    // The length is given because the first byte is NUL: four escaped bytes and "icon" make 8.
    WriteFile(temp / "Brindlecast.ico", std::string("\0\0\1\0icon", 8));

    ASSERT_EQ(ExecuteCommand(FirstStartMarkerCommand()), 0);
    EXPECT_EQ(ReadFile(temp / "Brindlecast.Read"), std::string("\0\0\1\0icon", 8));

    WriteFile(temp / "Brindlecast.Read", "already here");
    // CopyNoReplace differs from copy /Y here: an existing target is an error and keeps its
    // contents.
    EXPECT_EQ(ExecuteCommand(FirstStartMarkerCommand()), 1);
    EXPECT_EQ(ReadFile(temp / "Brindlecast.Read"), "already here");
}

// ---------------------------------------------------------------------------------------------
// rmdir /s /q

TEST_F(Interpreter, RemoveTreeTakesReadOnlyEntriesAndOnlyTheLinksToOutside) {
    const fs::path save = temp / "save";
    MakeSampleTree(save);
    fs::create_symlink(outside / "secret.txt", save / "nested" / "file-link");
    WriteFile(save / "locked" / "inside.txt", "x");
    SetMode(save / "locked" / "inside.txt", 0444);
    // Removing inside.txt needs write permission on its folder, not on the file, so 0555 has to be
    // lifted before the folder can be emptied.
    SetMode(save / "locked", 0555);
    WriteFile(save / "closed" / "inside.txt", "x");
    // A folder with mode 0 cannot even be listed by its owner, so it must be opened up before the
    // walk goes in. Set last, since the file had to be written first.
    SetMode(save / "closed", 0);
    const auto outsideBefore = Describe(outside);

    ASSERT_EQ(ExecuteCommand(DeleteCommand(save.string())), 0);

    // exists on the symlink_status also sees a dangling link; exists on the path would follow it
    // and report such a leftover as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(save)));
    EXPECT_EQ(Describe(outside), outsideBefore);
}

TEST_F(Interpreter, RemoveTreeOfALinkRemovesOnlyTheLink) {
    fs::create_directory_symlink(source, temp / "alias");
    const auto before = Describe(source);
    ASSERT_EQ(ExecuteCommand(DeleteCommand((temp / "alias").string())), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "alias")));
    EXPECT_EQ(Describe(source), before);
}

// However a link is written (with trailing separators, with "/." behind it), it is the link that
// goes or moves; the folder it points to keeps every file.
TEST_F(Interpreter, ALinkIsALinkHoweverItIsWritten) {
    // With a separator or "/." behind it the system resolves the link, and lstat would describe
    // the folder it points to. The commands therefore have to deal with the written form before
    // they look at the entry.
    const char* spellings[] = {"alias", "alias/", "alias//", "alias/.", "alias/./", "alias/.//."};
    const auto before = Describe(source);
    for (const char* spelling : spellings) {
        SCOPED_TRACE(spelling);
        const fs::path alias = temp / "alias";
        const std::string written = (temp / spelling).string();

        fs::create_directory_symlink(source, alias);
        EXPECT_EQ(ExecuteCommand(DeleteCommand(written)), 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(alias)));
        EXPECT_EQ(Describe(source), before);
        // Has an effect only if the step above failed, so that the next step can make the link
        // again. Removing a missing path is no error.
        fs::remove(alias);

        fs::create_directory_symlink(source, alias);
        // The same rule one layer down: the platform function is called without the command in
        // between and has to recognise the link by itself.
        EXPECT_TRUE(platform::RemoveTree(written).ok());
        EXPECT_FALSE(fs::exists(fs::symlink_status(alias)));
        EXPECT_EQ(Describe(source), before);
        fs::remove(alias);

        fs::create_directory_symlink(source, alias);
        EXPECT_EQ(ExecuteCommand(RenameCommand(written, temp.str(), "Moved", '/')), 0);
        EXPECT_TRUE(fs::is_symlink(temp / "Moved"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(alias)));
        EXPECT_EQ(Describe(source), before);
        fs::remove(temp / "Moved");
        fs::remove(alias);

        // Across file systems the move copies: the link is copied as a link.
        fs::create_directory_symlink(source, alias);
        // Called directly because the temporary folder is one file system, where a plain rename
        // would do and the copying path would not be reached.
        EXPECT_TRUE(platform::MoveByCopying(written, (temp / "Copied").string()).ok());
        EXPECT_TRUE(fs::is_symlink(temp / "Copied"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(alias)));
        EXPECT_EQ(Describe(source), before);
        fs::remove(temp / "Copied");
        fs::remove(alias);

        // A link given as the source of a copy is followed, whichever way it is written.
        fs::create_directory_symlink(source, alias);
        // A fresh folder for each spelling, so that files from an earlier round cannot make up for
        // a copy that failed.
        TempDir copy;
        EXPECT_EQ(XCopy(written, copy.path()), 0);
        EXPECT_EQ(Describe(copy.path()), before);
        EXPECT_EQ(Describe(source), before);
        fs::remove(alias);
    }
}

// attrib +r of a link, however written, makes the file it names read-only and keeps the link.
TEST_F(Interpreter, ReadOnlyThroughALinkHoweverItIsWritten) {
    for (const char* spelling : {"file-alias", "file-alias/", "file-alias/."}) {
        SCOPED_TRACE(spelling);
        // The plain spelling leaves the file at 0444, so each round starts from a writable one
        // again.
        SetMode(source / "settings.ini", 0644);
        fs::create_symlink(source / "settings.ini", temp / "file-alias");
        const bool plain = std::string(spelling) == "file-alias";
        // A file has nothing below it: "file/" and "file/." name nothing, as for the file itself.
        EXPECT_EQ(platform::MakeReadOnly((temp / spelling).string()).ok(), plain);
        EXPECT_EQ(Mode(source / "settings.ini"), plain ? 0444u : 0644u);
        EXPECT_TRUE(fs::is_symlink(temp / "file-alias"));
        fs::remove(temp / "file-alias");
    }
}

TEST_F(Interpreter, RemoveTreeFaultsGiveTheSystemErrorNumbers) {
    // Unlike the small error levels of copy and xcopy, removal reports 2 for a path that does not
    // exist and 267 for one that is not a folder.
    EXPECT_EQ(ExecuteCommand(DeleteCommand((temp / "missing").string())), 2);
    EXPECT_EQ(ExecuteCommand(DeleteCommand((source / "settings.ini").string())), 267);
    EXPECT_TRUE(fs::exists(source / "settings.ini"));
}

// ---------------------------------------------------------------------------------------------
// move

TEST_F(Interpreter, MoveRenamesTheFolder) {
    const auto before = Describe(source);
    ASSERT_EQ(ExecuteCommand(RenameCommand(source.string(), temp.str(), "Renamed", '/')), 0);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(Describe(temp / "Renamed"), before);
}

TEST_F(Interpreter, MoveOfAFileMovesIt) {
    WriteFile(temp / "single", "one file");
    ASSERT_EQ(ExecuteCommand(RenameCommand((temp / "single").string(), temp.str(), "Moved", '/')), 0);
    EXPECT_EQ(ReadFile(temp / "Moved"), "one file");
    EXPECT_FALSE(fs::exists(temp / "single"));
}

TEST_F(Interpreter, MoveOntoAnythingThatExistsFailsAndMovesNothing) {
    // The empty folder is the harder case: rename() replaces an empty folder by another folder
    // without complaint, so refusing takes more than a plain rename.
    for (const bool targetIsFolder : {true, false}) {
        SCOPED_TRACE(targetIsFolder ? "empty folder" : "file");
        // Kept apart from `temp`, so the description of the source's surroundings and that of the
        // target do not mix.
        TempDir scratch;
        const fs::path target = scratch / "Taken";
        if (targetIsFolder)
            fs::create_directories(target);
        else
            WriteFile(target, "taken");
        const auto before = Describe(temp.path());
        const auto targetBefore = Describe(scratch.path());

        EXPECT_EQ(ExecuteCommand(RenameCommand(source.string(), scratch.str(), "Taken", '/')), 1);

        EXPECT_EQ(Describe(temp.path()), before);
        EXPECT_EQ(Describe(scratch.path()), targetBefore);
    }
}

TEST_F(Interpreter, MoveOfAMissingFolderFails) {
    EXPECT_EQ(ExecuteCommand(RenameCommand((temp / "missing").string(), temp.str(), "New", '/')), 1);
    EXPECT_FALSE(fs::exists(temp / "New"));
}

TEST_F(Interpreter, MoveByCopyingMovesEverythingOrNothing) {
    const auto before = Describe(source);
    ASSERT_TRUE(platform::MoveByCopying(source.string(), (temp / "moved").string()).ok());
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(Describe(temp / "moved"), before);

    // xcopy leaves a pipe out and still succeeds. A move must not: the original is removed
    // afterwards and the pipe would be lost, so the whole move has to fail and take back what it
    // copied.
    MakeFifo(temp / "moved" / "nested" / "pipe");
    const auto withPipe = Describe(temp / "moved");
    EXPECT_FALSE(platform::MoveByCopying((temp / "moved").string(), (temp / "again").string()).ok());
    EXPECT_EQ(Describe(temp / "moved"), withPipe);
    EXPECT_FALSE(fs::exists(temp / "again"));
}

// A second file system for the real cross-device move: /dev/shm when it is a tmpfs apart from the
// temporary folder.
class CrossDevice : public Interpreter {
protected:
    void SetUp() override {
        // An override replaces the base version, so the sample tree has to be asked for
        // explicitly.
        Interpreter::SetUp();
        struct stat shm, tmp;
        // Differing st_dev values mean two file systems, between which rename() fails with EXDEV
        // and the move has to copy. Anything else would not test that path, so the test is
        // skipped.
        if (::stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode) || ::access("/dev/shm", W_OK) != 0 ||
            ::stat(temp.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
            GTEST_SKIP() << "no second file system at /dev/shm";
        // In force only while the next line creates its folder, so `other` lies in /dev/shm and
        // later temporary folders are not affected.
        ScopedEnv onShm("TMPDIR", "/dev/shm");
        other = std::make_unique<TempDir>();
    }
    // A pointer because the folder can only be made after the variable is set; it stays null when
    // SetUp skips, and then no test body runs.
    std::unique_ptr<TempDir> other;
};

TEST_F(CrossDevice, MoveCopiesThenRemovesTheOriginal) {
    const auto before = Describe(source);
    ASSERT_EQ(ExecuteCommand(RenameCommand(source.string(), other->str(), "Moved", '/')), 0);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(Describe(*other / "Moved"), before);
}

TEST_F(CrossDevice, MoveThatCannotCopyEverythingLeavesTheOriginalWhole) {
    MakeFifo(source / "nested" / "pipe");
    const auto before = Describe(source);
    EXPECT_EQ(ExecuteCommand(RenameCommand(source.string(), other->str(), "Moved", '/')), 1);
    EXPECT_EQ(Describe(source), before);
    // What had already been copied to the other device must be gone too, or the folder would exist
    // in two places.
    EXPECT_FALSE(fs::exists(*other / "Moved"));
}

// ---------------------------------------------------------------------------------------------
// attrib +r and the launcher step

TEST_F(Interpreter, ProtectingTheHelpFileTakesAllWriteBits) {
    ScopedWorkingDirectory inside(temp.path());
    WriteFile(temp / "Brindlecast_HELP.txt", "help");
    SetMode(temp / "Brindlecast_HELP.txt", 0664);
    ASSERT_EQ(ExecuteCommand(ProtectHelpFileCommand()), 0);
    // 0664 without the write bits of owner, group and others is 0444; the read bits stay as they
    // were.
    EXPECT_EQ(Mode(temp / "Brindlecast_HELP.txt"), 0444u);
    EXPECT_EQ(ExecuteCommand(ProtectHelpFileCommand()), 0);   // already read-only
    EXPECT_EQ(ReadFile(temp / "Brindlecast_HELP.txt"), "help");
}

TEST_F(Interpreter, ProtectingAMissingHelpFileFails) {
    ScopedWorkingDirectory inside(temp.path());
    EXPECT_EQ(ExecuteCommand(ProtectHelpFileCommand()), 1);
}

TEST_F(Interpreter, TheLauncherStepWritesTheLauncherInOneStep) {
    const fs::path launcher = temp / "Desktop" / "Brindlecast.desktop";
    WriteFile(launcher, "an old launcher with more text than the new one has, by far");
    // Differs from the 0755 expected below, so a launcher that took over the mode of the file it
    // replaces would fail.
    SetMode(launcher, 0600);

    ASSERT_EQ(ExecuteCommand(InstallShortcutCommand(launcher.string(), "[Desktop Entry]\nName=Brindlecast\n")), 0);

    EXPECT_EQ(ReadFile(launcher), "[Desktop Entry]\nName=Brindlecast\n");
    EXPECT_EQ(Mode(launcher), 0755u);
    EXPECT_FALSE(HasTemporaryFiles(temp / "Desktop"));
    // A missing folder is not made for the launcher; the step fails with 1.
    EXPECT_EQ(ExecuteCommand(InstallShortcutCommand((temp / "missing" / "x.desktop").string(), "x")), 1);
}

// ---------------------------------------------------------------------------------------------
// What a copy of settings leaves out, and what vanishes under it

struct stat StatOf(const fs::path& path) {
    struct stat st {};
    // EXPECT rather than ASSERT, because this function returns a value. After a failure the caller
    // gets a structure of zeros and goes on.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Each maker returns false where the system does not let this process make that kind of entry.
bool MakeFifoEntry(const fs::path& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

bool MakeSocketEntry(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array that also has to hold the terminator, so a path of exactly
    // its size is already too long for the strcpy below.
    if (path.string().size() >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);   // the socket's file stays
    return bound;
}

bool MakeDeviceEntry(const fs::path& path) {
    // Making a device entry takes privileges that an ordinary user lacks; the call then fails and
    // the test skips with the system's reason.
    return ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;   // what /dev/null is
}

struct SpecialEntry {
    const char* name;
    bool (*make)(const fs::path&);
};

void PrintTo(const SpecialEntry& c, std::ostream* os) { *os << c.name; }

class XCopyLeavesOut : public Interpreter, public ::testing::WithParamInterface<SpecialEntry> {};

TEST_P(XCopyLeavesOut, TheEntryAndNamesItAndCopiesTheRest) {
    const SpecialEntry& c = GetParam();
    // The row's name serves three times: as file name, in the skip text and as the name of the
    // test.
    const fs::path special = source / "nested" / c.name;
    if (!c.make(special))
        GTEST_SKIP() << "this process cannot make a " << c.name << ": " << std::strerror(errno);
    const auto before = Describe(source);
    auto wanted = before;
    // The expected copy is the source's description less this one entry. An erase count of 1
    // proves that the entry was really there.
    ASSERT_EQ(wanted.erase(std::string("nested/") + c.name), 1u);
    const fs::path target = temp / "save";

    std::vector<std::string> messages;
    // RunCommandReporting also hands messages for the user to its last argument. Here it has to
    // speak up although the command succeeds.
    const CommandReport report = RunCommandReporting(BackupDirectoryCommand(source.string(), target.string()),
                                                     "BACKUP", [&](const std::string& m) { messages.push_back(m); });

    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.skipped, std::vector<std::string>{special.string()});
    EXPECT_EQ(Describe(target), wanted);
    EXPECT_EQ(Describe(source), before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "This was left out because it is not an ordinary file (a pipe, socket or device):\n\"" +
                               special.string() + "\"");
}

const SpecialEntry kSpecialEntries[] = {
    {"pipe", MakeFifoEntry},
    {"socket", MakeSocketEntry},
    {"device", MakeDeviceEntry},
};

INSTANTIATE_TEST_SUITE_P(Entries, XCopyLeavesOut, ::testing::ValuesIn(kSpecialEntries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Interpreter, OneMessageNamesTheFirstEntriesLeftOutAndCountsTheRest) {
    const fs::path target = temp / "save";
    std::vector<std::string> pipes;
    for (int i = 0; i < 9; ++i) {
        pipes.push_back((source / ("pipe" + std::to_string(i))).string());
        MakeFifo(pipes.back());
    }
    std::vector<std::string> messages;
    const CommandReport report = RunCommandReporting(BackupDirectoryCommand(source.string(), target.string()),
                                                     "BACKUP", [&](const std::string& m) { messages.push_back(m); });
    ASSERT_EQ(report.status, 0);
    std::vector<std::string> skipped = report.skipped;
    // The entries are reported in listing order, which the system does not fix. `pipes` was built
    // in sorted order, so a sorted copy can be compared with it.
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, pipes);
    ASSERT_EQ(messages.size(), 1u);
    std::string expected = "These were left out because they are not ordinary files (pipes, sockets or devices):";
    // The message follows the report's own order, not the sorted one: five are named and 9 - 5 = 4
    // are only counted.
    for (std::size_t i = 0; i < 5; ++i)
        expected += "\n\"" + report.skipped[i] + "\"";
    EXPECT_EQ(messages[0], expected + "\nand 4 more");
}

// Removes the entries of a folder that the copy has listed but not reached yet, at the first file
// it starts: as if another program had removed them meanwhile.
class RemoveTheOthersOnFirstFile final : public platform::CopyObserver {
public:
    explicit RemoveTheOthersOnFirstFile(fs::path folder) : m_Folder(std::move(folder)) {}
    // Acts on the first call only. The file being started is spared, so the copy has at least that
    // one to finish.
    void FileStarted(const std::string& sourcePath) override {
        if (m_Done)
            return;
        m_Done = true;
        for (const auto& entry : fs::directory_iterator(m_Folder)) {
            if (entry.path().string() != sourcePath) {
                fs::remove_all(entry.path());
                // Lets the test prove that something really vanished; without such a check it
                // could pass without ever meeting the situation.
                removed.push_back(entry.path().filename().string());
            }
        }
    }
    void BytesCopied(std::uint64_t) override {}
    void FileFinished() override {}
    std::vector<std::string> removed;

private:
    fs::path m_Folder;
    bool m_Done = false;
};

TEST_F(Interpreter, EntriesThatVanishWhileTheCopyRunsAreNoFailure) {
    const fs::path folder = temp / "vanishing";
    for (int i = 0; i < 4; ++i)
        WriteFile(folder / ("file" + std::to_string(i)), "x");
    WriteFile(folder / "folder" / "inside", "x");
    fs::create_symlink("file0", folder / "link");
    RemoveTheOthersOnFirstFile observer(folder);

    // Calls the platform function directly, because an observer learns of each file as it starts,
    // while a command's callback only receives CopyProgress.
    const platform::FileResult result =
        platform::CopyTreeContents(folder.string(), (temp / "save").string(), &observer);

    EXPECT_TRUE(result.ok()) << result.path << ": " << std::strerror(result.systemCode);
    EXPECT_TRUE(result.skipped.empty());
    ASSERT_FALSE(observer.removed.empty());   // something was removed after the listing
    // The expectation is read from the source afterwards, so it holds whichever entry the listing
    // gave first.
    EXPECT_EQ(Describe(temp / "save"), Describe(folder));
}

// Asks, as each file starts, whether the folders the copy makes show under their names yet.
class WatchNewFolders final : public platform::CopyObserver {
public:
    WatchNewFolders(fs::path source, fs::path target) : m_Source(std::move(source)), m_Target(std::move(target)) {}
    void FileStarted(const std::string& sourcePath) override {
        const fs::path relative = fs::path(sourcePath).lexically_relative(m_Source);
        // For many/f3 the first part is "many". Looking at the topmost folder is enough, since
        // nothing below it can be reached by name while it is hidden. Files at the top have no
        // parent path and are passed over.
        if (relative.has_parent_path() && fs::exists(fs::symlink_status(m_Target / *relative.begin())))
            seenEarly.push_back(relative.string());
        ++started;
    }
    void BytesCopied(std::uint64_t) override {}
    void FileFinished() override {}
    std::vector<std::string> seenEarly;
    int started = 0;

private:
    fs::path m_Source;
    fs::path m_Target;
};

// No one looking at the target sees a folder the copy makes before it is full, and a stop leaves
// what was copied under its names.
TEST_F(Interpreter, AFolderTheCopyMakesShowsOnlyWhenFull) {
    for (int i = 0; i < 30; ++i)
        WriteFile(source / "many" / ("f" + std::to_string(i)), std::string(100 + i, 'm'));
    const fs::path target = temp / "save";
    WatchNewFolders watch(source, target);

    const platform::FileResult result = platform::CopyTreeContents(source.string(), target.string(), &watch);

    ASSERT_TRUE(result.ok()) << result.path;
    // "many" alone has 30 files and the sample tree adds its own, so a higher count shows that the
    // observer was called throughout.
    EXPECT_GT(watch.started, 30);
    // The message is put together only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(watch.seenEarly.empty()) << watch.seenEarly.front();
    EXPECT_EQ(Describe(target), Describe(source));
    EXPECT_FALSE(HasTemporaryFiles(target));
}

// Names of one file in folders the copy makes, each filled under a temporary name: the later
// names find the copy wherever it is by then.
TEST_F(Interpreter, NamesOfOneFileInNewFoldersStayOneFile) {
    WriteFile(source / "a" / "first.ini", "shared");
    fs::create_hard_link(source / "a" / "first.ini", source / "a" / "again.ini");
    fs::create_directories(source / "b" / "c");
    fs::create_hard_link(source / "a" / "first.ini", source / "b" / "c" / "second.ini");
    fs::create_hard_link(source / "a" / "first.ini", source / "third.ini");
    const fs::path target = temp / "save";

    ASSERT_EQ(XCopy(source, target), 0);

    const struct stat first = StatOf(target / "a" / "first.ini");
    // Four names in the source, in three folders and at two depths below the top, must give one
    // file with a link count of 4.
    EXPECT_EQ(first.st_nlink, 4u);
    for (const fs::path& other : {target / "a" / "again.ini", target / "b" / "c" / "second.ini", target / "third.ini"})
        EXPECT_EQ(StatOf(other).st_ino, first.st_ino) << other;
    EXPECT_EQ(ReadFile(target / "b" / "c" / "second.ini"), "shared");
    EXPECT_FALSE(HasTemporaryFiles(target));
}

// ---------------------------------------------------------------------------------------------
// A target no one reads until the copy is done (a save folder built beside the old one)

CommandReport XCopyUnread(const fs::path& from, const fs::path& to) {
    CommandOptions options;
    // The only difference from the fixture's XCopy, apart from returning the whole report, so that
    // tests can look at the cause too.
    options.targetUnreadUntilDone = true;
    return ExecuteCommandReporting(BackupDirectoryCommand(from.string(), to.string()), {}, options);
}

TEST_F(Interpreter, ACopyIntoAnUnreadTargetKeepsWhatEveryCopyKeeps) {
    fs::create_hard_link(source / "settings.ini", source / "nested" / "also-settings.ini");
    const fs::path target = temp / "building";

    ASSERT_EQ(XCopyUnread(source, target).status, 0);

    EXPECT_EQ(Describe(target), Describe(source));
    // Describe cannot tell two names of one file from two equal files, so the inode numbers are
    // compared as well.
    EXPECT_EQ(StatOf(target / "settings.ini").st_ino, StatOf(target / "nested" / "also-settings.ini").st_ino);
    EXPECT_FALSE(HasTemporaryFiles(target));
}

// A file standing in the target may be another name of a file elsewhere (an older save's): it is
// replaced, never written through.
TEST_F(Interpreter, ACopyIntoAnUnreadTargetReplacesFilesWithoutWritingThroughThem) {
    const fs::path target = temp / "building";
    WriteFile(temp / "older" / "settings.ini", "the older save");
    fs::create_directories(target);
    fs::create_hard_link(temp / "older" / "settings.ini", target / "settings.ini");

    ASSERT_EQ(XCopyUnread(source, target).status, 0);

    EXPECT_EQ(ReadFile(target / "settings.ini"), "[Main]\r\nValue=1\r\n");
    EXPECT_EQ(ReadFile(temp / "older" / "settings.ini"), "the older save");
    EXPECT_FALSE(HasTemporaryFiles(target));
}

TEST_F(Interpreter, ACopyIntoAnUnreadTargetThatFailsLeavesNoPieceUnderAName) {
    WriteFile(source / "big.bin", std::string(1 << 20, 'b'));
    // One large file at the top and one below it: the limit is hit whether the listing leads to
    // the folder or the file first.
    WriteFile(source / "nested" / "big2.bin", std::string(1 << 20, 'c'));
    const fs::path target = temp / "building";
    CommandReport report;
    {
        ScopedFileSizeLimit limit(64 * 1024);
        report = XCopyUnread(source, target);
    }
    EXPECT_EQ(report.cause, "File too large");
    EXPECT_NE(report.status, 0);
    EXPECT_FALSE(fs::exists(target / "big.bin"));
    EXPECT_FALSE(fs::exists(target / "nested" / "big2.bin"));
    EXPECT_FALSE(HasTemporaryFiles(target));
}

// ---------------------------------------------------------------------------------------------
// Block sharing, on a btrfs image of its own mounted in the test's folder

// Runs a command in a child process with a time limit; its exit code, or -1.
int RunTool(std::vector<std::string> arguments) {
    const auto outcome = testing_support::RunChild(
        [&] {
            std::vector<char*> argv;
            // The pointers refer to the captured strings, which live until RunChild returns.
            // execvp also needs the null pointer that is added at the end.
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            // Reached only when execvp fails, for example because the tool is not installed; 127
            // is what a shell gives then, and callers treat it like any other failure.
            return 127;
        },
        std::chrono::seconds(120));
    return outcome.finished && outcome.exited ? outcome.code : -1;
}

// True when every extent of `path` is shared with another file.
bool SharesAllItsBlocks(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The extents follow the header in one block of memory, so the buffer has room for the header
    // and 64 of them. The vector starts out zeroed, reserved fields included.
    std::vector<char> buffer(sizeof(fiemap) + 64 * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = 0;
    map->fm_length = FIEMAP_MAX_OFFSET;
    // Has pending data written out first; blocks that are not yet allocated could not be shown as
    // shared.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = 64;
    const bool asked = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    ::close(fd);
    // A file without extents has nothing that could be shared and counts as not sharing, so an
    // empty copy cannot pass.
    if (!asked || map->fm_mapped_extents == 0)
        return false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
        if (!(map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED))
            return false;
    return true;
}

TEST_F(Interpreter, CopiesOnAFileSystemThatSharesBlocksShareThem) {
    if (!RunningAsRoot())
        GTEST_SKIP() << "mounting a btrfs image needs root";
    const fs::path image = temp / "btrfs.img";
    const fs::path mountPoint = temp / "btrfs";
    fs::create_directories(mountPoint);
    { std::ofstream(image).close(); }
    // Stretches the empty file to 256 MiB without writing that much, on file systems that keep
    // holes.
    fs::resize_file(image, std::uintmax_t{256} << 20);
    if (RunTool({"mkfs.btrfs", "-q", image.string()}) != 0)
        GTEST_SKIP() << "mkfs.btrfs (btrfs-progs) is not installed or failed";
    if (RunTool({"mount", "-o", "loop", image.string(), mountPoint.string()}) != 0)
        GTEST_SKIP() << "this machine cannot loop-mount a btrfs image";
    // Unmounts on every way out of the test, failed ASSERTs included. As a local object it goes
    // before the fixture's TempDir, whose folder cannot be removed while the image is mounted in
    // it.
    struct Unmount {
        fs::path at;
        ~Unmount() { RunTool({"umount", at.string()}); }
    } unmount{mountPoint};

    std::string big(std::size_t{4} << 20, '\0');
    // The pattern repeats every 251 bytes, which does not divide a block size, so neighbouring
    // blocks differ and one in the wrong place would be noticed.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 % 251);
    WriteFile(mountPoint / "live" / "big.bin", big);
    // btrfs may store very small files inside its metadata, with no data extent to share; 9000
    // bytes is more than it stores that way.
    WriteFile(mountPoint / "live" / "nested" / "small.cfg", std::string(9000, 's'));
    ::sync();

    ASSERT_EQ(XCopy(mountPoint / "live", mountPoint / "save"), 0);
    ASSERT_EQ(XCopyUnread(mountPoint / "live", mountPoint / "building").status, 0);
    ASSERT_EQ(CopyY(mountPoint / "live" / "big.bin", mountPoint / "single.bin"), 0);

    const fs::path live = mountPoint / "live";
    // Covers the three ways to copy: xcopy, xcopy into an unread target, and copy /Y.
    const std::pair<fs::path, fs::path> copies[] = {
        {mountPoint / "save" / "big.bin", live / "big.bin"},
        {mountPoint / "save" / "nested" / "small.cfg", live / "nested" / "small.cfg"},
        {mountPoint / "building" / "big.bin", live / "big.bin"},
        {mountPoint / "single.bin", live / "big.bin"},
    };
    for (const auto& [copy, original] : copies) {
        EXPECT_TRUE(SharesAllItsBlocks(copy)) << copy;
        // Shared blocks alone do not say with which file they are shared, so the contents are
        // compared too.
        EXPECT_EQ(ReadFile(copy), ReadFile(original)) << copy;
    }
    EXPECT_EQ(Describe(mountPoint / "save"), Describe(mountPoint / "live"));
}

// ---------------------------------------------------------------------------------------------
// What cp -a keeps

TEST_F(Interpreter, XCopyKeepsTheHolesOfASparseFile) {
    // 200 MiB in size with only 11 bytes written: "start" at 0 and "middle" at 100 MiB. Everything
    // between and after them is a hole.
    constexpr off_t kSize = off_t{200} << 20;
    const fs::path file = source / "sparse.bin";
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "start", 5, 0), 5);
        ASSERT_EQ(::pwrite(fd, "middle", 6, kSize / 2), 6);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);   // ends in a hole
        ::close(fd);
    }
    const struct stat sourceSt = StatOf(file);
    // st_blocks counts units of 512 bytes whatever the block size is. If the source already takes
    // up its full size, there are no holes to keep.
    if (static_cast<off_t>(sourceSt.st_blocks) * 512 >= kSize)
        GTEST_SKIP() << "the temporary folder's file system keeps no holes";

    ASSERT_EQ(XCopy(source, temp / "save"), 0);

    const fs::path copy = temp / "save" / "sparse.bin";
    const struct stat copySt = StatOf(copy);
    EXPECT_EQ(copySt.st_size, kSize);
    // Two short pieces take up a few blocks; 1 MiB leaves ample room for rounding and is still far
    // below 200 MiB.
    EXPECT_LE(static_cast<off_t>(copySt.st_blocks) * 512, off_t{1} << 20) << "the copy takes its full size on disk";
    const int fd = ::open(copy.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char bytes[6] = {};
    EXPECT_EQ(::pread(fd, bytes, 5, 0), 5);
    EXPECT_EQ(std::string(bytes, 5), "start");
    EXPECT_EQ(::pread(fd, bytes, 6, kSize / 2), 6);
    EXPECT_EQ(std::string(bytes, 6), "middle");
    // The six bytes just before "middle" lie in the hole and must read as zeros.
    EXPECT_EQ(::pread(fd, bytes, 6, kSize / 2 - 6), 6);
    EXPECT_EQ(std::string(bytes, 6), std::string(6, '\0'));
    ::close(fd);
}

TEST_F(Interpreter, CopiesKeepExtendedAttributes) {
    const char* name = "user.brindlecast.origin";
    const std::string value = "saved by a test";
    // The empty name stands for the source folder itself, whose attribute has to reach the target
    // folder.
    for (const char* entry : {"", "settings.ini", "nested", "nested/deeper/data.bin"}) {
        if (::setxattr((source / entry).c_str(), name, value.data(), value.size(), 0) != 0) {
            GTEST_SKIP() << "the temporary folder's file system refuses user attributes: " << std::strerror(errno);
        }
    }
    ASSERT_EQ(XCopy(source, temp / "save"), 0);
    fs::create_directories(temp / "single");
    ASSERT_EQ(CopyY(source / "settings.ini", temp / "single"), 0);

    for (const fs::path& copy : {temp / "save", temp / "save" / "settings.ini", temp / "save" / "nested",
                                 temp / "save" / "nested" / "deeper" / "data.bin", temp / "single" / "settings.ini"}) {
        SCOPED_TRACE(copy.string());
        char read[64] = {};
        // The value comes back without a terminator, so the string is built from the returned
        // size.
        const ssize_t size = ::getxattr(copy.c_str(), name, read, sizeof read);
        ASSERT_GE(size, 0) << std::strerror(errno);
        EXPECT_EQ(std::string(read, static_cast<std::size_t>(size)), value);
    }
}

TEST_F(Interpreter, XCopyKeepsNamesOfOneFileAsNamesOfOneCopy) {
    fs::create_hard_link(source / "settings.ini", source / "nested" / "also-settings.ini");
    fs::create_hard_link(source / "settings.ini", source / "empty" / "third-name.ini");
    const fs::path target = temp / "save";
    // A second run over an earlier copy, whose names are already one file, keeps them one file.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(XCopy(source, target), 0);
        // Each run compares inode numbers afresh, as a second copy may replace the files and with
        // them their numbers.
        const struct stat first = StatOf(target / "settings.ini");
        const struct stat second = StatOf(target / "nested" / "also-settings.ini");
        const struct stat third = StatOf(target / "empty" / "third-name.ini");
        EXPECT_EQ(first.st_ino, second.st_ino);
        EXPECT_EQ(first.st_ino, third.st_ino);
        EXPECT_NE(first.st_ino, StatOf(source / "settings.ini").st_ino);   // a copy, not the source
        EXPECT_EQ(first.st_nlink, 3u);
        EXPECT_EQ(ReadFile(target / "nested" / "also-settings.ini"), "[Main]\r\nValue=1\r\n");
        // .hidden has a single name in the source; a count of 1 shows that unrelated files were
        // not joined.
        EXPECT_EQ(StatOf(target / ".hidden").st_nlink, 1u);
        EXPECT_FALSE(HasTemporaryFiles(target));
    }
}

struct SpecialModeCase {
    const char* name;
    unsigned mode;
    bool otherOwner;     // the source belongs to another user and group (needs root to make)
    unsigned expected;   // the copy's mode
};

void PrintTo(const SpecialModeCase& c, std::ostream* os) { *os << c.name; }

class SpecialModes : public Interpreter, public ::testing::WithParamInterface<SpecialModeCase> {};

TEST_P(SpecialModes, AreKeptOnlyForACopyWithTheSameOwner) {
    const SpecialModeCase& c = GetParam();
    const fs::path file = source / "tool";
    WriteFile(file, "#!/bin/sh\n");
    if (c.otherOwner) {
        if (!RunningAsRoot())
            GTEST_SKIP() << "only root can give a file to another user";
        ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
    }
    // Has to follow the chown, because Linux clears the set-user-ID and set-group-ID bits of an
    // executable when its owner changes.
    SetMode(file, c.mode);
    ASSERT_EQ(XCopy(source, temp / "save"), 0);
    EXPECT_EQ(Mode(temp / "save" / "tool"), c.expected);
}

// With the same owner all bits stay. From another owner 04755 becomes 0755 and 02755 becomes 0755:
// kept on a copy with a different owner, the bit would make the program run under an identity the
// original never gave it.
const SpecialModeCase kSpecialModes[] = {
    {"SetUserId", 04755, false, 04755},
    {"SetGroupId", 02750, false, 02750},
    {"Both", 06711, false, 06711},
    {"SetUserIdOfAnotherUser", 04755, true, 0755},
    {"SetGroupIdOfAnotherGroup", 02755, true, 0755},
};

INSTANTIATE_TEST_SUITE_P(Modes, SpecialModes, ::testing::ValuesIn(kSpecialModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Interpreter, XCopyGivesTheTargetFolderTheSourceFolderTimesOnceItIsFull) {
    // Set after the tree has been filled. The copy faces the same rule: each entry added to the
    // target sets its time to now, so the source's time must be applied last.
    fs::last_write_time(source, kOldTime);
    const struct stat sourceSt = StatOf(source);
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing target" : "new target");
        const fs::path target = temp / (existing ? "existing" : "new") / "save";
        if (existing)
            WriteFile(target / "kept.txt", "kept");
        ASSERT_EQ(XCopy(source, target), 0);
        // Describe leaves out the root, so the target folder's own time and mode are compared
        // here.
        const struct stat targetSt = StatOf(target);
        EXPECT_EQ(targetSt.st_mtim.tv_sec, sourceSt.st_mtim.tv_sec);
        EXPECT_EQ(targetSt.st_mtim.tv_nsec, sourceSt.st_mtim.tv_nsec);
        EXPECT_EQ(targetSt.st_mode & 07777, sourceSt.st_mode & 07777);
        EXPECT_EQ(Describe(target / "nested"), Describe(source / "nested"));   // inner folders' times too
    }
}

// ---------------------------------------------------------------------------------------------
// Temporary files: never copied, never left in a target, never a partial file under a real name

struct LeftoverCase {
    const char* name;
    const char* file;
    bool ours;   // exactly our pattern: neither copied from a source nor kept in a target
};

void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

class Leftovers : public Interpreter, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(Leftovers, OfKilledCopiesAreNeitherCopiedNorKept) {
    const LeftoverCase& c = GetParam();
    WriteFile(source / c.file, "from the source");
    WriteFile(source / "nested" / c.file, "from the source");
    const fs::path target = temp / "save";
    // Planted where each kind of copy passes: a folder that receives a file, one that is empty in
    // the source, and the target folder of a copy /Y.
    WriteFile(target / "nested" / "deeper" / c.file, "in the target");
    WriteFile(target / "empty" / c.file, "in the target");
    WriteFile(temp / "single" / c.file, "in the target");

    ASSERT_EQ(XCopy(source, target), 0);
    ASSERT_EQ(CopyY(source / "settings.ini", temp / "single"), 0);

    // One expectation serves both questions: a name that is not ours must be copied from the
    // source and kept in the target, and ours must suffer neither.
    EXPECT_EQ(fs::exists(target / c.file), !c.ours);
    EXPECT_EQ(fs::exists(target / "nested" / c.file), !c.ours);
    EXPECT_EQ(fs::exists(target / "nested" / "deeper" / c.file), !c.ours);
    EXPECT_EQ(fs::exists(target / "empty" / c.file), !c.ours);
    EXPECT_EQ(fs::exists(temp / "single" / c.file), !c.ours);
    EXPECT_TRUE(fs::exists(source / c.file));   // a source is never written to
}

// A folder being filled under a temporary name when its copy was killed: gone with what it held.
TEST_F(Interpreter, FoldersOfKilledCopiesAreNeitherCopiedNorKept) {
    const fs::path target = temp / "save";
    // Matches the exact pattern: the prefix, sixteen lower-case hexadecimal digits and ".tmp".
    const std::string name = ".brindlecast-00000000000000ab.tmp";
    WriteFile(source / name / "half.cfg", "from the source");
    WriteFile(target / name / "half.cfg", "in the target");
    WriteFile(target / "nested" / name / "deeper" / "half.cfg", "in the target");
    // Without write permission on this folder its file cannot be deleted, so clearing up has to
    // lift the mode first, as rmdir does.
    fs::permissions(target / "nested" / name / "deeper", fs::perms::owner_read | fs::perms::owner_exec);

    ASSERT_EQ(XCopy(source, target), 0);

    EXPECT_FALSE(fs::exists(target / name));
    EXPECT_FALSE(fs::exists(target / "nested" / name));
    EXPECT_TRUE(fs::exists(source / name / "half.cfg"));
    EXPECT_FALSE(HasTemporaryFiles(target));
}

// Every row after the first departs from the pattern in one point: upper case, a digit too few, a
// digit too many, something behind ".tmp", or no leading dot. Such files may belong to someone
// else and must be treated like ordinary ones.
const LeftoverCase kLeftovers[] = {
    {"Ours", ".brindlecast-0123456789abcdef.tmp", true},
    {"UpperCaseDigits", ".brindlecast-0123456789ABCDEF.tmp", false},
    {"FifteenDigits", ".brindlecast-0123456789abcde.tmp", false},
    {"SeventeenDigits", ".brindlecast-0123456789abcdef0.tmp", false},
    {"OtherEnding", ".brindlecast-0123456789abcdef.tmp~", false},
    {"WithoutDot", "brindlecast-0123456789abcdef.tmp", false},
};

INSTANTIATE_TEST_SUITE_P(Names, Leftovers, ::testing::ValuesIn(kLeftovers),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy killed at any moment leaves each file under its name either as it was or complete.
TEST_F(Interpreter, AKilledCopyNeverLeavesAPartialFileUnderItsName) {
    std::string big(std::size_t{8} << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 23);
    WriteFile(source / "big.bin", big);
    WriteFile(source / "nested" / "big2.bin", big);
    const std::string old = "the saved copy from before";
    const fs::path target = temp / "save";

    // How long a whole copy takes here, so the kills land before, during and after it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(XCopy(source, temp / "measure"), 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    const unsigned seed = std::random_device{}();
    // Shown with a failure, so the same series of delays can be tried again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Delays reach to 6/5 of the measured time: if a whole copy takes 50 ms, they range from 0 to
    // 60000 microseconds, and some kills come after the end.
    std::uniform_int_distribution<long long> delay(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 6 / 5);

    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Rounds 0, 3, 6 and 9 get the old files; the other eight start without a target.
        if (round % 3 != 0) {   // most rounds onto a fresh target, the others onto an older copy
            fs::remove_all(target);
        } else {
            WriteFile(target / "big.bin", old);
            WriteFile(target / "nested" / "big2.bin", old);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so neither GoogleTest nor the destructors run in it; the
        // fixture's would delete the temporary folder that the parent still uses.
        if (child == 0) {
            const int status = ExecuteCommand(BackupDirectoryCommand(source.string(), target.string()));
            ::_exit(status);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone before looking at its files. Its status is not
        // checked, since finishing and being killed are both fine.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        for (const fs::path& file : {target / "big.bin", target / "nested" / "big2.bin"}) {
            // No file at all is a valid outcome when the kill came early in a round with a fresh
            // target.
            if (!fs::exists(file))
                continue;
            const std::string now = ReadFile(file);
            EXPECT_TRUE(now == big || now == old) << file << " holds " << now.size() << " bytes";
        }
    }
    // The next copy finishes and clears what the killed ones left.
    ASSERT_EQ(XCopy(source, target), 0);
    EXPECT_EQ(ReadFile(target / "big.bin"), big);
    EXPECT_FALSE(HasTemporaryFiles(target));
}

// ---------------------------------------------------------------------------------------------
// What a failed command reports

struct ReportCase {
    const char* name;
    std::function<CommandLine(const fs::path& temp)> command;
    int status;
    const char* failedPath;   // relative to the temporary folder
    const char* cause;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class FailureReport : public Interpreter, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(FailureReport, NamesTheEntryAndTheSystemsWords) {
    const ReportCase& c = GetParam();
    // Made for every row, although only CopyOfAPipe uses it; the other commands must not be
    // disturbed by it.
    MakeFifo(temp / "pipe");
    const CommandReport report = ExecuteCommandReporting(c.command(temp.path()));
    EXPECT_EQ(report.status, c.status);
    EXPECT_EQ(report.failedPath, (temp / c.failedPath).string());
    EXPECT_EQ(report.cause, c.cause);
    EXPECT_FALSE(report.changed);
    // The form that takes a report is the general text for the status with the quoted path and the
    // cause added on a line of its own.
    EXPECT_EQ(CommandFailureMessage(report, "IMPORT"),
              CommandFailureMessage(c.status, "IMPORT") + "\n\"" + (temp / c.failedPath).string() + "\": " + c.cause);
}

// CopyIntoAMissingFolder has to name the folder that is missing, not the file that was to go into
// it. The causes are the system's own words, except for the pipe, where no system call fails and
// the text comes from the program.
const ReportCase kReportCases[] = {
    {"XCopyOfAMissingFolder",
     [](const fs::path& t) { return BackupDirectoryCommand((t / "missing").string(), (t / "save").string()); }, 4,
     "missing", "No such file or directory"},
    {"CopyOfAPipe", [](const fs::path& t) { return ImportFileCommand((t / "pipe").string(), (t / "copy").string()); },
     1, "pipe", "not an ordinary file (a pipe, socket or device)"},
    {"CopyIntoAMissingFolder",
     [](const fs::path& t) {
         return ImportFileCommand((t / "source" / "settings.ini").string(), (t / "missing" / "copy.ini").string());
     },
     1, "missing", "No such file or directory"},
    {"RemoveOfAFile", [](const fs::path& t) { return DeleteCommand((t / "source" / "run.sh").string()); }, 267,
     "source/run.sh", "Not a directory"},
};

INSTANTIATE_TEST_SUITE_P(Commands, FailureReport, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
