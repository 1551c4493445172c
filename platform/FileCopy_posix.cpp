#include "platform/posix/FileOpsInternal.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif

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

std::string TemporaryName() {
    return NewTemporaryFileName();
}

// Creates a new, unused file in `dirFd` for writing; its name goes to `name`.
UniqueFd CreateTemporaryFile(int dirFd, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName();
        UniqueFd fd(::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (fd.valid() || errno != EEXIST)
            return fd;
    }
    return UniqueFd();
}

// A progress display keeps moving through a large file when it comes in parts of this size.
std::size_t CopyPart(const CopyContext& context) {
    return context.observer ? (std::size_t{8} << 20) : (std::size_t{1} << 30);
}

void ReportBytes(CopyContext& context, std::uint64_t bytes) {
    if (context.observer && bytes > 0)
        context.observer->BytesCopied(bytes);
}

bool PWriteAll(int fd, const char* data, std::size_t size, off_t offset) {
    while (size > 0) {
        ssize_t written = ::pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        offset += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies bytes [from, to) of `in` to the same place in `out`, through the kernel when it can.
// Returns 0 or the error number; `shorter` tells that the file ended before `to`.
int CopyRange(CopyContext& context, int in, int out, off_t from, off_t to, bool& shorter) {
    loff_t inOffset = from;
    loff_t outOffset = from;
    bool kernelCopy = true;
    while (inOffset < to) {
        const std::size_t want = static_cast<std::size_t>(std::min<off_t>(to - inOffset, static_cast<off_t>(CopyPart(context))));
        if (kernelCopy) {
            const loff_t start = inOffset;
            ssize_t n = ::copy_file_range(in, &inOffset, out, &outOffset, want, 0);
            if (n > 0) {
                ReportBytes(context, static_cast<std::uint64_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // Not possible between these two files (or a file system that says nothing): go on
            // through the buffer from the same place.
            if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                errno == EBADF) {
                inOffset = outOffset = start;
                kernelCopy = false;
                continue;
            }
            return errno;
        }
        if (context.buffer.empty())
            context.buffer.resize(std::size_t{1} << 20);
        ssize_t n = ::pread(in, context.buffer.data(), std::min(want, context.buffer.size()), inOffset);
        if (n == 0) {
            shorter = true;
            return 0;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (!PWriteAll(out, context.buffer.data(), static_cast<std::size_t>(n), outOffset))
            return errno;
        inOffset += n;
        outOffset += n;
        ReportBytes(context, static_cast<std::uint64_t>(n));
    }
    return 0;
}

constexpr int kNoDataMap = -1;

// Copies a file with holes: only the parts that hold data are written, so each hole stays a hole
// and a mostly empty file stays small on disk. kNoDataMap, with nothing done, when the file
// system cannot say where the data lies.
int CopySparseData(CopyContext& context, int in, int out, off_t size) {
    off_t offset = 0;
    while (offset < size) {
        off_t data = ::lseek(in, offset, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                data = size;   // nothing but a hole up to the end
            else if (offset == 0 && (errno == EINVAL || errno == EOPNOTSUPP))
                return kNoDataMap;
            else
                return errno;
        }
        data = std::min(data, size);
        ReportBytes(context, static_cast<std::uint64_t>(data - offset));   // the hole counts as done
        if (data >= size)
            break;
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            return errno;
        hole = std::min(hole, size);
        bool shorter = false;
        if (int error = CopyRange(context, in, out, data, hole, shorter))
            return error;
        if (shorter)
            return 0;   // the file became shorter meanwhile: what there was is copied
        offset = hole;
    }
    // A hole at the end is written by giving the copy its length.
    return ::ftruncate(out, size) == 0 ? 0 : errno;
}

// Copies the bytes of `in` (described by `st` when opened) to `out`. The kernel copies them when
// it can; otherwise they pass through a buffer. Returns 0 or the error number.
int CopyData(CopyContext& context, int in, int out, const struct stat& st) {
    const off_t size = st.st_size;
    const std::size_t part = CopyPart(context);
    std::uint64_t copied = 0;
#ifdef FICLONE
    // Where the file system can share blocks (btrfs, XFS), the copy shares them: instant, and no
    // room taken until either file changes. Anywhere else this fails at once and the bytes are
    // copied; a file system that cannot do it at all is not asked again in this copy.
    if (size > 0 && std::find(context.noClone.begin(), context.noClone.end(), st.st_dev) == context.noClone.end()) {
        if (::ioctl(out, FICLONE, in) == 0) {
            ReportBytes(context, static_cast<std::uint64_t>(size));
            return 0;
        }
        if (errno == EOPNOTSUPP || errno == ENOTTY || errno == ENOSYS || errno == EXDEV)
            context.noClone.push_back(st.st_dev);
    }
#endif
    // Fewer blocks than the length needs: the file has holes, which the copy keeps.
    if (size > 0 && static_cast<std::uint64_t>(st.st_blocks) * 512 < static_cast<std::uint64_t>(size)) {
        const int error = CopySparseData(context, in, out, size);
        if (error != kNoDataMap)
            return error;
    }
    // A file that says it is empty may still have contents (some virtual files do): read it.
    bool kernelCopy = size > 0;
    while (kernelCopy) {
        if (copied >= static_cast<std::uint64_t>(size))
            return 0;   // the whole file as it was when opened
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, part, 0);
        if (n > 0) {
            copied += static_cast<std::uint64_t>(n);
            ReportBytes(context, static_cast<std::uint64_t>(n));
            continue;
        }
        if (n == 0) {
            if (copied > 0)
                return 0;   // the file became shorter meanwhile
            kernelCopy = false;
            break;
        }
        if (errno == EINTR)
            continue;
        // Not possible between these two files: carry on through the buffer from where the
        // file offsets stand.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)
            break;
        return errno;
    }
    if (context.buffer.empty())
        context.buffer.resize(std::size_t{1} << 20);
    for (;;) {
        ssize_t n = ::read(in, context.buffer.data(), context.buffer.size());
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (!WriteAll(out, std::string_view(context.buffer.data(), static_cast<std::size_t>(n))))
            return errno;
        ReportBytes(context, static_cast<std::uint64_t>(n));
    }
}

// Gives `out` the extended attributes of `in` (user attributes, access lists, and whatever else
// this user may set). An attribute the target refuses (a file system without them, a namespace
// only root may write) is left out; the copy goes on without it.
void CopyExtendedAttributes(int in, int out) {
    ssize_t listSize = ::flistxattr(in, nullptr, 0);
    if (listSize <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(listSize));
    listSize = ::flistxattr(in, names.data(), names.size());
    if (listSize <= 0)
        return;
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(listSize);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        ssize_t valueSize = ::fgetxattr(in, name, nullptr, 0);
        if (valueSize < 0)
            continue;
        value.resize(static_cast<std::size_t>(valueSize));
        valueSize = ::fgetxattr(in, name, value.data(), value.size());
        if (valueSize < 0)
            continue;
        ::fsetxattr(out, name, value.data(), static_cast<std::size_t>(valueSize), 0);
    }
}

// The mode the copy `out` of an entry described by `source` gets: its permission and sticky bits,
// and its set-user-id and set-group-id bits where the copy has the same owner or group as the
// source. A copy owned by someone else never gains rights of the source's owner.
mode_t KeptMode(const struct stat& source, int out) {
    mode_t mode = source.st_mode & 01777;
    if ((source.st_mode & (S_ISUID | S_ISGID)) == 0)
        return mode;
    struct stat made;
    if (::fstat(out, &made) != 0)
        return mode;
    if ((source.st_mode & S_ISUID) && made.st_uid == source.st_uid)
        mode |= S_ISUID;
    if ((source.st_mode & S_ISGID) && made.st_gid == source.st_gid)
        mode |= S_ISGID;
    return mode;
}

// Gives the finished temporary file `temporaryName` in `dirFd` its final name. With
// Replace::Never an entry that appeared there meanwhile stays and the placing fails.
int PlaceFile(int dirFd, const std::string& temporaryName, const std::string& name, Replace replace) {
    if (replace != Replace::Never)
        return ::renameat(dirFd, temporaryName.c_str(), dirFd, name.c_str()) == 0 ? 0 : errno;
    if (::renameat2(dirFd, temporaryName.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A file system that cannot refuse in the rename: a new name refuses by itself.
    if (::linkat(dirFd, temporaryName.c_str(), dirFd, name.c_str(), 0) != 0)
        return errno;
    ::unlinkat(dirFd, temporaryName.c_str(), 0);
    return 0;
}

// Checks what stands at the target against `replace`; a missing target passes.
FileResult CheckExistingTarget(const CopyContext& context, const struct stat& source, int dirFd,
                               const std::string& name, Replace replace) {
    struct stat existing;
    if (::fstatat(dirFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? FileResult{} : SystemFailure(errno, context.targetPath);
    if (S_ISDIR(existing.st_mode))
        return Failure(FileError::IsADirectory, context.targetPath, EISDIR);
    if (existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
        return Failure(FileError::SameFile, context.targetPath);
    if (replace == Replace::Never)
        return Failure(FileError::AlreadyExists, context.targetPath, EEXIST);
    if (S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0)
        return Failure(FileError::AccessDenied, context.targetPath, EACCES);
    return {};
}

// Makes `name` in `dirFd` one more name of the earlier copy at `earlier`, through a temporary
// name as every file is. False when the system cannot link them (the caller copies instead).
bool LinkToEarlierCopy(CopyContext& context, const std::string& earlier, int dirFd, const std::string& name,
                       FileResult& result) {
    std::string temporaryName;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporaryName = TemporaryName();
        error = ::linkat(AT_FDCWD, earlier.c_str(), dirFd, temporaryName.c_str(), 0) == 0 ? 0 : errno;
    }
    if (error)
        return false;
    if (::renameat(dirFd, temporaryName.c_str(), dirFd, name.c_str()) != 0) {
        error = errno;
        ::unlinkat(dirFd, temporaryName.c_str(), 0);
        result = SystemFailure(error, context.targetPath);
        return true;
    }
    // Renaming over a name of the same file does nothing: the temporary name may still be there.
    ::unlinkat(dirFd, temporaryName.c_str(), 0);
    context.changed = true;
    result = {};
    return true;
}


int ReadLinkAt(int dirFd, const std::string& name, std::size_t sizeHint, std::string& target) {
    std::size_t capacity = sizeHint + 1 > 256 ? sizeHint + 1 : 256;
    for (;;) {
        target.resize(capacity);
        ssize_t length = ::readlinkat(dirFd, name.c_str(), target.data(), capacity);
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) < capacity) {
            target.resize(static_cast<std::size_t>(length));
            return 0;
        }
        capacity *= 2;
    }
}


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
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        hiddenName = TemporaryName();
        error = ::mkdirat(targetFd, hiddenName.c_str(), (st.st_mode & 0777) | 0700) == 0 ? 0 : errno;
    }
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

// Copies the open regular file `in` (described by `st`) to `name` in folder `dirFd`. The copy is
// written whole under a temporary name beside it and only then takes its name, so a failed or
// killed copy never leaves a partial file under that name, and an existing target stays intact
// until its replacement is complete.
FileResult CopyFileAt(CopyContext& context, int in, const struct stat& st, int dirFd,
                      const std::string& name, Replace replace) {
    // With Replace::Always, whatever stands there is replaced by the rename (a folder there makes
    // it fail), so nothing needs looking at first.
    if (replace != Replace::Always) {
        if (FileResult checked = CheckExistingTarget(context, st, dirFd, name, replace); !checked.ok())
            return checked;
    }
    std::string temporaryName;
    UniqueFd out;
    // Under its final name at once where no one looks; anything standing there already is
    // replaced the long way, in one step.
    bool direct = false;
    if (context.finalNames) {
        out = UniqueFd(::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                st.st_mode & 0777));
        direct = out.valid();
        if (!direct && errno != EEXIST)
            return SystemFailure(errno, context.targetPath);
    }
    if (!direct) {
        out = CreateTemporaryFile(dirFd, st.st_mode & 0777, temporaryName);
        if (!out.valid())
            return SystemFailure(errno, context.targetPath);
    }

    int error = CopyData(context, in, out.get(), st);
    if (!error)
        CopyExtendedAttributes(in, out.get());
    // The mode after the bytes: writing takes set-user-id and set-group-id bits away.
    const mode_t mode = error ? 0 : KeptMode(st, out.get());
    if (!error && mode != (mode & 0777 & ~context.umask) && ::fchmod(out.get(), mode) != 0)
        error = errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!error && ::futimens(out.get(), times) != 0)
        error = errno;
    const int closeError = out.Close();
    if (!error)
        error = closeError;
    if (!error && !direct)
        error = PlaceFile(dirFd, temporaryName, name, replace);
    if (error) {
        ::unlinkat(dirFd, direct ? name.c_str() : temporaryName.c_str(), 0);
        if (error == EEXIST && replace == Replace::Never)
            return Failure(FileError::AlreadyExists, context.targetPath, EEXIST);
        return SystemFailure(error, context.targetPath);
    }
    context.changed = true;
    return {};
}


// Makes the link `dstName` in `dstDir` say what the link `name` in `srcDir` says. An existing file
// or link there is replaced in one step; a folder there is an error.
FileResult CopyLinkAt(CopyContext& context, int srcDir, const std::string& name, int dstDir,
                      const std::string& dstName) {
    struct stat st;
    if (::fstatat(srcDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return SystemFailure(errno, context.sourcePath);
    std::string target;
    if (int error = ReadLinkAt(srcDir, name, static_cast<std::size_t>(st.st_size), target))
        return SystemFailure(error, context.sourcePath);

    if (::symlinkat(target.c_str(), dstDir, dstName.c_str()) != 0) {
        if (errno != EEXIST)
            return SystemFailure(errno, context.targetPath);
        struct stat existing;
        if (::fstatat(dstDir, dstName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
            return SystemFailure(errno, context.targetPath);
        if (S_ISDIR(existing.st_mode))
            return Failure(FileError::IsADirectory, context.targetPath, EISDIR);
        std::string temporaryName;
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            temporaryName = TemporaryName();
            error = ::symlinkat(target.c_str(), dstDir, temporaryName.c_str()) == 0 ? 0 : errno;
        }
        if (error)
            return SystemFailure(error, context.targetPath);
        if (::renameat(dstDir, temporaryName.c_str(), dstDir, dstName.c_str()) != 0) {
            error = errno;
            ::unlinkat(dstDir, temporaryName.c_str(), 0);
            return SystemFailure(error, context.targetPath);
        }
    }
    context.changed = true;
    // Times of links are kept where the file system can; nothing depends on them.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(dstDir, dstName.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return {};
}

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
