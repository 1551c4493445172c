// One file's data and attributes: its bytes (through the kernel, holes kept), extended
// attributes, mode and times, written under a temporary name and then given its own; and links.
// The walk over a folder tree that calls these is FileCopy_posix.cpp.

#include "platform/posix/FileOpsInternal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/TemporaryFiles.h"
#include "platform/posix/FreshName.h"

namespace platform {
namespace fileops {

void ReportBytes(CopyContext& context, std::uint64_t bytes) {
    if (context.observer && bytes > 0)
        context.observer->BytesCopied(bytes);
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

namespace {

// A progress display keeps moving through a large file when it comes in parts of this size.
std::size_t CopyPart(const CopyContext& context) {
    return context.observer ? (std::size_t{8} << 20) : (std::size_t{1} << 30);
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

} // namespace

// Makes `name` in `dirFd` one more name of the earlier copy at `earlier`, through a temporary
// name as every file is. False when the system cannot link them (the caller copies instead).
bool LinkToEarlierCopy(CopyContext& context, const std::string& earlier, int dirFd, const std::string& name,
                       FileResult& result) {
    std::string temporaryName;
    int error = CreateUnderFreshName(
        NewTemporaryFileName,
        [&](const std::string& candidate) {
            return ::linkat(AT_FDCWD, earlier.c_str(), dirFd, candidate.c_str(), 0) == 0 ? 0 : errno;
        },
        temporaryName);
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
        int error = CreateUnderFreshName(
            NewTemporaryFileName,
            [&](const std::string& candidate) {
                return ::symlinkat(target.c_str(), dstDir, candidate.c_str()) == 0 ? 0 : errno;
            },
            temporaryName);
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

} // namespace fileops
} // namespace platform
