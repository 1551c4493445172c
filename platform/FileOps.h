#pragma once
// The file operations behind the copy, delete, move and attribute commands on hosts without the
// Windows command interpreter.
//
// The paths the caller gives are resolved as usual (a link given as the source folder is
// followed). Inside a tree nothing is followed: a symbolic link is copied as a link with the same
// target text and removed as a link, so no operation reaches outside the tree it was given.
// Nothing here ever writes to a source. Every file is written whole under a temporary name beside
// its target (platform/TemporaryFiles.h) and then renamed into place, so a failed or killed copy
// never leaves a partial file under a real name, and an old target stays as it was until then.
// A folder the copy makes is filled the same way as a whole: under a temporary name, its files
// under their final names, renamed into place once full. Where the file system can share blocks
// between files (btrfs, XFS), a copy shares them instead of writing the bytes again.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class FileError {
    None,
    NotFound,        // the path, or a folder on the way to it, does not exist
    AccessDenied,    // no permission, a read-only file system, or a read-only file kept as it is
    AlreadyExists,   // the target must not exist but does
    NotADirectory,   // a folder was expected
    IsADirectory,    // a file was expected
    NotEmpty,        // a folder could not be removed because something stayed inside
    Unsupported,     // a pipe, socket or device: only files, folders and links are copied
    Cyclic,          // the target is the source folder or lies inside it
    SameFile,        // source and target are one file
    NoSpace,         // the target's file system is full (or the quota is)
    Stopped,         // the observer asked the copy to stop
    Other,           // any other failure of the system (I/O error, too many open files, ...)
};

struct FileResult {
    FileError error = FileError::None;
    std::string path;        // the path the failure concerns
    int systemCode = 0;      // the system's own error number, 0 when there is none
    bool partial = false;    // true when the target had already been changed when it failed
    bool changed = false;    // copies: something at the target was made or replaced (failed or not)
    std::vector<std::string> skipped;   // copies: entries left out for what they are

    bool ok() const { return error == FileError::None; }
};

// Told how a copy goes, on the calling thread. Bytes of a large file come in several parts.
class CopyObserver {
public:
    virtual ~CopyObserver() = default;
    virtual void FileStarted(const std::string& sourcePath) = 0;
    virtual void BytesCopied(std::uint64_t bytes) = 0;
    virtual void FileFinished() = 0;
    // Asked before each entry of a folder copy: true stops the copy there. What was copied until
    // then stays, and no entry is ever left half-written.
    virtual bool StopRequested() { return false; }
};

struct CopyTotals {
    std::uint64_t files = 0;   // files and links
    std::uint64_t bytes = 0;   // bytes of the files
};

// What a copy of `path` would write: a file counts itself, a folder everything below it
// (links are counted, never followed).
FileResult MeasureCopy(const std::string& path, CopyTotals& totals);

// Copies everything inside folder `from` into folder `to`: files, empty and hidden folders,
// links as links. `to` is created, with any missing folder above it, when it does not exist;
// it receives the contents, not `from` itself. Existing files are replaced, read-only ones too.
// What cp -a keeps is kept: permission bits, times (of `to` too, set once it is full), holes of
// sparse files, extended attributes (those the target's file system refuses are left out),
// several names of one file as names of one copy, and set-user/group-id bits where the copy has
// the source's owner or group.
// Pipes, sockets and devices are left out and listed in `skipped`; an entry that vanishes while
// the copy runs is no failure. Temporary files of killed copies are never copied, and removed
// from the target folders the copy writes into. Stops at the first failure (files already being
// written on other threads are finished first). Files are written by several threads where the
// machine has more than one core; the observer is told on the calling thread all the same.
FileResult CopyTreeContents(const std::string& from, const std::string& to,
                            CopyObserver* observer = nullptr);

// Who may look at the target of a folder copy while it is being written.
enum class TargetReaders {
    Anyone,            // every file takes its name only once it is complete
    NoneUntilDone,     // a folder the caller keeps out of sight until the copy has succeeded (a
                       // save folder built beside the old one): new files are written under their
                       // final names at once. A file that fails is still removed, and one that
                       // would replace an existing file still replaces it in one step.
};
FileResult CopyTreeContents(const std::string& from, const std::string& to, CopyObserver* observer,
                            TargetReaders readers);

enum class ExistingTarget {
    Fail,                    // an existing target is an error and stays as it is
    ReplaceUnlessReadOnly,   // replace it, unless it is a read-only file
};

// Copies one file. When `to` is an existing folder the copy keeps its name inside it, otherwise
// `to` names the copy. The copy keeps the permission bits, times, holes and extended attributes
// of `from`. A source that is not an ordinary file is an error (FileError::Unsupported).
FileResult CopySingleFile(const std::string& from, const std::string& to, ExistingTarget existing,
                          CopyObserver* observer = nullptr);

// Removes the folder `path` with everything inside, read-only files and folders included.
// When `path` itself is a link, only the link is removed, however it is written ("lnk",
// "lnk/", "lnk/."). Keeps going past entries it cannot remove and reports the first failure.
FileResult RemoveTree(const std::string& path);

// Moves the folder, file or link `from` to `to`, which must not exist yet; a link is moved as a
// link, however it is written. Renames it when both are on
// one file system, otherwise MoveByCopying.
FileResult MovePath(const std::string& from, const std::string& to);
// Copies `from` to `to` (which must not exist) and removes `from` only once the whole copy has
// succeeded; a failed copy removes what it made at `to` and leaves `from` as it was. A pipe,
// socket or device inside makes it fail: a move must not lose them.
FileResult MoveByCopying(const std::string& from, const std::string& to);

// Takes every write permission bit away from `path`.
FileResult MakeReadOnly(const std::string& path);

} // namespace platform
