#include "platform/posix/FileOpsInternal.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

using namespace fileops;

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
    UniqueFd source(::open(fromFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!source.valid())
        return SystemFailure(errno, fromFolder);
    UniqueFd target(::open(toFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target.valid())
        return SystemFailure(errno, toFolder);
    CopyContext context;
    context.sourcePath = from;
    context.targetPath = to;
    FileResult copied;
    if (S_ISLNK(st.st_mode)) {
        copied = CopyLinkAt(context, source.get(), fromName, target.get(), toName);
    } else if (S_ISREG(st.st_mode)) {
        UniqueFd in(::openat(source.get(), fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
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

} // namespace platform
