/*
 * Deletes leftover temporary files from a folder tree and creates new files under names not yet
 * taken. The walk goes from one open directory descriptor to the next, and paths are built only to
 * report failures. A failure is noted and the walk carries on. Creation draws names until one is
 * free and hands the winning name back to the caller.
 */
#include "platform/TemporaryFiles.h"
#include "platform/posix/FreshName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {
namespace {

// Far beyond any real settings tree, and short of running out of descriptors.
constexpr int kMaxDepth = 1024;

// Only the first failure sets the reported path: once `ok` is false, later ones leave it alone.
void Note(std::string* failedPath, bool& ok, const std::string& path) {
    if (ok && failedPath)
        *failedPath = path;
    ok = false;
}

// Cleans the open folder `fd` (at `path`, for reports); takes over `fd`.
void CleanFolder(int fd, const std::string& path, int depth, std::string* failedPath, bool& ok) {
    // On success the stream owns `fd` and closedir closes it; on failure it still has to be closed
    // here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        Note(failedPath, ok, path);
        return;
    }
    std::vector<std::string> folders;
    for (;;) {
        // readdir returns null both at the end and on an error, so errno must be zero before each
        // call to tell them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                Note(failedPath, ok, path);
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;   // gone meanwhile
            // Only folder or not matters here, so links and everything else count as files;
            // unlinkat removes a link itself, not its target.
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            folders.push_back(name);
        } else if (IsTemporaryFileName(name) && ::unlinkat(::dirfd(dir), name.c_str(), 0) != 0 && errno != ENOENT) {
            Note(failedPath, ok, path + "/" + name);
        }
    }
    for (const std::string& name : folders) {
        const std::string inner = path + "/" + name;
        // Each level keeps its directory open while the levels below are cleaned, so depth also
        // bounds the open descriptors.
        if (depth + 1 >= kMaxDepth) {
            Note(failedPath, ok, inner);
            continue;
        }
        // O_NOFOLLOW makes this fail if the folder was replaced by a link since it was listed.
        const int innerFd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (innerFd < 0) {
            if (errno != ENOENT)
                Note(failedPath, ok, inner);
            continue;
        }
        CleanFolder(innerFd, inner, depth + 1, failedPath, ok);
    }
    ::closedir(dir);
}

} // namespace

bool RemoveLeftoverTemporaryFiles(const std::string& folder, std::string* failedPath) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        if (failedPath)
            *failedPath = folder;
        return false;
    }
    bool ok = true;
    CleanFolder(fd, folder, 0, failedPath, ok);
    return ok;
}

// Retries only while the name is taken, at most 100 times. Returns 0 or the last error; `name`
// holds the last name tried.
int CreateUnderFreshName(const std::function<std::string()>& nextName,
                         const std::function<int(const std::string& name)>& create, std::string& name) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        name = nextName();
        error = create(name);
    }
    return error;
}

UniqueFd CreateNewFile(int dirFd, const std::function<std::string()>& nextName, mode_t mode, std::string& name) {
    UniqueFd file;
    const int error = CreateUnderFreshName(
        nextName,
        [&](const std::string& candidate) {
            // O_EXCL joins the test for an existing file and the creation in one step, so two
            // processes cannot both get the same name.
            file = UniqueFd(
                ::openat(dirFd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
            return file.valid() ? 0 : errno;
        },
        name);
    if (error)
        errno = error;
    return file;
}

UniqueFd CreateTemporaryFile(int dirFd, mode_t mode, std::string& name) {
    return CreateNewFile(dirFd, NewTemporaryFileName, mode, name);
}

} // namespace platform
