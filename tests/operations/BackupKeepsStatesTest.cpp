// Every state a save folder held stays reachable by one undo until a newer BACKUP replaces it on
// purpose: with Brindlecast.undo on a full disk or another disk, killed at any system call of a
// BACKUP or of its undo, after launches that change nothing, after the save folder is edited in
// place, when the save folder is a link or a mount point, and past huge sequence numbers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "operations/CarryOut.h"
#include "operations/SafetyCopy.h"
#include "operations/SaveFolderSwap.h"
#include "operations/SaveManifest.h"
#include "rules/ConfigurationRules.h"
#include "tests/operations/OperationsFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace operations_testing;
using testing_support::Merged;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Runs a shell line, bounded in time; its exit code (137 when the program was killed).
int Shell(const std::string& line) {
    const int status = std::system(("timeout -s KILL 120 " + line).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Saving {
    TempDir dir;   // the working folder
    fs::path live = dir / "live";
    fs::path save = dir / "Team";
    std::vector<std::string> messages;

    CProgramElement record() const { return Record("Team", live, save); }
    operations::OperationContext Context() {
        return {dir.str(), [this](const std::string& m) { messages.push_back(m); }, {}, "Run --undo NAME to put them back."};
    }
    operations::Outcome Backup() {
        return operations::CarryOutPlan(rules::PlanBackup(record()), record(), Context());
    }
    operations::Outcome Restore() {
        return operations::CarryOutPlan(rules::PlanRestore(record()), record(), Context());
    }
    operations::UndoResult UndoBackup() {
        return operations::CarryOutUndo(record(), operations::UndoTarget::SaveFolder, dir.str());
    }
    // The same, each as a process of its own.
    int Run(const std::string& operation, const std::string& prefix = {}) const {
        // A prefix traces the run (strace); the sanitizers' leak check at exit stops the process's
        // threads through ptrace, which a process traced already cannot, and would fail the run.
        const std::string traced = prefix.empty() ? std::string() : "env ASAN_OPTIONS=detect_leaks=0 " + prefix;
        return Shell(traced + OPERATION_PROGRAM + std::string(" ") + operation + " " + Quoted(dir.path()) + " " +
                     Quoted(live) + " " + Quoted(save) + " 2>/dev/null");
    }
    std::vector<std::string> Beside() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(save.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.find("brindlecast-") != std::string::npos)
                names.push_back(name);
        }
        return names;
    }
};

// A file system of its own, mounted for the test and taken away after it; needs root.
class Mount {
public:
    Mount(const std::string& options, const fs::path& at) : m_At(at) {
        fs::create_directories(at);
        m_Mounted = Shell("mount " + options + " " + Quoted(at) + " 2>/dev/null") == 0;
    }
    ~Mount() {
        if (m_Mounted)
            Shell("umount " + Quoted(m_At));
    }
    bool Mounted() const { return m_Mounted; }

private:
    fs::path m_At;
    bool m_Mounted = false;
};

// A folder on another disk than the working folder, removed after the test.
class OtherDisk {
public:
    OtherDisk() : m_Path(fs::path("/dev/shm") / ("brindlecast-test-" + std::to_string(::getpid()) + "-" +
                                                  std::to_string(s_Count++))) {
        fs::create_directories(m_Path);
    }
    ~OtherDisk() {
        std::error_code error;
        fs::remove_all(m_Path, error);
    }
    const fs::path& path() const { return m_Path; }

private:
    static inline int s_Count = 0;
    fs::path m_Path;
};

bool SameDisk(const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

} // namespace

// Brindlecast.undo on a full disk of its own: a BACKUP that cannot keep the previous state says
// so and leaves the save folder as it was; none says "not changed" after a change, and the state
// before each BACKUP that went through comes back with one undo, also after a RESTORE.
TEST(BackupKeepsStatesTest, AFullDiskForTheSafetyCopiesNeverLosesAState) {
    Saving s;
    Mount tmpfs("-t tmpfs -o size=256k tmpfs", s.dir / operations::kUndoFolderName);
    if (!tmpfs.Mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    WriteTree(s.save, 30, "S0");   // about 120 KB
    WriteTree(s.live, 30, "L1");
    // What is left on that disk holds the live settings' safety copy, not the save folder's.
    WriteFile(s.dir / operations::kUndoFolderName / "filler", std::string(100 * 1024, 'x'));
    for (int backup = 1; backup <= 2; ++backup) {
        SCOPED_TRACE(backup);
        const TreeState before = StateOf(s.save, false);
        s.messages.clear();
        const operations::Outcome outcome = s.Backup();
        if (outcome == operations::Outcome::Done) {
            EXPECT_TRUE(StateOf(s.save, false) == Merged(before, StateOf(s.live, false)));
        } else {
            EXPECT_TRUE(StateOf(s.save, false) == before) << (s.messages.empty() ? "" : s.messages[0]);
            ASSERT_EQ(s.messages.size(), 1u);
            EXPECT_NE(s.messages[0].find("was not changed"), std::string::npos) << s.messages[0];
            EXPECT_NE(s.messages[0].find("could not be kept as a safety copy"), std::string::npos) << s.messages[0];
        }
        EXPECT_EQ(s.Beside(), std::vector<std::string>{});
        WriteTree(s.live, 30, "L2");
        s.Restore();
        // The state before this BACKUP: in the save folder, or one undo away.
        if (StateOf(s.save, false) != before) {
            const auto undone = s.UndoBackup();
            ASSERT_TRUE(undone.ok) << undone.message;
            EXPECT_TRUE(StateOf(s.save, false) == before);
        }
    }
}

// Brindlecast.undo on another disk (the old folder cannot be renamed into it): each BACKUP keeps
// the state before it, and two in a row lose nothing.
TEST(BackupKeepsStatesTest, SafetyCopiesOnAnotherDiskKeepEveryState) {
    Saving s;
    OtherDisk other;
    fs::create_directory_symlink(other.path(), s.dir / operations::kUndoFolderName);
    ASSERT_FALSE(SameDisk(other.path(), s.dir.path()));
    WriteTree(s.save, 20, "S0");
    std::vector<TreeState> states{StateOf(s.save)};
    for (const char* tag : {"L1", "L2"}) {
        WriteTree(s.live, 25, tag);
        ASSERT_EQ(s.Backup(), operations::Outcome::Done) << (s.messages.empty() ? "" : s.messages[0]);
        states.push_back(StateOf(s.save));
    }
    EXPECT_EQ(s.Beside(), std::vector<std::string>{});
    ASSERT_EQ(s.Restore(), operations::Outcome::Done);
    ASSERT_TRUE(s.UndoBackup().ok);
    EXPECT_TRUE(StateOf(s.save) == states[1]);
}

// Killed at each rename, folder made, removal, flush and write of a BACKUP (strace stops it
// there), then one RESTORE: the save folder is as before or as after, and when after, one undo
// gives back exactly the state before. Brindlecast.undo on the same disk and on another one.
class BackupKilledAtEachStep : public testing::TestWithParam<bool> {};

TEST_P(BackupKilledAtEachStep, NeverLosesThePreviousState) {
    if (Shell("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    const bool otherDisk = GetParam();
    int kills = 0;
    for (const char* call : {"rename", "renameat", "renameat2", "mkdir", "mkdirat", "unlink", "unlinkat", "rmdir",
                             "fsync", "write", "copy_file_range", "utimensat", "openat"}) {
        for (int at = 1;; ++at) {
            SCOPED_TRACE(std::string(call) + " #" + std::to_string(at));
            Saving s;
            OtherDisk other;
            if (otherDisk)
                fs::create_directory_symlink(other.path(), s.dir / operations::kUndoFolderName);
            WriteTree(s.save, 3, "S0");
            WriteFile(s.save / "only-saved.cfg", "kept");
            WriteTree(s.live, 4, "L1");
            // An older copy, so there are copies to keep in order too.
            ASSERT_EQ(s.Backup(), operations::Outcome::Done);
            WriteTree(s.live, 4, "L2");
            const TreeState before = StateOf(s.save, false);
            const TreeState after = Merged(before, StateOf(s.live, false));
            const int code = s.Run("backup", "strace -f -o /dev/null -e trace=" + std::string(call) + " -e inject=" +
                                                 call + ":signal=KILL:when=" + std::to_string(at) + " ");
            if (code != 137) {
                ASSERT_EQ(code, 0) << "the BACKUP that was not killed failed";
                break;
            }
            ++kills;
            ASSERT_EQ(s.Run("restore"), 0);
            const TreeState now = StateOf(s.save, false);
            ASSERT_TRUE(now == before || now == after) << now.size() << " entries";
            EXPECT_EQ(s.Beside(), std::vector<std::string>{});
            if (now == after) {
                ASSERT_EQ(s.Run("undo-backup"), 0);
                EXPECT_TRUE(StateOf(s.save, false) == before);
            }
            if (at > 400)
                FAIL() << "no end to the calls";
        }
    }
    EXPECT_GT(kills, 50);
}

INSTANTIATE_TEST_SUITE_P(SameAndOtherDisk, BackupKilledAtEachStep, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "OtherDisk" : "SameDisk"; });

// Launches that change nothing (RESTORE, a program that writes nothing, BACKUP) keep no copies:
// after a mistaken BACKUP and three such launches, one undo still gives the good save.
TEST(BackupKeepsStatesTest, LaunchesThatChangeNothingKeepTheGoodSave) {
    Saving s;
    WriteTree(s.save, 20, "good");
    const TreeState good = StateOf(s.save);
    WriteTree(s.live, 20, "mistake");
    ASSERT_EQ(s.Backup(), operations::Outcome::Done);
    for (int launch = 0; launch < 3; ++launch) {
        ASSERT_EQ(s.Restore(), operations::Outcome::Done);
        ASSERT_EQ(s.Backup(), operations::Outcome::Done);
    }
    // The save folder's manifest is nowhere in the live settings or the save folder.
    for (const fs::path& folder : {s.live, s.save})
        EXPECT_FALSE(fs::exists(folder / operations::kSaveManifestFile));
    const auto undone = s.UndoBackup();
    ASSERT_TRUE(undone.ok) << undone.message;
    EXPECT_TRUE(StateOf(s.save) == good);
}

// The manifest is not fooled by a file of the save folder written in place since (same inode,
// same size, another time), nor by live files of the same size and time with other bytes.
TEST(BackupKeepsStatesTest, AChangeTheManifestCannotSeeByItsSizeIsStillSeen) {
    Saving s;
    WriteFile(s.save / "a.cfg", "aaaa");
    WriteFile(s.live / "a.cfg", "aaaa");
    fs::last_write_time(s.live / "a.cfg", fs::last_write_time(s.save / "a.cfg"));
    ASSERT_EQ(s.Backup(), operations::Outcome::Done);
    // Other bytes of the same size, in place in the save folder (a game writing in place).
    { std::fstream(s.save / "a.cfg", std::ios::in | std::ios::out | std::ios::binary) << "bbbb"; }
    fs::last_write_time(s.save / "a.cfg", fs::last_write_time(s.save / "a.cfg") + std::chrono::seconds(5));
    fs::last_write_time(s.live / "a.cfg", fs::last_write_time(s.save / "a.cfg"));
    ASSERT_EQ(s.Backup(), operations::Outcome::Done);
    EXPECT_EQ(ReadFile(s.save / "a.cfg"), "aaaa");
    // Live bytes changed with size and time kept.
    { std::fstream(s.live / "a.cfg", std::ios::in | std::ios::out | std::ios::binary) << "cccc"; }
    fs::last_write_time(s.live / "a.cfg", fs::last_write_time(s.save / "a.cfg"));
    ASSERT_EQ(s.Backup(), operations::Outcome::Done);
    EXPECT_EQ(ReadFile(s.save / "a.cfg"), "cccc");
}

// What only the old save folder held is carried into the new one as a file of its own: editing it
// in place later leaves the safety copy as it was.
TEST(BackupKeepsStatesTest, EditingTheSaveFolderInPlaceLeavesTheSafetyCopyAlone) {
    Saving s;
    WriteFile(s.save / "notes.cfg", "the notes before");
    WriteFile(s.save / "a.cfg", "saved a");
    WriteFile(s.live / "a.cfg", "live a");
    ASSERT_EQ(s.Backup(), operations::Outcome::Done);
    struct stat status {};
    ASSERT_EQ(::stat((s.save / "notes.cfg").c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 1u);
    // An editor that writes in place (the same inode).
    { std::fstream(s.save / "notes.cfg", std::ios::in | std::ios::out | std::ios::binary) << "EDITED"; }
    const auto undone = s.UndoBackup();
    ASSERT_TRUE(undone.ok) << undone.message;
    EXPECT_EQ(ReadFile(s.save / "notes.cfg"), "the notes before");
    EXPECT_EQ(ReadFile(s.save / "a.cfg"), "saved a");
}

// A save folder that is a link stays a link; the folder it points to takes the BACKUP and gets
// its contents back by the undo.
TEST(BackupKeepsStatesTest, ASaveFolderThatIsALinkStaysALink) {
    Saving s;
    const fs::path target = s.dir / "elsewhere" / "TeamSaves";
    WriteTree(target, 10, "S0");
    fs::create_directory_symlink(target, s.save);
    const TreeState before = StateOf(target);
    WriteTree(s.live, 12, "L1");
    const TreeState after = Merged(StateOf(target, false), StateOf(s.live, false));
    ASSERT_EQ(s.Backup(), operations::Outcome::Done) << (s.messages.empty() ? "" : s.messages[0]);
    ASSERT_TRUE(fs::is_symlink(s.save));
    EXPECT_EQ(fs::read_symlink(s.save), target);
    EXPECT_TRUE(StateOf(target, false) == after);
    const auto undone = s.UndoBackup();
    ASSERT_TRUE(undone.ok) << undone.message;
    ASSERT_TRUE(fs::is_symlink(s.save));
    EXPECT_TRUE(StateOf(target) == before);
}

// A save folder that is a mount point cannot be renamed: its contents are replaced instead, with
// the same safety copy, and the undo puts them back.
TEST(BackupKeepsStatesTest, ASaveFolderThatIsAMountPointIsBackedUp) {
    Saving s;
    const fs::path disk = s.dir / "disk";
    WriteTree(disk, 10, "S0");
    Mount bind("--bind " + Quoted(disk), s.save);
    if (!bind.Mounted())
        GTEST_SKIP() << "a bind mount needs root";
    const TreeState before = StateOf(s.save);
    WriteTree(s.live, 12, "L1");
    const TreeState after = Merged(StateOf(s.save, false), StateOf(s.live, false));
    ASSERT_EQ(s.Backup(), operations::Outcome::Done) << (s.messages.empty() ? "" : s.messages[0]);
    EXPECT_TRUE(StateOf(s.save, false) == after);
    EXPECT_EQ(s.Beside(), std::vector<std::string>{});
    const auto undone = s.UndoBackup();
    ASSERT_TRUE(undone.ok) << undone.message;
    EXPECT_TRUE(StateOf(s.save) == before);
}

// An undo of the save folder killed while it puts files back is finished before a RESTORE reads
// the save folder: the live settings get one whole state, never a mix of two.
TEST(BackupKeepsStatesTest, AStoppedUndoIsFinishedBeforeARestoreReadsTheSaveFolder) {
    if (Shell("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    // Where the kills land follows from how many renames a whole undo makes, which the copy
    // engine decides; strace counts them for each thread on its own, and the engine's threads
    // share the files out differently from run to run. Counted on one undo run to its end.
    int renames = 0;
    {
        Saving s;
        WriteTree(s.save, 40, "S0");
        WriteTree(s.live, 40, "S1");
        ASSERT_EQ(s.Backup(), operations::Outcome::Done);
        const fs::path trace = s.dir / "renames.trace";
        ASSERT_EQ(s.Run("undo-backup", "strace -f -qq -o " + Quoted(trace) + " -e trace=renameat "), 0);
        std::ifstream in(trace);
        std::map<std::string, int> byThread;
        for (std::string line; std::getline(in, line);)
            if (line.find("renameat(") != std::string::npos)
                renames = std::max(renames, ++byThread[line.substr(0, line.find(' '))]);
    }
    ASSERT_GE(renames, 4) << "the undo made too few renames to stop it half-way";
    int mixedBefore = 0;
    for (int at : {1, renames / 4, renames / 2, renames * 3 / 4}) {
        SCOPED_TRACE(at);
        Saving s;
        WriteTree(s.save, 40, "S0");
        const TreeState first = StateOf(s.save, false);
        WriteTree(s.live, 40, "S1");
        ASSERT_EQ(s.Backup(), operations::Outcome::Done);
        const TreeState second = StateOf(s.save, false);
        const int code = s.Run("undo-backup", "strace -f -o /dev/null -e trace=renameat -e inject=renameat:signal=KILL:when=" +
                                                  std::to_string(at) + " ");
        // No thread of this run came that far: it finished, which the last check notices when
        // every run did.
        if (code == 0)
            continue;
        ASSERT_EQ(code, 137) << "the undo neither finished nor was stopped";
        const TreeState stopped = StateOf(s.save, false);
        const bool mixed = stopped != first && stopped != second;
        mixedBefore += mixed;
        ASSERT_EQ(s.Run("restore"), 0);
        const TreeState live = StateOf(s.live, false);
        EXPECT_TRUE(live == first || live == second) << "a mix of two states";
        EXPECT_TRUE(StateOf(s.save, false) == live);
        // An undo that had begun to write is finished, not left or taken back.
        if (mixed) {
            EXPECT_TRUE(live == first);
        }
    }
    // The kills did stop the undo half-way.
    EXPECT_GT(mixedBefore, 0);
}

// A sequence number near the largest a name holds: the newest copy is still listed first, undo
// puts back the state just before, and rotation never removes the copy just made.
TEST(BackupKeepsStatesTest, HugeSequenceNumbersKeepTheNewestCopyFirst) {
    for (const char* last : {"999999999999999999", "18446744073709551615", "99999999999999999999"}) {
        SCOPED_TRACE(last);
        Saving s;
        const operations::LiveSettings place{s.live.string(), ""};
        WriteFile(s.live / "a.cfg", "v0");
        ASSERT_TRUE(operations::MakeSafetyCopy(s.dir.str(), place, rules::OperationKind::Restore, "Team").ok);
        const fs::path location = operations::SafetyCopyFolder(s.dir.str(), place);
        WriteFile(location / "sequence.ini", std::string("[SafetyCopy]\r\nLast=") + last + "\r\n");
        for (int version = 1; version <= 4; ++version) {
            WriteFile(s.live / "a.cfg", "v" + std::to_string(version));
            const auto made = operations::MakeSafetyCopy(s.dir.str(), place, rules::OperationKind::Restore, "Team");
            ASSERT_TRUE(made.ok) << made.message;
            const auto copies = operations::ListSafetyCopies(s.dir.str(), place);
            ASSERT_FALSE(copies.empty());
            EXPECT_EQ(copies.front().folder, made.folder);
            EXPECT_EQ(ReadFile(fs::path(copies.front().folder) / "settings" / "a.cfg"), "v" + std::to_string(version));
        }
        WriteFile(s.live / "a.cfg", "v5");
        const auto undone = operations::UndoLastOverwrite(s.dir.str(), place, "Team");
        ASSERT_TRUE(undone.ok) << undone.message;
        EXPECT_EQ(ReadFile(s.live / "a.cfg"), "v4");
    }
}

TEST(SaveManifestTest, Sha256OfKnownTexts) {
    EXPECT_EQ(operations::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(operations::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(operations::Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(operations::Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// A manifest reads back as it was written, names with tabs, newlines and percent signs too; one
// cut short, damaged, or written for another folder, is not used.
TEST(SaveManifestTest, AManifestReadsBackAndACutOneIsRefused) {
    TempDir dir;
    const fs::path folder = dir / "save";
    WriteFile(folder / "plain.cfg", "x");
    WriteFile(folder / "odd\tname%41\nline.cfg", "y");
    fs::create_directory_symlink("plain.cfg", folder / "link");
    const auto manifest = operations::ManifestOf(folder.string());
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->entries.size(), 3u);
    const std::string file = (dir / "manifest").string();
    ASSERT_TRUE(operations::WriteManifest(file, *manifest));
    const auto read = operations::ReadManifest(file, folder.string());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->entries, manifest->entries);
    EXPECT_FALSE(operations::ReadManifest(file, dir.str()));
    const std::string text = ReadFile(file);
    WriteFile(file, text.substr(0, text.size() - 5));
    EXPECT_FALSE(operations::ReadManifest(file, folder.string()));
    // A damaged escape is a damaged manifest, not a crash.
    std::string damaged = text;
    damaged.replace(damaged.find("%25"), 3, "%zz");
    WriteFile(file, damaged);
    EXPECT_FALSE(operations::ReadManifest(file, folder.string()));
}
