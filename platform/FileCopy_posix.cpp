// The walk over a folder tree that a copy makes: folders made or filled, their entries handed to
// the file copies (FileCopyData_posix.cpp), here or on worker threads, and the public copy calls.

#include "platform/posix/FileOpsInternal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

#include "platform/TemporaryFiles.h"
#include "platform/posix/FreshName.h"

namespace platform {
namespace fileops {

// Writes files on other threads while the walk goes on. A copy of many small files spends its
// time in the kernel making and filling each one, and that work runs side by side. The walk
// opens each source and hands it over; before a folder gets its final attributes or its name, the
// walk waits until every file handed over is written (Drain), so each file still takes its name
// only when complete, and a folder's times are set after its last file. Progress and the
// question whether to stop stay on the walk's thread.
class CopyWorkers {
public:
    struct Job {
        UniqueFd in;
        struct stat st;
        int dirFd;             // stays open until the walk has drained the jobs of that folder
        std::string name;
        std::string targetPath;
        bool finalNames;
    };

    // Throws std::system_error when no thread can be started.
    explicit CopyWorkers(unsigned threads) {
        try {
            for (unsigned i = 0; i < threads; ++i)
                m_Threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            if (m_Threads.empty())
                throw;   // the ones started do the work
        }
    }
    ~CopyWorkers() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopping = true;
        }
        m_WorkAdded.notify_all();
        for (std::thread& thread : m_Threads)
            thread.join();
    }
    CopyWorkers(const CopyWorkers&) = delete;
    CopyWorkers& operator=(const CopyWorkers&) = delete;

    // Hands a file over. With enough waiting already, the walk writes the oldest itself.
    void Add(Job&& job, CopyContext& context) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (m_Queue.size() >= kMaxQueued) {
            Job oldest = std::move(m_Queue.front());
            m_Queue.pop_front();
            lock.unlock();
            Run(m_CallerContext, oldest);
            lock.lock();
        }
        m_Queue.push_back(std::move(job));
        lock.unlock();
        m_WorkAdded.notify_one();
        ReportDone(context);
    }

    // True once a file failed: the walk stops handing over more.
    bool Failed() const { return m_Failed.load(std::memory_order_relaxed); }

    // Waits until every file handed over is written, writing waiting ones on this thread too.
    // Returns the first failure among them (and forgets it), or success.
    FileResult Drain(CopyContext& context) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;) {
            if (!m_Queue.empty()) {
                Job job = std::move(m_Queue.front());
                m_Queue.pop_front();
                lock.unlock();
                Run(m_CallerContext, job);
                ReportDone(context);
                lock.lock();
                continue;
            }
            if (m_Running == 0)
                break;
            m_JobDone.wait_for(lock, std::chrono::milliseconds(50));
            lock.unlock();
            ReportDone(context);
            lock.lock();
        }
        FileResult failure = std::move(m_Failure);
        m_Failure = {};
        m_Failed = false;
        if (m_Changed.exchange(false))
            context.changed = true;
        lock.unlock();
        ReportDone(context);
        return failure;
    }

private:
    // Bounds the open source files waiting.
    static constexpr std::size_t kMaxQueued = 64;

    void Work() {
        CopyContext context;
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;) {
            m_WorkAdded.wait(lock, [this] { return m_Stopping || !m_Queue.empty(); });
            if (m_Queue.empty())
                return;
            Job job = std::move(m_Queue.front());
            m_Queue.pop_front();
            ++m_Running;
            lock.unlock();
            Run(context, job);
            lock.lock();
            --m_Running;
            m_JobDone.notify_all();
        }
    }

    void Run(CopyContext& context, Job& job) {
        if (m_Failed.load(std::memory_order_relaxed))
            return;   // the copy stops at its first failure: files not yet begun are left
        context.targetPath = std::move(job.targetPath);
        context.finalNames = job.finalNames;
        context.changed = false;
        FileResult result = CopyFileAt(context, job.in.get(), job.st, job.dirFd, job.name, Replace::Always);
        if (context.changed)
            m_Changed = true;
        job.in = UniqueFd();
        if (!result.ok()) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Failed) {
                m_Failure = std::move(result);
                m_Failed = true;
            }
            return;
        }
        m_DoneBytes += static_cast<std::uint64_t>(job.st.st_size);
        m_DoneFiles += 1;
    }

    // Tells the observer, on the walk's thread, of the files written since it was last told.
    void ReportDone(CopyContext& context) {
        if (!context.observer)
            return;
        if (const std::uint64_t bytes = m_DoneBytes.exchange(0))
            context.observer->BytesCopied(bytes);
        for (std::uint64_t files = m_DoneFiles.exchange(0); files > 0; --files)
            context.observer->FileFinished();
    }

    std::mutex m_Mutex;
    std::condition_variable m_WorkAdded;
    std::condition_variable m_JobDone;
    std::deque<Job> m_Queue;
    unsigned m_Running = 0;
    bool m_Stopping = false;
    FileResult m_Failure;
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_Changed{false};
    std::atomic<std::uint64_t> m_DoneBytes{0};
    std::atomic<std::uint64_t> m_DoneFiles{0};
    CopyContext m_CallerContext;   // for the files the walk writes itself
    std::vector<std::thread> m_Threads;
};

namespace {

// Opens the folder `name` in `dstDir` for filling, making it when it is missing. A link standing
// there is replaced by the folder (the link is never followed); a file there is an error. The
// folder is opened so the owner can write into it; its final mode is set once it is full.
FileResult OpenTargetFolder(CopyContext& context, int dstDir, const std::string& name, mode_t wanted,
                            UniqueFd& folder, bool& made) {
    const mode_t createMode = (wanted & 0777) | 0700;
    bool created = ::mkdirat(dstDir, name.c_str(), createMode) == 0;
    if (!created && errno != EEXIST)
        return SystemFailure(errno, context.targetPath);
    for (int attempt = 0; attempt < 2; ++attempt) {
        folder = UniqueFd(::openat(dstDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.valid())
            break;
        const int error = errno;
        struct stat existing;
        if (created || (error != ENOTDIR && error != ELOOP) ||
            ::fstatat(dstDir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
            return SystemFailure(error, context.targetPath);
        if (!S_ISLNK(existing.st_mode))
            return Failure(FileError::NotADirectory, context.targetPath, ENOTDIR);
        if (::unlinkat(dstDir, name.c_str(), 0) != 0)
            return SystemFailure(errno, context.targetPath);
        context.changed = true;
        if (::mkdirat(dstDir, name.c_str(), createMode) != 0)
            return SystemFailure(errno, context.targetPath);
        created = true;
    }
    if (!folder.valid())
        return Failure(FileError::Other, context.targetPath);
    made = created;
    if (created) {
        context.changed = true;
    } else {
        struct stat existing;
        if (::fstat(folder.get(), &existing) == 0 && (existing.st_mode & 0700) != 0700)
            ::fchmod(folder.get(), (existing.st_mode & 07777) | 0700);
    }
    return {};
}

// Removes the folder `name` in `folderFd` with everything inside; false when something stayed.
bool RemoveFolderAt(int folderFd, const std::string& name, const std::string& path) {
    Directory folder = AdoptDirectory(
        UniqueFd(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
    if (!folder.valid())
        return false;
    std::string inside = path;
    FileResult first;
    RemoveFolderContents(folder, inside, first);
    return ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0;
}

// Removes what killed copies left in the open target folder `folderFd`: files of ours under their
// temporary names, and folders that were being filled under one. The caller holds the folder's
// lock, so no running copy owns them.
void RemoveLeftoversIn(int folderFd) {
    Directory folder = AdoptDirectory(UniqueFd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    std::vector<Entry> entries;
    if (!folder.valid() || folder.ReadAll(entries) != 0)
        return;
    for (const Entry& entry : entries) {
        if (!IsTemporaryFileName(entry.name))
            continue;
        if (::unlinkat(folderFd, entry.name.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM))
            RemoveFolderAt(folderFd, entry.name, entry.name);
    }
}

// Gives the filled target folder `target` the attributes of the source folder `st` (open as
// `source`): extended attributes, mode and times, last, since filling it changed its times and a
// read-only mode would have kept it from being filled. Folders' attributes are a courtesy, so a
// folder that refuses them is no failure.
void FinishFolder(int source, const struct stat& st, int target) {
    CopyExtendedAttributes(source, target);
    const mode_t mode = KeptMode(st, target);
    struct stat now;
    if (::fstat(target, &now) == 0 && (now.st_mode & 07777) != mode)
        ::fchmod(target, mode);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(target, times);
}

// True when the failure says that the source entry being copied is gone: it vanished between
// the listing of its folder and its copy, which is no failure of the copy.
bool SourceVanished(const CopyContext& context, const FileResult& result) {
    return result.error == FileError::NotFound && result.path == context.sourcePath;
}

// The entry being copied is a pipe, socket or device (or turned into one since the listing): left
// out and listed, or a failure where nothing may be left out.
FileResult SpecialFile(CopyContext& context) {
    if (!context.skipSpecialFiles)
        return Failure(FileError::Unsupported, context.sourcePath);
    context.skipped.push_back(context.sourcePath);
    return {};
}

// Where the entry being copied really is written: inside a folder still under its temporary
// name, that name stands in for the folder's own.
std::string ActualTargetPath(const CopyContext& context) {
    const std::string& hidden = context.hiddenPath;
    if (!hidden.empty() && context.targetPath.size() > hidden.size() &&
        context.targetPath.compare(0, hidden.size(), hidden) == 0 && context.targetPath[hidden.size()] == '/')
        return context.hiddenActualPath + context.targetPath.substr(hidden.size());
    return context.targetPath;
}

FileResult CopyFolderContents(CopyContext& context, Directory& source, int targetFd, bool targetIsNew);

// Copies the source folder `folder` (described by `st`) to `name` in `targetFd` when nothing is
// there yet: filled under a temporary name, each file under its final name at once, then renamed
// into place in one step. No one sees a partial file there, and it costs one rename for the
// folder instead of one for each file. `filled` false, with nothing done, when `name` exists,
// or when it appeared while the folder was filled (the caller then fills it as it is).
FileResult CopyIntoNewFolder(CopyContext& context, Directory& folder, const struct stat& st, int targetFd,
                             const std::string& name, bool& filled) {
    filled = false;
    struct stat there;
    if (::fstatat(targetFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return {};
    if (errno != ENOENT)
        return SystemFailure(errno, context.targetPath);
    std::string hiddenName;
    int error = CreateUnderFreshName(
        NewTemporaryFileName,
        [&](const std::string& candidate) {
            return ::mkdirat(targetFd, candidate.c_str(), (st.st_mode & 0777) | 0700) == 0 ? 0 : errno;
        },
        hiddenName);
    if (error)
        return SystemFailure(error, context.targetPath);
    UniqueFd target(::openat(targetFd, hiddenName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target.valid()) {
        error = errno;
        ::unlinkat(targetFd, hiddenName.c_str(), AT_REMOVEDIR);
        return SystemFailure(error, context.targetPath);
    }
    const std::string logical = context.targetPath;
    const std::string actual = logical.substr(0, logical.size() - name.size()) + hiddenName;
    context.finalNames = true;
    context.hiddenPath = logical;
    context.hiddenActualPath = actual;
    ++context.depth;
    FileResult result = CopyFolderContents(context, folder, target.get(), true);
    --context.depth;
    if (result.ok())
        FinishFolder(folder.fd(), st, target.get());
    context.finalNames = false;
    context.hiddenPath.clear();
    context.hiddenActualPath.clear();

    // What was copied takes its place even after a failure or a stop, as files copied before
    // one stay: every file in it is complete (one that failed was removed).
    int placed = ::renameat2(targetFd, hiddenName.c_str(), targetFd, name.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (placed == EINVAL || placed == ENOSYS || placed == EOPNOTSUPP)
        placed = ::renameat(targetFd, hiddenName.c_str(), targetFd, name.c_str()) == 0 ? 0 : errno;
    // Later names of a file link to its copy where it now is.
    const std::string inside = actual + '/';
    for (auto it = context.linkedCopies.begin(); it != context.linkedCopies.end();) {
        if (it->second.compare(0, inside.size(), inside) != 0) {
            ++it;
        } else if (placed == 0) {
            it->second = logical + it->second.substr(actual.size());
            ++it;
        } else {
            it = context.linkedCopies.erase(it);
        }
    }
    if (placed == 0) {
        context.changed = true;
        filled = true;
        return result;
    }
    RemoveFolderAt(targetFd, hiddenName, actual);
    if (result.ok() && (placed == EEXIST || placed == ENOTEMPTY || placed == ENOTDIR))
        return {};
    return result.ok() ? SystemFailure(placed, logical) : result;
}

// Whether the file `st` is written by the workers. Not one with several names: its later names
// link to its copy, which must be complete by then. Not a large one while progress is shown, so
// the display moves through it.
bool HandOver(const CopyContext& context, const struct stat& st) {
    constexpr off_t kLargeFile = off_t{8} << 20;
    return context.workers && st.st_nlink == 1 && !(context.observer && st.st_size > kLargeFile);
}

FileResult CopyFolderEntries(CopyContext& context, Directory& source, int targetFd, bool targetIsNew);

// Copies everything in the open folder `source` into the open folder `targetFd`. A target folder
// that existed before (`targetIsNew` false) is first cleared of what killed copies left there.
// Returns once every file in it is written.
FileResult CopyFolderContents(CopyContext& context, Directory& source, int targetFd, bool targetIsNew) {
    FileResult result = CopyFolderEntries(context, source, targetFd, targetIsNew);
    if (context.workers) {
        FileResult written = context.workers->Drain(context);
        if (result.ok())
            result = std::move(written);
    }
    return result;
}

FileResult CopyFolderEntries(CopyContext& context, Directory& source, int targetFd, bool targetIsNew) {
    std::vector<Entry> entries;
    if (int error = source.ReadAll(entries))
        return SystemFailure(error, context.sourcePath);
    if (!targetIsNew)
        RemoveLeftoversIn(targetFd);
    const int sourceFd = source.fd();
    const std::size_t sourceLength = context.sourcePath.size();
    const std::size_t targetLength = context.targetPath.size();

    for (const Entry& entry : entries) {
        // A killed copy's temporary file is no one's data: it never travels with the settings.
        if (IsTemporaryFileName(entry.name))
            continue;
        if (context.observer && context.observer->StopRequested())
            return Failure(FileError::Stopped, context.sourcePath);
        if (context.workers && context.workers->Failed())
            break;   // the failure comes out of the drain
        context.sourcePath.resize(sourceLength);
        context.targetPath.resize(targetLength);
        AppendName(context.sourcePath, entry.name);
        AppendName(context.targetPath, entry.name);

        unsigned char type;
        if (int error = EntryType(sourceFd, entry, type)) {
            if (error == ENOENT)
                continue;   // gone since the listing
            return SystemFailure(error, context.sourcePath);
        }

        FileResult result;
        if (type == DT_REG) {
            UniqueFd in(::openat(sourceFd, entry.name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
            if (!in.valid()) {
                if (errno == ENOENT)
                    continue;
                return SystemFailure(errno, context.sourcePath);
            }
            struct stat st;
            if (::fstat(in.get(), &st) != 0)
                return SystemFailure(errno, context.sourcePath);
            if (S_ISDIR(st.st_mode))
                return Failure(FileError::Unsupported, context.sourcePath);
            if (!S_ISREG(st.st_mode)) {
                result = SpecialFile(context);
            } else {
                if (context.observer)
                    context.observer->FileStarted(context.sourcePath);
                bool linked = false;
                const std::pair<dev_t, ino_t> identity{st.st_dev, st.st_ino};
                if (st.st_nlink > 1) {
                    const auto earlier = context.linkedCopies.find(identity);
                    if (earlier != context.linkedCopies.end() &&
                        LinkToEarlierCopy(context, earlier->second, targetFd, entry.name, result)) {
                        linked = true;
                        if (result.ok())
                            ReportBytes(context, static_cast<std::uint64_t>(st.st_size));
                    }
                }
                if (!linked && HandOver(context, st)) {
                    context.workers->Add({std::move(in), st, targetFd, entry.name, context.targetPath, context.finalNames},
                                         context);
                    continue;   // reported done when written
                }
                if (!linked) {
                    result = CopyFileAt(context, in.get(), st, targetFd, entry.name, Replace::Always);
                    if (result.ok() && st.st_nlink > 1)
                        context.linkedCopies[identity] = ActualTargetPath(context);
                }
                if (result.ok() && context.observer)
                    context.observer->FileFinished();
            }
        } else if (type == DT_DIR) {
            Directory folder = AdoptDirectory(
                UniqueFd(::openat(sourceFd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
            if (!folder.valid()) {
                if (errno == ENOENT)
                    continue;
                return SystemFailure(errno, context.sourcePath);
            }
            struct stat st;
            if (::fstat(folder.fd(), &st) != 0)
                return SystemFailure(errno, context.sourcePath);
            if (context.depth >= kMaxDepth)
                return Failure(FileError::Other, context.sourcePath, ELOOP);
            bool filled = false;
            if (!context.finalNames) {
                result = CopyIntoNewFolder(context, folder, st, targetFd, entry.name, filled);
                if (!result.ok())
                    return result;
                if (filled)
                    continue;
                // Something took the name meanwhile: filled as an existing folder is.
                folder = AdoptDirectory(UniqueFd(
                    ::openat(sourceFd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
                if (!folder.valid())
                    return SystemFailure(errno, context.sourcePath);
            }
            UniqueFd target;
            bool made = false;
            result = OpenTargetFolder(context, targetFd, entry.name, st.st_mode, target, made);
            if (result.ok()) {
                ++context.depth;
                result = CopyFolderContents(context, folder, target.get(), made);
                --context.depth;
            }
            if (result.ok())
                FinishFolder(folder.fd(), st, target.get());
        } else if (type == DT_LNK) {
            if (context.observer)
                context.observer->FileStarted(context.sourcePath);
            result = CopyLinkAt(context, sourceFd, entry.name, targetFd, entry.name);
            if (SourceVanished(context, result))
                continue;
            if (result.ok() && context.observer)
                context.observer->FileFinished();
        } else {
            result = SpecialFile(context);
        }
        if (!result.ok())
            return result;
    }
    context.sourcePath.resize(sourceLength);
    context.targetPath.resize(targetLength);
    return {};
}

// True when the open folder `folder` is the folder (dev, ino) or lies inside it, judged by
// walking up through "..", which links cannot fool.
bool IsSameOrInsideFolder(int folder, dev_t dev, ino_t ino) {
    UniqueFd current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    for (int depth = 0; current.valid() && depth < 4096; ++depth) {
        struct stat st;
        if (::fstat(current.get(), &st) != 0)
            return false;
        if (st.st_dev == dev && st.st_ino == ino)
            return true;
        UniqueFd parent(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat parentSt;
        if (!parent.valid() || ::fstat(parent.get(), &parentSt) != 0)
            return false;
        if (parentSt.st_dev == st.st_dev && parentSt.st_ino == st.st_ino)
            return false;   // the root
        current = std::move(parent);
    }
    return false;
}

// The path itself when something is there, else the nearest folder above it that exists.
std::string NearestExisting(const std::string& path) {
    std::string probe = path;
    for (;;) {
        struct stat st;
        if (::stat(probe.c_str(), &st) == 0 || errno != ENOENT)
            return probe;
        std::string parent = SplitParent(probe).first;
        if (parent == probe)
            return probe;
        probe = std::move(parent);
    }
}

// Makes `path` and any missing folder above it, as mkdir -p.
FileResult CreateFolders(CopyContext& context, const std::string& path) {
    const std::string trimmed = WithoutTrailingSeparators(path);
    std::string::size_type position = 0;
    for (;;) {
        position = trimmed.find('/', position + 1);
        const std::string prefix = trimmed.substr(0, position);
        if (!prefix.empty() && prefix.find_first_not_of('/') != std::string::npos) {
            if (::mkdir(prefix.c_str(), 0777) == 0)
                context.changed = true;
            else if (errno != EEXIST)
                return SystemFailure(errno, prefix);
        }
        if (position == std::string::npos)
            return {};
    }
}

} // namespace

FileResult CopyFolderTo(CopyContext& context, const std::string& from, const std::string& to,
                        bool targetMustBeNew) {
    Directory source = AdoptDirectory(UniqueFd(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!source.valid())
        return SystemFailure(errno, from);
    struct stat sourceSt;
    if (::fstat(source.fd(), &sourceSt) != 0)
        return SystemFailure(errno, from);

    // Copying a folder into itself would never end: look at the target, or the folder it would be
    // made in, before anything is made.
    const std::string existing = NearestExisting(to);
    {
        UniqueFd probe(::open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!probe.valid())
            return SystemFailure(errno, existing == to ? to : existing);
        if (IsSameOrInsideFolder(probe.get(), sourceSt.st_dev, sourceSt.st_ino))
            return Failure(FileError::Cyclic, to);
    }
    bool made = false;
    if (targetMustBeNew) {
        if (::mkdir(to.c_str(), 0700) != 0)
            return SystemFailure(errno, to);
        context.changed = true;
        made = true;
    } else if (existing != to) {
        if (FileResult created = CreateFolders(context, to); !created.ok())
            return created;
        made = true;
    }
    UniqueFd target(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target.valid())
        return SystemFailure(errno, to);
    if (!made) {
        // An existing read-only target is opened up for filling; it gets the source's mode last.
        struct stat targetSt;
        if (::fstat(target.get(), &targetSt) == 0 && (targetSt.st_mode & 0700) != 0700)
            ::fchmod(target.get(), (targetSt.st_mode & 07777) | 0700);
    }

    context.sourcePath = from;
    context.targetPath = to;
    FileResult result = CopyFolderContents(context, source, target.get(), made);
    // The top folder too takes the source folder's attributes and times, once it is full.
    if (result.ok())
        FinishFolder(source.fd(), sourceSt, target.get());
    return result;
}

} // namespace fileops

using namespace fileops;

FileResult MeasureCopy(const std::string& path, CopyTotals& totals) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return SystemFailure(errno, path);
    if (!S_ISDIR(st.st_mode)) {
        totals.files += 1;
        totals.bytes += S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
        return {};
    }
    struct Level {
        Directory folder;
        std::vector<Entry> entries;
        std::size_t next = 0;
    };
    std::vector<Level> stack;
    Directory top = AdoptDirectory(UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!top.valid())
        return SystemFailure(errno, path);
    stack.push_back({std::move(top), {}, 0});
    if (int error = stack.back().folder.ReadAll(stack.back().entries))
        return SystemFailure(error, path);
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.entries.size()) {
            stack.pop_back();
            continue;
        }
        const Entry& entry = level.entries[level.next++];
        const int fd = level.folder.fd();
        // What a copy leaves out is not counted: our temporary files, pipes, sockets, devices.
        if (IsTemporaryFileName(entry.name))
            continue;
        if (entry.type == DT_DIR || entry.type == DT_UNKNOWN || entry.type == DT_REG) {
            if (::fstatat(fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue;   // gone meanwhile
                return SystemFailure(errno, path);
            }
            if (S_ISDIR(st.st_mode)) {
                Directory inner = AdoptDirectory(
                    UniqueFd(::openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
                if (!inner.valid())
                    return SystemFailure(errno, path);
                Level next{std::move(inner), {}, 0};
                if (int error = next.folder.ReadAll(next.entries))
                    return SystemFailure(error, path);
                stack.push_back(std::move(next));
                continue;
            }
            if (S_ISREG(st.st_mode))
                totals.bytes += static_cast<std::uint64_t>(st.st_size);
            else if (!S_ISLNK(st.st_mode))
                continue;
        } else if (entry.type != DT_LNK) {
            continue;
        }
        totals.files += 1;
    }
    return {};
}

FileResult CopyTreeContents(const std::string& from, const std::string& to, CopyObserver* observer) {
    return CopyTreeContents(from, to, observer, TargetReaders::Anyone);
}

FileResult CopyTreeContents(const std::string& from, const std::string& to, CopyObserver* observer,
                            TargetReaders readers) {
    CopyContext context;
    context.observer = observer;
    context.skipSpecialFiles = true;
    context.finalNames = readers == TargetReaders::NoneUntilDone;
    // The walk writes files too; the threads add to it where there are more cores.
    const unsigned cores = std::thread::hardware_concurrency();
    std::unique_ptr<CopyWorkers> workers;
    if (cores > 1) {
        try {
            workers = std::make_unique<CopyWorkers>(std::min(cores - 1, 3u));
            context.workers = workers.get();
        } catch (const std::system_error&) {
            // No thread to be had: the walk writes every file itself.
        }
    }
    return Finish(context, CopyFolderTo(context, from, to, false));
}

FileResult CopySingleFile(const std::string& from, const std::string& to, ExistingTarget existing,
                          CopyObserver* observer) {
    CopyContext context;
    context.observer = observer;
    context.sourcePath = from;

    // Non-blocking, so a pipe given as the source cannot hang the program.
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!in.valid())
        return SystemFailure(errno, from);
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        return SystemFailure(errno, from);
    if (S_ISDIR(st.st_mode))
        return Failure(FileError::IsADirectory, from, EISDIR);
    if (!S_ISREG(st.st_mode))
        return Failure(FileError::Unsupported, from);

    // Into an existing folder under the file's own name; otherwise `to` names the copy. A link
    // given as the target is followed to its file, as the source link is.
    std::string folder, name;
    struct stat targetSt;
    const bool targetExists = ::stat(to.c_str(), &targetSt) == 0;
    if (targetExists && S_ISDIR(targetSt.st_mode)) {
        folder = to;
        name = SplitParent(from).second;
    } else if (EndsWithSeparator(to)) {
        return targetExists ? Failure(FileError::NotADirectory, to, ENOTDIR)
                            : SystemFailure(errno, to);
    } else {
        std::string resolved = to;
        struct stat linkSt;
        if (targetExists && ::lstat(to.c_str(), &linkSt) == 0 && S_ISLNK(linkSt.st_mode)) {
            if (char* real = ::realpath(to.c_str(), nullptr)) {
                resolved = real;
                std::free(real);
            }
        }
        std::tie(folder, name) = SplitParent(resolved);
    }
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid())
        return SystemFailure(errno, folder);

    context.targetPath = folder;
    AppendName(context.targetPath, name);
    RemoveLeftoversIn(folderFd.get());
    if (observer)
        observer->FileStarted(from);
    const Replace replace = existing == ExistingTarget::Fail ? Replace::Never : Replace::UnlessReadOnly;
    FileResult result = CopyFileAt(context, in.get(), st, folderFd.get(), name, replace);
    if (result.ok() && observer)
        observer->FileFinished();
    return Finish(context, std::move(result));
}

} // namespace platform
