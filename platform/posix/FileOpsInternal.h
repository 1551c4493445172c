#pragma once
// For the FileOps _posix files only: what the copy, remove and move operations share. Each
// operation has its file (FileCopy_posix.cpp the walk over a tree, FileCopyData_posix.cpp one
// file's data and attributes, FileRemove_posix.cpp, FileMove_posix.cpp); FileOps_posix.cpp holds
// the shared helpers below and the attribute change.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileOps.h"
#include "platform/posix/UniqueFd.h"

namespace platform::fileops {

// ---------------------------------------------------------------------------------------------
// Directory streams.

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
Directory AdoptDirectory(UniqueFd&& fd);

// The entry's type, asking the file system when the directory listing did not say.
int EntryType(int dirFd, const Entry& entry, unsigned char& type);

// ---------------------------------------------------------------------------------------------
// Errors.

FileError ErrorFromErrno(int code);
FileResult Failure(FileError error, const std::string& path, int code = 0);
FileResult SystemFailure(int code, const std::string& path);

// ---------------------------------------------------------------------------------------------
// Path text.

std::string WithoutTrailingSeparators(const std::string& path);
// `path` without trailing separators and trailing "/." components: "lnk/", "lnk//" and "lnk/."
// all name the entry "lnk". The system follows a link written with a trailing separator, so
// whether a path is a link is only asked of this form. The root stays "/".
std::string EntryPath(const std::string& path);
// The folder holding `path` and the name of `path` inside it.
std::pair<std::string, std::string> SplitParent(const std::string& path);
void AppendName(std::string& path, const std::string& name);
bool EndsWithSeparator(const std::string& path);

// ---------------------------------------------------------------------------------------------
// Copies, which a move across file systems makes too.

// The process's file-creation mask. Read from /proc: calling umask() to learn it would change it
// for every other thread for a moment. Unknown, it is taken as 0777 so every mode gets set.
mode_t CurrentUmask();

// Folder depth the walks go to. Far beyond any real settings tree; deeper, a walk would run
// out of stack before it ran out of descriptors.
constexpr int kMaxDepth = 1024;

class CopyWorkers;

struct CopyContext {
    CopyObserver* observer = nullptr;
    // Threads that write files while the walk goes on; null copies every file on this thread.
    CopyWorkers* workers = nullptr;
    mode_t umask = CurrentUmask();
    std::string sourcePath;      // the entry being copied, for reports
    std::string targetPath;
    bool changed = false;        // something at the target has been made or replaced
    int depth = 0;
    std::vector<char> buffer;    // for copies the kernel cannot do by itself
    // Pipes, sockets and devices are left out and listed in `skipped` (a copy of settings), or
    // stop the copy (a move, which would lose them).
    bool skipSpecialFiles = false;
    std::vector<std::string> skipped;
    // Files with more than one name in the source: where the first name's copy went, so the
    // other names become names of that copy too.
    std::map<std::pair<dev_t, ino_t>, std::string> linkedCopies;
    // Files are written under their final names at once: the folder they go to is seen by no one
    // until it is complete (a new folder made under a temporary name, or a target the caller
    // keeps out of sight). A file that fails is removed, so none is ever left partial.
    bool finalNames = false;
    // While a new folder is filled under its temporary name: its path as reports give it, and
    // the path where it really is, for the links that later names of a file make to its copy.
    std::string hiddenPath;
    std::string hiddenActualPath;
    // Source file systems that cannot share blocks with the target: not asked again.
    std::vector<dev_t> noClone;
};

// The result of a copy with what the context gathered: whether the target changed, what was
// left out.
FileResult Finish(CopyContext& context, FileResult result);

enum class Replace { Always, UnlessReadOnly, Never };

// Tells the observer, when there is one, that `bytes` more were copied.
void ReportBytes(CopyContext& context, std::uint64_t bytes);
// Gives `out` the extended attributes of `in` that the target takes; the others are left out.
void CopyExtendedAttributes(int in, int out);
// The mode a copy `out` of an entry described by `source` gets (set-id bits only for the same
// owner or group).
mode_t KeptMode(const struct stat& source, int out);
// Makes `name` in `dirFd` one more name of the earlier copy at `earlier`, through a temporary
// name. False when the system cannot link them (the caller copies instead); else `result` says
// how it went.
bool LinkToEarlierCopy(CopyContext& context, const std::string& earlier, int dirFd, const std::string& name,
                       FileResult& result);

// Copies the open regular file `in` (described by `st`) to `name` in folder `dirFd`. The copy is
// written whole under a temporary name beside it and only then takes its name, so a failed or
// killed copy never leaves a partial file under that name, and an existing target stays intact
// until its replacement is complete. With `context.finalNames` a new file is written under its
// name at once (removed when it fails); one that would replace another still goes the long way.
FileResult CopyFileAt(CopyContext& context, int in, const struct stat& st, int dirFd,
                      const std::string& name, Replace replace);
// Makes the link `dstName` in `dstDir` say what the link `name` in `srcDir` says. An existing file
// or link there is replaced in one step; a folder there is an error.
FileResult CopyLinkAt(CopyContext& context, int srcDir, const std::string& name, int dstDir,
                      const std::string& dstName);
// Copies the contents of folder `from` into `to`; with `targetMustBeNew`, `to` must not exist
// yet and is made, otherwise it is made (with the folders above it) only when missing.
FileResult CopyFolderTo(CopyContext& context, const std::string& from, const std::string& to,
                        bool targetMustBeNew);

// ---------------------------------------------------------------------------------------------
// Removal.

// Removes everything inside the open folder `folder` (at `path`), keeping on past failures;
// the first one goes to `first`.
void RemoveFolderContents(Directory& folder, std::string& path, FileResult& first, int depth = 0);

} // namespace platform::fileops
