/*
 * Deletes a folder and all it holds, working depth first and never going through a symbolic link.
 * RemoveTree checks and opens the top folder, RemoveFolderContents empties it by recursion, and
 * the emptied folder is removed last. Entries are named relative to their parent's open
 * descriptor. One FileResult is passed down through all levels: it keeps the first failure, while
 * the walk goes on with the remaining entries.
 */
#include "platform/posix/FileOpsInternal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace fileops {

// The path is one buffer shared by all levels, used for messages only. Each level cuts it back to
// its own length before returning, so the caller again has the name of the entry it is about to
// unlink.
void RemoveFolderContents(Directory& folder, std::string& path, FileResult& first, int depth) {
    if (depth >= kMaxDepth) {
        if (first.ok())
            first = Failure(FileError::Other, path, ELOOP);
        return;
    }
    // The whole list is read before anything is deleted, so removals cannot disturb the listing.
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
        // Tried once per folder; a second refusal has another cause. Mode 0555, for example,
        // becomes 0755.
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
            // O_NOFOLLOW makes the open fail if the entry has been replaced by a link since its
            // type was read.
            const int openFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
            UniqueFd inner(::openat(folderFd, entry.name.c_str(), openFlags));
            if (!inner.valid() && errno == EACCES &&
                ::fchmodat(folderFd, entry.name.c_str(), 0700, AT_SYMLINK_NOFOLLOW) == 0)
                inner = UniqueFd(::openat(folderFd, entry.name.c_str(), openFlags));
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
            // ENOENT means the entry is already gone, which is the wanted outcome. A folder that
            // is still not empty fails here too, but the cause recorded deeper down stays.
            if (error && error != ENOENT && first.ok())
                first = SystemFailure(error, path);
        }
    }
    path.resize(length);
}

} // namespace fileops

using namespace fileops;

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
    UniqueFd fd(::open(path.c_str(), openFlags));
    if (!fd.valid() && errno == EACCES && ::chmod(path.c_str(), (st.st_mode & 07777) | 0700) == 0)
        fd = UniqueFd(::open(path.c_str(), openFlags));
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

} // namespace platform
