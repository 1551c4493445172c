#include "platform/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace platform {
namespace {

// ---------------------------------------------------------------------------------------------
// Small owners of descriptors and directory streams.

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_Fd(fd) {}
    Fd(Fd&& other) noexcept : m_Fd(std::exchange(other.m_Fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_Fd = std::exchange(other.m_Fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(); }

    int get() const { return m_Fd; }
    bool valid() const { return m_Fd >= 0; }
    int release() { return std::exchange(m_Fd, -1); }
    void Reset() {
        if (m_Fd >= 0)
            ::close(m_Fd);
        m_Fd = -1;
    }
    // Closes and returns the error close reported (network file systems report late write
    // errors there), 0 when none.
    int Close() {
        int fd = std::exchange(m_Fd, -1);
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
            return errno;
        return 0;
    }

private:
    int m_Fd = -1;
};

struct Entry {
    std::string name;
    unsigned char type;   // DT_REG, DT_DIR, DT_LNK, ... or DT_UNKNOWN
};

// A directory stream that owns its descriptor; fd() serves the *at calls on that folder.
class Directory {
public:
    Directory() = default;
    explicit Directory(DIR* dir) : m_Dir(dir) {}
    bool valid() const { return m_Dir != nullptr; }
    int fd() const { return ::dirfd(m_Dir.get()); }

    // Every entry but "." and "..", read at once so the stream's buffer is not needed later.
    int ReadAll(std::vector<Entry>& entries) {
        entries.clear();
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(m_Dir.get());
            if (!entry)
                return errno;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            entries.push_back({name, entry->d_type});
        }
    }

private:
    struct Closer {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, Closer> m_Dir;
};

// Takes over `fd` (a folder opened for reading); invalid with errno set when that fails.
Directory AdoptDirectory(Fd&& fd) {
    if (!fd.valid())
        return {};
    DIR* dir = ::fdopendir(fd.get());
    if (!dir)
        return {};
    fd.release();
    return Directory(dir);
}

// ---------------------------------------------------------------------------------------------
// Errors.

FileError ErrorFromErrno(int code) {
    switch (code) {
    case ENOENT: return FileError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return FileError::AccessDenied;
    case EEXIST: return FileError::AlreadyExists;
    case ENOTEMPTY: return FileError::NotEmpty;
    case ENOTDIR: return FileError::NotADirectory;
    case EISDIR: return FileError::IsADirectory;
    case ENOSPC:
    case EDQUOT: return FileError::NoSpace;
    default: return FileError::Other;
    }
}

FileResult Failure(FileError error, const std::string& path, int code = 0) {
    FileResult result;
    result.error = error;
    result.path = path;
    result.systemCode = code;
    return result;
}

FileResult SystemFailure(int code, const std::string& path) {
    return Failure(ErrorFromErrno(code), path, code);
}

// ---------------------------------------------------------------------------------------------
// Path text.

std::string WithoutTrailingSeparators(const std::string& path) {
    std::string::size_type end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return path.empty() ? path : "/";
    return path.substr(0, end + 1);
}

// `path` without trailing separators and trailing "/." components: "lnk/", "lnk//" and "lnk/."
// all name the entry "lnk". The system follows a link written with a trailing separator, so
// whether a path is a link is only asked of this form. The root stays "/".
std::string EntryPath(const std::string& path) {
    std::string entry = path;
    for (;;) {
        const std::string::size_type end = entry.find_last_not_of('/');
        if (end == std::string::npos)
            return entry.empty() ? entry : "/";
        entry.resize(end + 1);
        const bool dotComponent = entry.back() == '.' && (entry.size() == 1 || entry[entry.size() - 2] == '/');
        if (!dotComponent || entry.size() == 1)
            return entry;
        entry.pop_back();   // "x/." becomes "x/", and its separators go next
    }
}

// The folder holding `path` and the name of `path` inside it.
std::pair<std::string, std::string> SplitParent(const std::string& path) {
    const std::string trimmed = WithoutTrailingSeparators(path);
    const std::string::size_type slash = trimmed.find_last_of('/');
    if (slash == std::string::npos)
        return {".", trimmed};
    std::string::size_type parentEnd = trimmed.find_last_not_of('/', slash);
    std::string parent = parentEnd == std::string::npos ? "/" : trimmed.substr(0, parentEnd + 1);
    return {parent, trimmed.substr(slash + 1)};
}

void AppendName(std::string& path, const std::string& name) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
}

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && path.back() == '/';
}

// ---------------------------------------------------------------------------------------------
// Helpers of every copy.

// The process's file-creation mask. Read from /proc: calling umask() to learn it would change it
// for every other thread for a moment. Unknown, it is taken as 0777 so every mode gets set.
mode_t CurrentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return 0777;
    mode_t mask = 0777;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "Umask:", 6) == 0) {
            mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// Folder depth the walks go to. Far beyond any real settings tree; deeper, a walk would run
// out of stack before it ran out of descriptors.
constexpr int kMaxDepth = 1024;

struct CopyContext {
    CopyObserver* observer = nullptr;
    mode_t umask = CurrentUmask();
    std::string sourcePath;      // the entry being copied, for reports
    std::string targetPath;
    bool changed = false;        // something at the target has been made or replaced
    int depth = 0;
    std::vector<char> buffer;    // for copies the kernel cannot do by itself
};

FileResult Finish(const CopyContext& context, FileResult result) {
    if (!result.ok())
        result.partial = context.changed;
    return result;
}

std::string TemporaryName() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, ".brindlecast-%016llx.tmp",
                  static_cast<unsigned long long>(random()));
    return name;
}

// Creates a new, unused file in `dirFd` for writing; its name goes to `name`.
Fd CreateTemporaryFile(int dirFd, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName();
        Fd fd(::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (fd.valid() || errno != EEXIST)
            return fd;
    }
    return Fd();
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies the bytes of `in` (of `size` bytes when opened) to `out`. The kernel copies them when
// it can; otherwise they pass through a buffer. Returns 0 or the error number.
int CopyData(CopyContext& context, int in, int out, off_t size) {
    // Parts small enough that a progress display keeps moving through a large file.
    const std::size_t part = context.observer ? (std::size_t{8} << 20) : (std::size_t{1} << 30);
    std::uint64_t copied = 0;
#ifdef FICLONE
    // Where the file system can share blocks (btrfs, XFS), the copy shares them: instant, and no
    // room taken until either file changes. Anywhere else this fails at once and the bytes are
    // copied.
    if (size > 0 && ::ioctl(out, FICLONE, in) == 0) {
        if (context.observer)
            context.observer->BytesCopied(static_cast<std::uint64_t>(size));
        return 0;
    }
#endif
    // A file that says it is empty may still have contents (some virtual files do): read it.
    bool kernelCopy = size > 0;
    while (kernelCopy) {
        if (copied >= static_cast<std::uint64_t>(size))
            return 0;   // the whole file as it was when opened
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, part, 0);
        if (n > 0) {
            copied += static_cast<std::uint64_t>(n);
            if (context.observer)
                context.observer->BytesCopied(static_cast<std::uint64_t>(n));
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
        if (!WriteAll(out, context.buffer.data(), static_cast<std::size_t>(n)))
            return errno;
        if (context.observer)
            context.observer->BytesCopied(static_cast<std::uint64_t>(n));
    }
}

enum class Replace { Always, UnlessReadOnly, Never };

// Copies the open regular file `in` (described by `st`) to `name` in folder `dirFd`. A new target
// is written directly (and removed again when the copy fails); an existing one is replaced by a
// temporary file renamed over it, so it stays intact until the copy is complete.
FileResult CopyFileAt(CopyContext& context, int in, const struct stat& st, int dirFd,
                      const std::string& name, Replace replace) {
    // Set-user/group-id bits stay behind: the copy belongs to whoever runs the program.
    const mode_t mode = st.st_mode & 0777;
    std::string temporaryName;
    Fd out(::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!out.valid()) {
        if (errno != EEXIST)
            return SystemFailure(errno, context.targetPath);
        struct stat existing;
        if (::fstatat(dirFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
            return SystemFailure(errno, context.targetPath);
        if (S_ISDIR(existing.st_mode))
            return Failure(FileError::IsADirectory, context.targetPath, EISDIR);
        if (replace != Replace::Always && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
            return Failure(FileError::SameFile, context.targetPath);
        if (replace == Replace::Never)
            return Failure(FileError::AlreadyExists, context.targetPath, EEXIST);
        if (replace == Replace::UnlessReadOnly && S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0)
            return Failure(FileError::AccessDenied, context.targetPath, EACCES);
        out = CreateTemporaryFile(dirFd, mode, temporaryName);
        if (!out.valid())
            return SystemFailure(errno, context.targetPath);
    }
    const std::string& written = temporaryName.empty() ? name : temporaryName;

    int error = CopyData(context, in, out.get(), st.st_size);
    if (!error && (mode & ~context.umask) != mode && ::fchmod(out.get(), mode) != 0)
        error = errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!error && ::futimens(out.get(), times) != 0)
        error = errno;
    const int closeError = out.Close();
    if (!error)
        error = closeError;
    if (!error && !temporaryName.empty() &&
        ::renameat(dirFd, temporaryName.c_str(), dirFd, name.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlinkat(dirFd, written.c_str(), 0);
        return SystemFailure(error, context.targetPath);
    }
    context.changed = true;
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

unsigned char TypeFromMode(mode_t mode) {
    if (S_ISREG(mode)) return DT_REG;
    if (S_ISDIR(mode)) return DT_DIR;
    if (S_ISLNK(mode)) return DT_LNK;
    return DT_UNKNOWN;   // pipes, sockets, devices: all refused alike
}

// The entry's type, asking the file system when the directory listing did not say.
int EntryType(int dirFd, const Entry& entry, unsigned char& type) {
    type = entry.type;
    if (type != DT_UNKNOWN)
        return 0;
    struct stat st;
    if (::fstatat(dirFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    type = TypeFromMode(st.st_mode);
    if (type == DT_UNKNOWN)
        type = DT_FIFO;
    return 0;
}

// Opens the folder `name` in `dstDir` for filling, making it when it is missing. A link standing
// there is replaced by the folder (the link is never followed); a file there is an error. The
// folder is opened so the owner can write into it; its final mode is set once it is full.
FileResult OpenTargetFolder(CopyContext& context, int dstDir, const std::string& name, mode_t wanted,
                            Fd& folder) {
    const mode_t createMode = (wanted & 0777) | 0700;
    bool created = ::mkdirat(dstDir, name.c_str(), createMode) == 0;
    if (!created && errno != EEXIST)
        return SystemFailure(errno, context.targetPath);
    for (int attempt = 0; attempt < 2; ++attempt) {
        folder = Fd(::openat(dstDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
    if (created) {
        context.changed = true;
    } else {
        struct stat existing;
        if (::fstat(folder.get(), &existing) == 0 && (existing.st_mode & 0700) != 0700)
            ::fchmod(folder.get(), (existing.st_mode & 07777) | 0700);
    }
    return {};
}

// Copies everything in the open folder `source` into the open folder `targetFd`.
FileResult CopyFolderContents(CopyContext& context, Directory& source, int targetFd) {
    std::vector<Entry> entries;
    if (int error = source.ReadAll(entries))
        return SystemFailure(error, context.sourcePath);
    const int sourceFd = source.fd();
    const std::size_t sourceLength = context.sourcePath.size();
    const std::size_t targetLength = context.targetPath.size();

    for (const Entry& entry : entries) {
        context.sourcePath.resize(sourceLength);
        context.targetPath.resize(targetLength);
        AppendName(context.sourcePath, entry.name);
        AppendName(context.targetPath, entry.name);

        unsigned char type;
        if (int error = EntryType(sourceFd, entry, type))
            return SystemFailure(error, context.sourcePath);

        FileResult result;
        if (type == DT_REG) {
            Fd in(::openat(sourceFd, entry.name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
            if (!in.valid())
                return SystemFailure(errno, context.sourcePath);
            struct stat st;
            if (::fstat(in.get(), &st) != 0)
                return SystemFailure(errno, context.sourcePath);
            if (!S_ISREG(st.st_mode))
                return Failure(FileError::Unsupported, context.sourcePath);
            if (context.observer)
                context.observer->FileStarted(context.sourcePath);
            result = CopyFileAt(context, in.get(), st, targetFd, entry.name, Replace::Always);
            if (result.ok() && context.observer)
                context.observer->FileFinished();
        } else if (type == DT_DIR) {
            Directory folder = AdoptDirectory(
                Fd(::openat(sourceFd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
            if (!folder.valid())
                return SystemFailure(errno, context.sourcePath);
            struct stat st;
            if (::fstat(folder.fd(), &st) != 0)
                return SystemFailure(errno, context.sourcePath);
            if (context.depth >= kMaxDepth)
                return Failure(FileError::Other, context.sourcePath, ELOOP);
            Fd target;
            result = OpenTargetFolder(context, targetFd, entry.name, st.st_mode, target);
            if (result.ok()) {
                ++context.depth;
                result = CopyFolderContents(context, folder, target.get());
                --context.depth;
            }
            if (result.ok()) {
                // The folder's own mode and times last: filling it changed its times, and a
                // read-only mode would have kept it from being filled. Folders' attributes are
                // a courtesy, so a folder that refuses them is no failure.
                const mode_t mode = st.st_mode & 01777;
                struct stat now;
                if (::fstat(target.get(), &now) == 0 && (now.st_mode & 07777) != mode)
                    ::fchmod(target.get(), mode);
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                ::futimens(target.get(), times);
            }
        } else if (type == DT_LNK) {
            if (context.observer)
                context.observer->FileStarted(context.sourcePath);
            result = CopyLinkAt(context, sourceFd, entry.name, targetFd, entry.name);
            if (result.ok() && context.observer)
                context.observer->FileFinished();
        } else {
            result = Failure(FileError::Unsupported, context.sourcePath);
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
    Fd current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    for (int depth = 0; current.valid() && depth < 4096; ++depth) {
        struct stat st;
        if (::fstat(current.get(), &st) != 0)
            return false;
        if (st.st_dev == dev && st.st_ino == ino)
            return true;
        Fd parent(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

// Removes everything inside the open folder `folder` (at `path`), keeping on past failures;
// the first one goes to `first`.
void RemoveFolderContents(Directory& folder, std::string& path, FileResult& first, int depth = 0) {
    if (depth >= kMaxDepth) {
        if (first.ok())
            first = Failure(FileError::Other, path, ELOOP);
        return;
    }
    std::vector<Entry> entries;
    if (int error = folder.ReadAll(entries)) {
        if (first.ok())
            first = SystemFailure(error, path);
        return;
    }
    const int folderFd = folder.fd();
    const std::size_t length = path.size();
    bool madeWritable = false;
    // A read-only folder keeps its entries; as its owner we may lift that.
    auto makeWritable = [&] {
        struct stat st;
        if (madeWritable || ::fstat(folderFd, &st) != 0)
            return false;
        madeWritable = true;
        return ::fchmod(folderFd, (st.st_mode & 07777) | 0700) == 0;
    };

    for (const Entry& entry : entries) {
        path.resize(length);
        AppendName(path, entry.name);
        unsigned char type;
        if (int error = EntryType(folderFd, entry, type)) {
            if (error != ENOENT && first.ok())
                first = SystemFailure(error, path);
            continue;
        }
        int flags = 0;
        if (type == DT_DIR) {
            flags = AT_REMOVEDIR;
            const int openFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
            Fd inner(::openat(folderFd, entry.name.c_str(), openFlags));
            if (!inner.valid() && errno == EACCES &&
                ::fchmodat(folderFd, entry.name.c_str(), 0700, AT_SYMLINK_NOFOLLOW) == 0)
                inner = Fd(::openat(folderFd, entry.name.c_str(), openFlags));
            Directory innerFolder = AdoptDirectory(std::move(inner));
            if (!innerFolder.valid()) {
                if (first.ok())
                    first = SystemFailure(errno, path);
                continue;
            }
            RemoveFolderContents(innerFolder, path, first, depth + 1);
        }
        if (::unlinkat(folderFd, entry.name.c_str(), flags) != 0) {
            int error = errno;
            if ((error == EACCES || error == EPERM) && makeWritable())
                error = ::unlinkat(folderFd, entry.name.c_str(), flags) == 0 ? 0 : errno;
            if (error && error != ENOENT && first.ok())
                first = SystemFailure(error, path);
        }
    }
    path.resize(length);
}

FileResult CopyFolderTo(CopyContext& context, const std::string& from, const std::string& to,
                        bool targetMustBeNew);

} // namespace

// ---------------------------------------------------------------------------------------------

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
    Directory top = AdoptDirectory(Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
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
        if (entry.type == DT_DIR || entry.type == DT_UNKNOWN || entry.type == DT_REG) {
            if (::fstatat(fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return SystemFailure(errno, path);
            if (S_ISDIR(st.st_mode)) {
                Directory inner = AdoptDirectory(
                    Fd(::openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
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
        }
        totals.files += 1;
    }
    return {};
}

FileResult CopyTreeContents(const std::string& from, const std::string& to, CopyObserver* observer) {
    CopyContext context;
    context.observer = observer;
    return Finish(context, CopyFolderTo(context, from, to, false));
}

namespace {

FileResult CopyFolderTo(CopyContext& context, const std::string& from, const std::string& to,
                        bool targetMustBeNew) {
    Directory source = AdoptDirectory(Fd(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!source.valid())
        return SystemFailure(errno, from);
    struct stat sourceSt;
    if (::fstat(source.fd(), &sourceSt) != 0)
        return SystemFailure(errno, from);

    // Copying a folder into itself would never end: look at the target, or the folder it would be
    // made in, before anything is made.
    const std::string existing = NearestExisting(to);
    {
        Fd probe(::open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!probe.valid())
            return SystemFailure(errno, existing == to ? to : existing);
        if (IsSameOrInsideFolder(probe.get(), sourceSt.st_dev, sourceSt.st_ino))
            return Failure(FileError::Cyclic, to);
    }
    if (targetMustBeNew) {
        if (::mkdir(to.c_str(), 0700) != 0)
            return SystemFailure(errno, to);
        context.changed = true;
    } else if (existing != to) {
        if (FileResult made = CreateFolders(context, to); !made.ok())
            return made;
    }
    Fd target(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target.valid())
        return SystemFailure(errno, to);

    context.sourcePath = from;
    context.targetPath = to;
    FileResult result = CopyFolderContents(context, source, target.get());
    if (result.ok() && targetMustBeNew) {
        ::fchmod(target.get(), sourceSt.st_mode & 01777);
        const struct timespec times[2] = {sourceSt.st_atim, sourceSt.st_mtim};
        ::futimens(target.get(), times);
    }
    return result;
}

} // namespace

FileResult CopySingleFile(const std::string& from, const std::string& to, ExistingTarget existing,
                          CopyObserver* observer) {
    CopyContext context;
    context.observer = observer;
    context.sourcePath = from;

    // Non-blocking, so a pipe given as the source cannot hang the program.
    Fd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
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
    Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid())
        return SystemFailure(errno, folder);

    context.targetPath = folder;
    AppendName(context.targetPath, name);
    if (observer)
        observer->FileStarted(from);
    const Replace replace = existing == ExistingTarget::Fail ? Replace::Never : Replace::UnlessReadOnly;
    FileResult result = CopyFileAt(context, in.get(), st, folderFd.get(), name, replace);
    if (result.ok() && observer)
        observer->FileFinished();
    return Finish(context, std::move(result));
}

FileResult RemoveTree(const std::string& written) {
    const std::string path = EntryPath(written);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return SystemFailure(errno, path);
    // A link to a folder goes, the folder it points to stays.
    if (S_ISLNK(st.st_mode))
        return ::unlink(path.c_str()) == 0 ? FileResult{} : SystemFailure(errno, path);
    if (!S_ISDIR(st.st_mode))
        return Failure(FileError::NotADirectory, path, ENOTDIR);

    const int openFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Fd fd(::open(path.c_str(), openFlags));
    if (!fd.valid() && errno == EACCES && ::chmod(path.c_str(), (st.st_mode & 07777) | 0700) == 0)
        fd = Fd(::open(path.c_str(), openFlags));
    Directory folder = AdoptDirectory(std::move(fd));
    if (!folder.valid())
        return SystemFailure(errno, path);
    FileResult first;
    std::string walked = path;
    RemoveFolderContents(folder, walked, first);
    folder = Directory();
    if (::rmdir(path.c_str()) != 0 && first.ok())
        first = SystemFailure(errno, path);
    return first;
}

FileResult MovePath(const std::string& writtenFrom, const std::string& to) {
    // A link is moved as a link, however it is written.
    const std::string from = EntryPath(writtenFrom);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        // The file system cannot refuse to replace by itself (or the move makes no sense, which
        // the plain rename will say): test first, then rename.
        struct stat st;
        if (::lstat(to.c_str(), &st) == 0)
            return Failure(FileError::AlreadyExists, to, EEXIST);
        error = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        if (!error)
            return {};
    }
    if (error == EXDEV)
        return MoveByCopying(from, to);
    return SystemFailure(error, error == EEXIST || error == ENOTEMPTY ? to : from);
}

FileResult MoveByCopying(const std::string& writtenFrom, const std::string& to) {
    const std::string from = EntryPath(writtenFrom);
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return SystemFailure(errno, from);
    struct stat targetSt;
    if (::lstat(to.c_str(), &targetSt) == 0)
        return Failure(FileError::AlreadyExists, to, EEXIST);

    if (S_ISDIR(st.st_mode)) {
        CopyContext context;
        FileResult copied = CopyFolderTo(context, from, to, true);
        if (!copied.ok()) {
            if (context.changed)
                RemoveTree(to);   // only what this copy made: `to` did not exist before
            return copied;
        }
        // The whole copy is in place; should removing the original fail part way, both halves
        // together still hold everything.
        FileResult removed = RemoveTree(from);
        removed.partial = !removed.ok();
        return removed;
    }

    // A file or a link: copy it, then remove the original, or undo the copy.
    auto [fromFolder, fromName] = SplitParent(from);
    auto [toFolder, toName] = SplitParent(to);
    Fd source(::open(fromFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!source.valid())
        return SystemFailure(errno, fromFolder);
    Fd target(::open(toFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target.valid())
        return SystemFailure(errno, toFolder);
    CopyContext context;
    context.sourcePath = from;
    context.targetPath = to;
    FileResult copied;
    if (S_ISLNK(st.st_mode)) {
        copied = CopyLinkAt(context, source.get(), fromName, target.get(), toName);
    } else if (S_ISREG(st.st_mode)) {
        Fd in(::openat(source.get(), fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat inSt;
        if (!in.valid() || ::fstat(in.get(), &inSt) != 0)
            return SystemFailure(errno, from);
        copied = CopyFileAt(context, in.get(), inSt, target.get(), toName, Replace::Never);
    } else {
        return Failure(FileError::Unsupported, from);
    }
    if (!copied.ok())
        return copied;
    if (::unlinkat(source.get(), fromName.c_str(), 0) != 0) {
        const int error = errno;
        ::unlinkat(target.get(), toName.c_str(), 0);
        return SystemFailure(error, from);
    }
    return {};
}

FileResult MakeReadOnly(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return SystemFailure(errno, path);
    if (::chmod(path.c_str(), st.st_mode & 07777 & ~mode_t{0222}) != 0)
        return SystemFailure(errno, path);
    return {};
}

FileResult ReplaceFileContents(const std::string& path, const std::string& content, unsigned mode) {
    auto [folder, name] = SplitParent(path);
    Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid())
        return SystemFailure(errno, folder);
    std::string temporaryName;
    Fd out = CreateTemporaryFile(folderFd.get(), 0600, temporaryName);
    if (!out.valid())
        return SystemFailure(errno, path);
    int error = WriteAll(out.get(), content.data(), content.size()) ? 0 : errno;
    if (!error && ::fchmod(out.get(), static_cast<mode_t>(mode & 07777)) != 0)
        error = errno;
    const int closeError = out.Close();
    if (!error)
        error = closeError;
    if (!error && ::renameat(folderFd.get(), temporaryName.c_str(), folderFd.get(), name.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlinkat(folderFd.get(), temporaryName.c_str(), 0);
        return SystemFailure(error, path);
    }
    return {};
}

} // namespace platform
