#include "platform/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <random>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RandomBytes.h"
#include "platform/posix/FreshName.h"
#include "platform/posix/UniqueFd.h"

namespace platform {

namespace {

std::function<void(const std::string&)>& BeforeReplaceHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// How a save's temporary file is told apart from everything else, and a killed save's from a
// running one's:
//  - its name is "." + the file's name + "." + six random letters or digits
//    (".Brindlecast.ini.a8Fk2Q"), a pattern no other program writes beside the file;
//  - it is a plain file of our own user, with no other name;
//  - a save holds an exclusive lock (flock) on it from the moment the file has that name until
//    it has replaced the old file. The system drops the lock when its holder dies, however it
//    dies, so a temporary file nobody holds locked belongs to a save that will never finish.
// A temporary file that is made but not yet locked can look abandoned for a moment; the save
// therefore checks, once it holds its lock, that its file still has its name, and starts over
// with a new one if a clean-up took it away.

bool IsTemporaryName(const std::string& name, const std::string& leaf) {
    const std::size_t prefix = leaf.size() + 2;
    if (name.size() != prefix + 6 || name[0] != '.' || name.compare(1, leaf.size(), leaf) != 0 ||
        name[prefix - 1] != '.')
        return false;
    for (std::size_t i = prefix; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary files that killed saves of `leaf` left in `folder`; leaves everything
// else, a running save's file included. Failures are ignored: this only tidies up.
void RemoveAbandonedTemporaries(const std::string& folder, const std::string& leaf) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name, leaf))
            continue;
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(dirFd, name.c_str(), O_RDONLY | flags);
        if (fd < 0)
            fd = ::openat(dirFd, name.c_str(), O_WRONLY | flags);
        if (fd < 0)
            continue;
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() && held.st_nlink == 1 &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named))
            ::unlinkat(dirFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// A name for the temporary file of a save of `leaf` in `folder`. Drawn from the system's source
// each time: a generator kept in the process would give a forked child the parent's next names.
std::string TemporaryNameFor(const std::string& folder, const std::string& leaf) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (!FillRandomBytes(bytes, sizeof bytes)) {
        std::random_device device;
        for (unsigned char& byte : bytes)
            byte = static_cast<unsigned char>(device());
    }
    std::string name = folder + "/." + leaf + ".";
    for (const unsigned char byte : bytes)
        name += kLetters[byte % (sizeof kLetters - 1)];
    return name;
}

// Makes the temporary file for a save of `leaf` in `folder`, locked; -1 when that fails.
int CreateLockedTemporary(const std::string& folder, const std::string& leaf, std::string& temp) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd =
            CreateNewFile(AT_FDCWD, [&] { return TemporaryNameFor(folder, leaf); }, 0600, temp).release();
        if (fd < 0)
            return -1;
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
            SameFile(held, named))
            return fd;
        ::close(fd);   // another save's clean-up took it before it was locked: take another
    }
    return -1;
}

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);   // makes the rename itself durable; best effort
        ::close(fd);
    }
}

} // namespace

void SetBeforeReplaceHookForTesting(std::function<void(const std::string&)> hook) {
    BeforeReplaceHook() = std::move(hook);
}

namespace {

// The one writer behind both entry points. With `installMode` the path itself is replaced (a link
// there too), whatever the permissions of what is there, and the new file gets exactly those
// bits; without it a link is followed and the file keeps its permissions. `error` gets the
// system's error number of a failure (EACCES for a read-only file).
AtomicWriteResult Write(const std::string& path, std::string_view content, std::optional<mode_t> installMode,
                        const std::function<bool()>& stillCurrent, int& error) {
    error = 0;
    if (path.empty()) {
        error = ENOENT;
        return AtomicWriteResult::Failed;
    }

    // Replace the file a link names, not the link; an installed file replaces the link itself.
    std::string target = path;
    struct stat existing {};
    bool exists = false;
    if (::lstat(path.c_str(), &existing) == 0) {
        if (installMode) {
            if (S_ISDIR(existing.st_mode)) {
                error = EISDIR;
                return AtomicWriteResult::Failed;
            }
        } else {
            if (S_ISLNK(existing.st_mode)) {
                char* resolved = ::realpath(path.c_str(), nullptr);
                if (resolved != nullptr) {
                    target = resolved;
                    std::free(resolved);
                } else {
                    error = errno;
                    return AtomicWriteResult::Failed;   // a dangling link: no file to replace
                }
            }
            if (::stat(target.c_str(), &existing) != 0) {
                error = errno;
                return AtomicWriteResult::Failed;
            }
            if (!S_ISREG(existing.st_mode)) {
                error = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
                return AtomicWriteResult::Failed;
            }
            exists = true;
            const bool noWriteBits = (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
            if (noWriteBits || ::access(target.c_str(), W_OK) != 0) {
                error = EACCES;
                return AtomicWriteResult::ReadOnly;
            }
        }
    }

    const std::string folder = FolderOf(target);
    const std::string leaf = LeafOf(target);
    RemoveAbandonedTemporaries(folder, leaf);
    std::string temp;
    UniqueFd fd(CreateLockedTemporary(folder, leaf, temp));
    if (!fd.valid()) {
        error = errno;
        return AtomicWriteResult::Failed;
    }

    bool ok = true;
    if (installMode) {
        ok = ::fchmod(fd.get(), *installMode & 07777) == 0;
    } else if (exists) {
        ok = ::fchmod(fd.get(), existing.st_mode & 07777) == 0;
        if (ok && ::geteuid() == 0) {
            // An administrator saving someone's file leaves it theirs.
            (void)::fchown(fd.get(), existing.st_uid, existing.st_gid);
        }
    } else {
        // The temporary file is made 0600; a new file gets the usual permissions under the umask.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ok = ::fchmod(fd.get(), 0666 & ~mask) == 0;
    }
    // fsync reports every write error; the descriptor stays open, and locked, until the file
    // has taken its place.
    ok = ok && WriteAll(fd.get(), content) && ::fsync(fd.get()) == 0;
    if (ok && BeforeReplaceHook())
        BeforeReplaceHook()(temp);
    if (ok && stillCurrent && !stillCurrent()) {
        ::unlink(temp.c_str());
        return AtomicWriteResult::Changed;
    }
    if (ok)
        ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        error = errno;
        ::unlink(temp.c_str());
    }
    fd.Reset();
    if (!ok)
        return AtomicWriteResult::Failed;
    SyncFolder(folder);
    return AtomicWriteResult::Written;
}

} // namespace

AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view content) {
    int error = 0;
    return Write(path, content, std::nullopt, nullptr, error);
}

AtomicWriteResult WriteFileAtomicallyIf(const std::string& path, std::string_view content,
                                        const std::function<bool()>& stillCurrent) {
    int error = 0;
    return Write(path, content, std::nullopt, stillCurrent, error);
}

int InstallFileAtomically(const std::string& path, std::string_view content, unsigned mode) {
    int error = 0;
    return Write(path, content, static_cast<mode_t>(mode), nullptr, error) == AtomicWriteResult::Written ? 0
           : error != 0                                                                         ? error
                                                                                                : EIO;
}

} // namespace platform
