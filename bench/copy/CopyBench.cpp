// Times the in-process xcopy against `cp -a` on the same tree: about 20,000 small files in nested
// folders plus a few large files. Each run writes to a fresh target; runs alternate so both see the
// same state of the machine. Then RESTORE of that tree over live settings holding the same tree,
// with its safety copy first, against `cp -a` of the tree twice (the safety copy should cost no
// more than the second one). Then BACKUP of the tree over a save folder holding it, as the program
// runs it (built beside, swapped in, the previous state kept), against the copy straight over the
// save folder and against cp -a of the tree. Run as root with btrfs-progs installed, the xcopy is
// also timed against cp -a on a btrfs image it makes and loop-mounts, where copies share blocks.
// The last line is the ratio of the xcopy and cp -a median wall times.
//
//   copy_bench [--with-progress] [work folder]
//     work folder      default: a new folder under $TMPDIR or /tmp, removed afterwards
//     --with-progress  xcopy counts first and reports progress, as the program's window has it
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "commands/Interpreter.h"
#include "operations/CarryOut.h"
#include "operations/SafetyCopy.h"
#include "platform/FileOps.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kTopFolders = 20;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 100;   // 20 x 10 x 100 = 20,000 small files
constexpr int kLargeFiles = 3;
constexpr std::size_t kLargeFileBytes = std::size_t{64} << 20;
constexpr int kRuns = 5;

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
}

std::string RandomBytes(std::mt19937_64& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

void BuildTree(const fs::path& root) {
    std::mt19937_64 random(20240601);
    std::uniform_int_distribution<std::size_t> smallSize(64, 16 * 1024);
    for (int top = 0; top < kTopFolders; ++top) {
        for (int sub = 0; sub < kSubFolders; ++sub) {
            const fs::path folder = root / ("profile" + std::to_string(top)) / ("section" + std::to_string(sub));
            fs::create_directories(folder);
            for (int file = 0; file < kFilesPerFolder; ++file) {
                const std::string name = (file % 10 == 0 ? "." : "") + std::string("setting") + std::to_string(file) + ".cfg";
                WriteBytes(folder / name, RandomBytes(random, smallSize(random)));
            }
        }
        fs::create_directories(root / ("profile" + std::to_string(top)) / "empty");
    }
    for (int large = 0; large < kLargeFiles; ++large)
        WriteBytes(root / ("archive" + std::to_string(large) + ".bin"), RandomBytes(random, kLargeFileBytes));
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool g_WithProgress = false;
std::uint64_t g_ProgressCalls = 0;

double RunXCopy(const fs::path& source, const fs::path& target) {
    ProgressCallback progress;
    if (g_WithProgress)
        progress = [](const CopyProgress&) {
            ++g_ProgressCalls;
            return true;
        };
    const auto start = std::chrono::steady_clock::now();
    const int status = ExecuteCommand(BackupDirectoryCommand(source.string(), target.string()), progress);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (status != 0) {
        std::fprintf(stderr, "xcopy failed with %d\n", status);
        std::exit(1);
    }
    return Seconds(elapsed);
}

// Runs a tool to its end; true when it succeeded.
bool RunTool(std::vector<std::string> arguments, bool quiet = false) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double RunCp(const fs::path& source, const fs::path& target) {
    const std::string from = (source / ".").string();
    const auto start = std::chrono::steady_clock::now();
    const bool copied = RunTool({"cp", "-a", from, target.string()});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!copied) {
        std::fprintf(stderr, "cp -a failed\n");
        std::exit(1);
    }
    return Seconds(elapsed);
}

// Removes the target and lets the disk settle, so no run pays for the one before.
void Reset(const fs::path& target) {
    if (fs::exists(fs::symlink_status(target)) && !platform::RemoveTree(target.string()).ok()) {
        std::fprintf(stderr, "cannot remove %s\n", target.c_str());
        std::exit(1);
    }
    ::sync();
}

void CheckSameTotals(const fs::path& source, const fs::path& target) {
    platform::CopyTotals a, b;
    platform::MeasureCopy(source.string(), a);
    platform::MeasureCopy(target.string(), b);
    if (a.files != b.files || a.bytes != b.bytes) {
        std::fprintf(stderr, "copy differs: %llu files / %llu bytes against %llu / %llu\n",
                     static_cast<unsigned long long>(b.files), static_cast<unsigned long long>(b.bytes),
                     static_cast<unsigned long long>(a.files), static_cast<unsigned long long>(a.bytes));
        std::exit(1);
    }
}

// RESTORE as the window runs it: the plan, the folder locks, the safety copy into the work
// folder's Brindlecast.undo, then the copy over the live folder.
double RunRestore(const fs::path& work, const fs::path& saved, const fs::path& live) {
    CProgramElement record;
    record.SetOptionName("Bench");
    record.SetIsDirectory(1);
    record.SetRestorePath(live.string());
    record.SetSavePath(saved.string());
    const rules::Plan plan = rules::PlanRestore(record);
    operations::OperationContext context{work.string(), [](const std::string& message) {
                                             std::fprintf(stderr, "%s\n", message.c_str());
                                             std::exit(1);
                                         }, {}};
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = operations::CarryOutPlan(plan, record, context);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (outcome != operations::Outcome::Done) {
        std::fprintf(stderr, "restore failed\n");
        std::exit(1);
    }
    return Seconds(elapsed);
}

// The safety copy alone, as RESTORE makes it.
double RunSafetyCopy(const fs::path& work, const fs::path& live) {
    const auto start = std::chrono::steady_clock::now();
    const auto made = operations::MakeSafetyCopy(work.string(), {live.string(), ""}, rules::OperationKind::Restore, "Bench");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!made.ok) {
        std::fprintf(stderr, "%s\n", made.message.c_str());
        std::exit(1);
    }
    return Seconds(elapsed);
}

// BACKUP as the window runs it, over a save folder that holds the tree already.
double RunBackup(const fs::path& work, const fs::path& live, const fs::path& saved) {
    CProgramElement record;
    record.SetOptionName("Bench");
    record.SetIsDirectory(1);
    record.SetRestorePath(live.string());
    record.SetSavePath(saved.string());
    const rules::Plan plan = rules::PlanBackup(record);
    operations::OperationContext context{work.string(), [](const std::string& message) {
                                             std::fprintf(stderr, "%s\n", message.c_str());
                                             std::exit(1);
                                         }, {}};
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = operations::CarryOutPlan(plan, record, context);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (outcome != operations::Outcome::Done) {
        std::fprintf(stderr, "backup failed\n");
        std::exit(1);
    }
    return Seconds(elapsed);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The xcopy against cp -a (which shares blocks too where it can) on a btrfs image made and
// loop-mounted in the work folder. Needs root and btrfs-progs; says why when it cannot run.
void RunOnBlockSharingFileSystem(const fs::path& work, const fs::path& treeSource) {
    if (::geteuid() != 0) {
        std::printf("btrfs run left out: mounting an image needs root\n");
        return;
    }
    const fs::path image = work / "btrfs.img";
    const fs::path mountPoint = work / "btrfs";
    fs::create_directories(mountPoint);
    { std::ofstream(image).close(); }
    fs::resize_file(image, std::uintmax_t{2} << 30);
    if (!RunTool({"mkfs.btrfs", "-q", image.string()}, true)) {
        std::printf("btrfs run left out: mkfs.btrfs (btrfs-progs) is missing or failed\n");
        fs::remove(image);
        return;
    }
    if (!RunTool({"mount", "-o", "loop", image.string(), mountPoint.string()})) {
        std::printf("btrfs run left out: the image could not be loop-mounted\n");
        fs::remove(image);
        return;
    }
    const fs::path source = mountPoint / "source";
    const fs::path xcopyTarget = mountPoint / "xcopy-target";
    const fs::path cpTarget = mountPoint / "cp-target";
    RunCp(treeSource, source);
    ::sync();
    RunXCopy(source, xcopyTarget);   // warm-up
    CheckSameTotals(source, xcopyTarget);
    Reset(xcopyTarget);
    std::vector<double> xcopyTimes, cpTimes;
    for (int run = 1; run <= kRuns; ++run) {
        const double x = RunXCopy(source, xcopyTarget);
        Reset(xcopyTarget);
        const double c = RunCp(source, cpTarget);
        Reset(cpTarget);
        xcopyTimes.push_back(x);
        cpTimes.push_back(c);
        std::printf("run %d on btrfs: xcopy %.3f s, cp -a %.3f s\n", run, x, c);
        std::fflush(stdout);
    }
    std::printf("median on btrfs: xcopy %.3f s, cp -a %.3f s\n", Median(xcopyTimes), Median(cpTimes));
    std::printf("btrfs xcopy/cp-a median wall ratio: %.3f\n", Median(xcopyTimes) / Median(cpTimes));
    if (!RunTool({"umount", mountPoint.string()}))
        std::fprintf(stderr, "could not unmount %s\n", mountPoint.c_str());
    else
        fs::remove(image);
}

} // namespace

int main(int argc, char** argv) {
    fs::path work;
    bool removeWork = false;
    int argument = 1;
    if (argument < argc && std::string(argv[argument]) == "--with-progress") {
        g_WithProgress = true;
        ++argument;
    }
    if (argument < argc) {
        work = argv[argument];
        fs::create_directories(work);
    } else {
        std::string pattern = (fs::temp_directory_path() / "brindlecast-copy-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 2;
        }
        work = pattern;
        removeWork = true;
    }
    const fs::path source = work / "source";
    const fs::path xcopyTarget = work / "xcopy-target";
    const fs::path cpTarget = work / "cp-target";

    std::printf("building %d small files in %d folders and %d files of %zu MiB in %s\n",
                kTopFolders * kSubFolders * kFilesPerFolder, kTopFolders * (kSubFolders + 2), kLargeFiles,
                kLargeFileBytes >> 20, work.c_str());
    std::fflush(stdout);
    if (!fs::exists(source))
        BuildTree(source);
    Reset(xcopyTarget);
    Reset(cpTarget);

    // Warm-up: caches filled, code paged in; not counted.
    RunXCopy(source, xcopyTarget);
    CheckSameTotals(source, xcopyTarget);
    Reset(xcopyTarget);
    RunCp(source, cpTarget);
    Reset(cpTarget);

    std::vector<double> xcopyTimes, cpTimes;
    for (int run = 1; run <= kRuns; ++run) {
        const double x = RunXCopy(source, xcopyTarget);
        Reset(xcopyTarget);
        const double c = RunCp(source, cpTarget);
        Reset(cpTarget);
        xcopyTimes.push_back(x);
        cpTimes.push_back(c);
        std::printf("run %d: xcopy %.3f s, cp -a %.3f s\n", run, x, c);
        std::fflush(stdout);
    }
    const double xcopyMedian = Median(xcopyTimes);
    const double cpMedian = Median(cpTimes);
    std::printf("median: xcopy %.3f s, cp -a %.3f s\n", xcopyMedian, cpMedian);
    if (g_WithProgress)
        std::printf("progress reports: %.1f per xcopy run\n", g_ProgressCalls / double(kRuns + 1));

    // RESTORE over live settings that hold the same tree, so every file is both copied aside and
    // written over; against cp -a into a new folder (what the safety copy does) plus cp -a over a
    // copy of the tree (what the restore does). The safety copies are removed between runs.
    const fs::path live = work / "live";
    const fs::path cpLive = work / "cp-live";
    const fs::path undo = work / "Brindlecast.undo";
    Reset(live);
    Reset(cpLive);
    RunCp(source, live);
    RunCp(source, cpLive);
    RunRestore(work, source, live);   // warm-up
    Reset(undo);
    std::vector<double> restoreTimes, cpTwiceTimes, safetyTimes, cpNewTimes;
    for (int run = 1; run <= kRuns; ++run) {
        const double r = RunRestore(work, source, live);
        Reset(undo);
        const double s = RunSafetyCopy(work, live);
        Reset(undo);
        const double cpNew = RunCp(source, cpTarget);
        const double cpOver = RunCp(source, cpLive);
        Reset(cpTarget);
        ::sync();
        restoreTimes.push_back(r);
        safetyTimes.push_back(s);
        cpTwiceTimes.push_back(cpNew + cpOver);
        cpNewTimes.push_back(cpNew);
        std::printf("run %d: restore with safety copy %.3f s (safety copy alone %.3f s), cp -a twice %.3f s "
                    "(into a new folder %.3f s, over the tree %.3f s)\n",
                    run, r, s, cpNew + cpOver, cpNew, cpOver);
        std::fflush(stdout);
    }
    const double restoreMedian = Median(restoreTimes);
    const double cpTwiceMedian = Median(cpTwiceTimes);
    const double safetyMedian = Median(safetyTimes);
    const double cpNewMedian = Median(cpNewTimes);
    std::printf("median: restore with safety copy %.3f s, cp -a twice %.3f s; safety copy %.3f s, cp -a %.3f s\n",
                restoreMedian, cpTwiceMedian, safetyMedian, cpNewMedian);
    std::printf("safety-copy/cp-a median wall ratio: %.3f\n", safetyMedian / cpNewMedian);
    std::printf("restore+safety-copy/cp-a-twice median wall ratio: %.3f\n", restoreMedian / cpTwiceMedian);

    // BACKUP over a save folder holding the same tree: built beside and swapped in, with the
    // previous state kept (the safety copies stay, three at most, as they would), against the
    // copy straight over the save folder.
    const fs::path saved = work / "saved";
    const fs::path inPlace = work / "saved-in-place";
    Reset(saved);
    Reset(inPlace);
    RunCp(source, saved);
    RunCp(source, inPlace);
    RunBackup(work, source, saved);   // warm-up
    std::vector<double> backupTimes, inPlaceTimes, backupCpTimes;
    for (int run = 1; run <= kRuns; ++run) {
        const double b = RunBackup(work, source, saved);
        ::sync();
        const double i = RunXCopy(source, inPlace);
        ::sync();
        const double c = RunCp(source, cpTarget);
        Reset(cpTarget);
        backupTimes.push_back(b);
        inPlaceTimes.push_back(i);
        backupCpTimes.push_back(c);
        std::printf("run %d: backup beside and swapped %.3f s, copy over the save folder %.3f s, cp -a %.3f s\n", run, b,
                    i, c);
        std::fflush(stdout);
    }
    std::printf("backup-swapped/backup-in-place median wall ratio: %.3f\n", Median(backupTimes) / Median(inPlaceTimes));
    std::printf("backup-swapped/cp-a median wall ratio: %.3f\n", Median(backupTimes) / Median(backupCpTimes));

    RunOnBlockSharingFileSystem(work, source);
    Reset(saved);
    Reset(inPlace);
    Reset(undo);
    Reset(live);
    Reset(cpLive);
    if (removeWork)
        platform::RemoveTree(work.string());
    std::printf("xcopy/cp-a median wall ratio: %.3f\n", xcopyMedian / cpMedian);
    return 0;
}
