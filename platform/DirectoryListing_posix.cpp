#include "platform/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Follows a link (or an entry of unknown type) to learn whether it leads to a folder.
bool LeadsToFolder(int dirFd, const char* name) {
    struct stat target {};
    return fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

} // namespace

bool ListDirectory(const std::string& folder, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir)
        return false;
    const int fd = dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* item = readdir(dir.get());
        if (!item)
            break;  // the end, or a read error: keep what was read
        const char* name = item->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;

        DirectoryEntry entry;
        entry.name = name;
        unsigned char type = item->d_type;
        if (type == DT_UNKNOWN) {
            struct stat own {};
            if (fstatat(fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue;  // vanished since the folder was read
            type = S_ISLNK(own.st_mode) ? DT_LNK : S_ISDIR(own.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            entry.isFolder = true;
        } else if (type == DT_LNK) {
            entry.isLink = true;
            entry.isFolder = LeadsToFolder(fd, name);
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

} // namespace platform
