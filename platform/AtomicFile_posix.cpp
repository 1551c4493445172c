#include "platform/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool WriteAll(int fd, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t written = ::write(fd, p, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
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

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);   // makes the rename itself durable; best effort
        ::close(fd);
    }
}

} // namespace

AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view content) {
    if (path.empty())
        return AtomicWriteResult::Failed;

    // Replace the file a link names, not the link.
    std::string target = path;
    struct stat existing {};
    bool exists = false;
    if (::lstat(path.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode)) {
            char* resolved = ::realpath(path.c_str(), nullptr);
            if (resolved != nullptr) {
                target = resolved;
                std::free(resolved);
            } else {
                return AtomicWriteResult::Failed;   // a dangling link: no file to replace
            }
        }
        if (::stat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode))
            return AtomicWriteResult::Failed;
        exists = true;
        const bool noWriteBits = (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        if (noWriteBits || ::access(target.c_str(), W_OK) != 0)
            return AtomicWriteResult::ReadOnly;
    }

    const std::string folder = FolderOf(target);
    std::string temp = folder + "/." + LeafOf(target) + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return AtomicWriteResult::Failed;

    bool ok = true;
    if (exists) {
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
        if (ok && ::geteuid() == 0) {
            // An administrator saving someone's file leaves it theirs.
            (void)::fchown(fd, existing.st_uid, existing.st_gid);
        }
    } else {
        // mkstemp makes 0600; a new file gets the usual permissions under the umask.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ok = ::fchmod(fd, 0666 & ~mask) == 0;
    }
    ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return AtomicWriteResult::Failed;
    }
    SyncFolder(folder);
    return AtomicWriteResult::Written;
}

} // namespace platform
