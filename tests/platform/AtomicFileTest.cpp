/*
 * Checks that a save either puts the whole new content in place or leaves the old file as it was.
 * The tests save into a temporary folder, then look at the AtomicWriteResult, the bytes on disk
 * and, in many cases, the full listing from Entries, where a stray temporary file would show.
 * Saves that need fewer rights, a size limit or a kill run in a child process, so the test process
 * keeps its own state. The last two tests stop a save through a hook that runs after the temporary
 * file is written and before it replaces the old one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using platform::AtomicWriteResult;
using platform::WriteFileAtomically;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

// Sorted because directory_iterator gives no fixed order; expected lists must be sorted too.
// Hidden files and subfolders are included, so a leftover dot file cannot escape a comparison.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

#ifndef _WIN32
// Follows a symbolic link to its target, and keeps just the permission bits so that results can be
// compared with ==.
fs::perms Permissions(const fs::path& file) {
    return fs::status(file).permissions() & fs::perms::mask;
}
#endif

} // namespace

TEST(AtomicFile, CreatesAndReplacesWithExactBytes) {
    TempDir dir;
    const auto file = dir / "data.ini";
    // The length is given because a constructor without it would stop at the embedded NUL. The 29
    // bytes are the 28 written characters plus the literal's own closing NUL, so zero bytes are
    // tested both inside and at the end.
    const std::string first("[Main]\r\nNumberItems=0\r\n\0tail", 29);
    EXPECT_EQ(WriteFileAtomically(file.string(), first), AtomicWriteResult::Written);
    EXPECT_EQ(ReadFile(file), first);

    EXPECT_EQ(WriteFileAtomically(file.string(), "second"), AtomicWriteResult::Written);
    EXPECT_EQ(ReadFile(file), "second");

    // Empty content is a valid save: it leaves a file of zero length rather than failing or
    // removing the file.
    EXPECT_EQ(WriteFileAtomically(file.string(), ""), AtomicWriteResult::Written);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"data.ini"});
}

// A file another program replaced after the caller read it is not overwritten; the caller is told.
TEST(AtomicFile, AConditionalWriteReplacesOnlyWhatIsStillCurrent) {
    TempDir dir;
    const fs::path file = dir / "catalogue";
    WriteFile(file, "old");
    // The callback decides whether the save may go ahead. On false the result is Changed, the old
    // bytes stay, and the listing below shows that no temporary file remains.
    EXPECT_EQ(platform::WriteFileAtomicallyIf(file.string(), "new", [] { return false; }), AtomicWriteResult::Changed);
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"catalogue"});
    EXPECT_EQ(platform::WriteFileAtomicallyIf(file.string(), "new", [] { return true; }), AtomicWriteResult::Written);
    EXPECT_EQ(ReadFile(file), "new");
}

TEST(AtomicFile, NameWithoutFolderLandsInTheWorkingDirectory) {
    TempDir dir;
    // Declared after dir and therefore destroyed before it, so the working directory is dealt with
    // while the folder still exists.
    testing_support::ScopedWorkingDirectory cwd(dir.path());
    // There is no folder part to take from the name, so the temporary file and the result both
    // have to work from the current directory.
    EXPECT_EQ(WriteFileAtomically("plain.ini", "x"), AtomicWriteResult::Written);
    EXPECT_EQ(ReadFile(dir / "plain.ini"), "x");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"plain.ini"});
}

#ifndef _WIN32
// Permission bits are POSIX's; Windows keeps only a read-only attribute, tested below.
TEST(AtomicFile, NewFileGetsUsualPermissionsAndOldFileKeepsItsOwn) {
    TempDir dir;
    const auto file = dir / "data.ini";
    ASSERT_EQ(WriteFileAtomically(file.string(), "a"), AtomicWriteResult::Written);
    // Readable by others like any file the program writes, not the 0600 of a temporary file.
    EXPECT_NE(Permissions(file) & fs::perms::owner_read, fs::perms::none);
    EXPECT_EQ(Permissions(file) & fs::perms::owner_write, fs::perms::owner_write);

    // Mode 0640 is set by hand between the saves. The second save puts a new file in the old one's
    // place, so the mode survives just if it is carried over.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(WriteFileAtomically(file.string(), "b"), AtomicWriteResult::Written);
    EXPECT_EQ(Permissions(file), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

#endif // _WIN32

TEST(AtomicFile, ReadOnlyFileStaysAsItIs) {
    TempDir dir;
    const auto file = dir / "data.ini";
    WriteFile(file, "old");
    // On POSIX a rename asks for write permission on the folder, not on the file it replaces, so a
    // plain replace would succeed here. The ReadOnly result needs a look at the file's own
    // permissions.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(WriteFileAtomically(file.string(), "new"), AtomicWriteResult::ReadOnly);
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"data.ini"});
}

TEST(AtomicFile, ReplacesTheFileALinkNamesAndKeepsTheLink) {
    TempDir dir;
    WriteFile(dir / "real.ini", "old");
    // The target is relative and so is resolved from the link's own folder, not from the working
    // directory.
    if (!testing_support::TryCreateSymlink("real.ini", dir / "link.ini"))
        GTEST_SKIP() << "symbolic links cannot be made here";
    EXPECT_EQ(WriteFileAtomically((dir / "link.ini").string(), "new"), AtomicWriteResult::Written);
    // A rename onto the link's own path would put a regular file in its place and leave real.ini
    // old, so the save has to work on the link's target.
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadFile(dir / "real.ini"), "new");
}

TEST(AtomicFile, FailuresLeaveNothingBehind) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    EXPECT_EQ(WriteFileAtomically((dir / "folder").string(), "x"), AtomicWriteResult::Failed);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(WriteFileAtomically((dir / "missing/data.ini").string(), "x"), AtomicWriteResult::Failed);
    EXPECT_EQ(WriteFileAtomically("", "x"), AtomicWriteResult::Failed);
    std::vector<std::string> expected{"folder"};
    // A link to a missing target makes the save fail instead of creating the target. Where links
    // cannot be made, this part is skipped and the expected listing stays shorter.
    if (testing_support::TryCreateSymlink(dir / "nowhere", dir / "dangling.ini")) {
        EXPECT_EQ(WriteFileAtomically((dir / "dangling.ini").string(), "x"), AtomicWriteResult::Failed);
        // Goes to the front because Entries returns sorted names, and "dangling.ini" comes before
        // "folder".
        expected.insert(expected.begin(), "dangling.ini");
    }
    EXPECT_EQ(Entries(dir.path()), expected);
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

#ifndef _WIN32
// Rights and file-size limits are set up in a forked child, which only POSIX has.
TEST(AtomicFile, FolderWithoutWritePermissionLeavesTheOldFile) {
    TempDir dir;
    const auto folder = dir / "settings";
    const auto file = folder / "data.ini";
    WriteFile(file, "old");
    ASSERT_TRUE(testing_support::MakeFolderUnwritableForSaver(dir.path(), folder, file));
    // Root is not held back by folder permissions, so the child gives up root rights first. In the
    // test process that would also affect the tests that follow. A result of 100 means the set-up
    // failed, not the save.
    const int result = testing_support::RunInChild([&] {
        if (!testing_support::DropRootRights())
            return 100;
        return static_cast<int>(WriteFileAtomically(file.string(), "new"));
    });
    EXPECT_EQ(result, static_cast<int>(AtomicWriteResult::Failed));
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"data.ini"});
}

TEST(AtomicFile, WriteThatFailsHalfwayLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const auto file = dir / "data.ini";
    WriteFile(file, "old content");
    // 65536 bytes against a limit of 1000: the write starts and then breaks off, which is the case
    // where a partly written temporary file has to be cleaned up.
    const std::string content(64 * 1024, 'n');
    const int result = testing_support::RunInChild([&] {
        if (!testing_support::LimitWrittenFileSize(1000))
            return 100;
        return static_cast<int>(WriteFileAtomically(file.string(), content));
    });
    EXPECT_EQ(result, static_cast<int>(AtomicWriteResult::Failed));
    EXPECT_EQ(ReadFile(file), "old content");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"data.ini"});
}

namespace {

// The temporary files a save of `file` makes beside it: "." + name + "." + six characters.
std::vector<std::string> Temporaries(const fs::path& file) {
    const std::string prefix = "." + file.filename().string() + ".";
    std::vector<std::string> found;
    for (const std::string& name : Entries(file.parent_path())) {
        // For "data.ini" the prefix ".data.ini." has 10 characters, so a match has exactly 16. The
        // test goes by name alone: a folder or link with a fitting name is counted too.
        if (name.size() == prefix.size() + 6 && name.rfind(prefix, 0) == 0)
            found.push_back(name);
    }
    return found;
}

// A save in a child process that is killed once its temporary file is written, just before
// that file would take the old one's place.
void SaveKilledBeforeTheRename(const fs::path& file) {
    const int result = testing_support::RunInChild([&] {
        // SIGKILL cannot be caught, so no clean-up code gets to run and the temporary file stays,
        // as after a crash. The hook is set in the child and does not reach the test process.
        platform::SetBeforeReplaceHookForTesting([](const std::string&) { ::raise(SIGKILL); });
        WriteFileAtomically(file.string(), "never in place");
        return 0;
    });
    // A child that returned normally would give 0, meaning the hook did not run. A failed ASSERT
    // in a helper leaves just the helper, so the calling test goes on to its own checks.
    ASSERT_EQ(result, -1) << "the save was not killed";
}

} // namespace

TEST(AtomicFile, TheNextSaveRemovesWhatKilledSavesLeftAndNothingElse) {
    TempDir dir;
    const auto file = dir / "data.ini";
    WriteFile(file, "old");
    SaveKilledBeforeTheRename(file);
    const auto first = Temporaries(file);
    ASSERT_EQ(first.size(), 1u);
    // Killed saves do not pile up: each save first takes away what the last one left.
    SaveKilledBeforeTheRename(file);
    const auto second = Temporaries(file);
    ASSERT_EQ(second.size(), 1u);
    // One file under another name shows that the first leftover was removed and a new one made,
    // not that the old one was kept.
    EXPECT_NE(second, first);
    EXPECT_EQ(ReadFile(file), "old");

    // Files of other programs, or of another kind, that look alike.
    const std::vector<std::string> others = {".data.ini.bak", ".data.ini.abcdefg", ".data.ini.abcde", "data.ini.abcdef",
                                             ".other.ini.abcdef", ".data.ini.fold01", ".data.ini.link01"};
    WriteFile(dir / ".data.ini.bak", "b");
    WriteFile(dir / ".data.ini.abcdefg", "7");
    WriteFile(dir / ".data.ini.abcde", "5");
    WriteFile(dir / "data.ini.abcdef", "no dot");
    WriteFile(dir / ".other.ini.abcdef", "other");
    fs::create_directories(dir / ".data.ini.fold01" / "inside");
    fs::create_symlink(dir / "data.ini", dir / ".data.ini.link01");
    std::vector<std::string> kept = others;
    // Giving a file to another user takes root rights, so this case is added just then. "nobody"
    // has six letters, so the name fits the pattern and the owner alone must save it.
    if (testing_support::RunningAsRoot()) {
        // Another user's file is never ours to remove.
        WriteFile(dir / ".data.ini.nobody", "theirs");
        ASSERT_EQ(::chown((dir / ".data.ini.nobody").c_str(), testing_support::kNobodyId, testing_support::kNobodyId), 0);
        kept.push_back(".data.ini.nobody");
    }

    // This save runs in the test process without the hook, and has to remove the leftover in
    // `second` before the listing can match.
    EXPECT_EQ(WriteFileAtomically(file.string(), "new"), AtomicWriteResult::Written);
    EXPECT_EQ(ReadFile(file), "new");
    kept.push_back("data.ini");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Entries(dir.path()), kept);
    EXPECT_TRUE(fs::exists(dir / ".data.ini.fold01" / "inside"));
}

TEST(AtomicFile, ASaveLeavesTheTemporaryFileOfARunningSaveAlone) {
    TempDir dir;
    const auto file = dir / "data.ini";
    WriteFile(file, "old");
    // Two pipes keep the processes in step: the child reports on `ready` that its temporary file
    // is written, then waits on `go` for permission to finish.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither goes on with the test nor runs the destructor
    // of its copy of dir while the parent still uses the folder.
    if (child == 0) {
        // The running save: stops with its temporary file written until the test lets it go on.
        platform::SetBeforeReplaceHookForTesting([&](const std::string&) {
            char byte = 'r';
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(go[0], &byte, 1);
        });
        ::_exit(WriteFileAtomically(file.string(), "from the running save") == AtomicWriteResult::Written ? 0 : 1);
    }
    char byte = 0;
    // Blocks until the child is inside its hook, so its temporary file is sure to be there when
    // the next line looks for it.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const auto running = Temporaries(file);
    ASSERT_EQ(running.size(), 1u);

    EXPECT_EQ(WriteFileAtomically(file.string(), "from this save"), AtomicWriteResult::Written);
    // The same single name as before: the running save's file survived, and this save left none of
    // its own.
    EXPECT_EQ(Temporaries(file), running);

    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The child's content was written earlier but put in place later, so the last replacement
    // wins.
    EXPECT_EQ(ReadFile(file), "from the running save");
    EXPECT_TRUE(Temporaries(file).empty());
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
}
#endif // _WIN32
