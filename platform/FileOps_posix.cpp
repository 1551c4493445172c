#include "platform/posix/FileOpsInternal.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace fileops {

Directory AdoptDirectory(UniqueFd&& fd) {
    if (!fd.valid())
        return {};
    DIR* dir = ::fdopendir(fd.get());
    if (!dir)
        return {};
    fd.release();
    return Directory(dir);
}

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

FileResult Failure(FileError error, const std::string& path, int code) {
    FileResult result;
    result.error = error;
    result.path = path;
    result.systemCode = code;
    return result;
}

FileResult SystemFailure(int code, const std::string& path) {
    return Failure(ErrorFromErrno(code), path, code);
}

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

FileResult Finish(CopyContext& context, FileResult result) {
    if (!result.ok())
        result.partial = context.changed;
    result.changed = context.changed;
    result.skipped = std::move(context.skipped);
    return result;
}

} // namespace fileops

using namespace fileops;

FileResult MakeReadOnly(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return SystemFailure(errno, path);
    if (::chmod(path.c_str(), st.st_mode & 07777 & ~mode_t{0222}) != 0)
        return SystemFailure(errno, path);
    return {};
}

} // namespace platform
