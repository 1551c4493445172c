#include "platform/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/posix/UniqueFd.h"

namespace platform {
namespace {

// Deeper than any real folder tree; a guard against a file system that never reaches its root.
constexpr int kMaxDepth = 4096;

FileIdentity IdentityFrom(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return IdentityFrom(st);
}

std::vector<FileIdentity> IdentityAndParents(const std::string& path) {
    std::vector<FileIdentity> chain;
    if (path.empty())
        return chain;
    // O_PATH needs no read permission on the folder itself, only the right to reach it.
    UniqueFd current(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat st;
    if (!current.valid() || ::fstat(current.get(), &st) != 0)
        return chain;
    chain.push_back(IdentityFrom(st));
    if (!S_ISDIR(st.st_mode)) {
        // A file has no ".." of its own: go on from the folder that really holds it.
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real)
            return {};
        std::string folder(real);
        std::free(real);
        const std::size_t slash = folder.find_last_of('/');
        folder.erase(slash == 0 ? 1 : slash);
        current = UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!current.valid() || ::fstat(current.get(), &st) != 0)
            return {};
        chain.push_back(IdentityFrom(st));
    }
    // ".." of an open folder is its real parent: links were resolved when it was opened, and
    // at the top of a mount the walk goes on in the folder it is mounted on.
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        UniqueFd parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat parentSt;
        if (!parent.valid() || ::fstat(parent.get(), &parentSt) != 0)
            return {};
        const FileIdentity parentId = IdentityFrom(parentSt);
        if (parentId == chain.back())
            return chain;   // the root is its own parent
        chain.push_back(parentId);
        current = std::move(parent);
    }
    return {};
}

} // namespace platform
