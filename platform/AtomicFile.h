#pragma once
// Replacing a whole file in one step, so a reader (or a crash) sees the old content or the new,
// never a mix or nothing.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class AtomicWriteResult {
    Written,    // the file now holds exactly `content`
    ReadOnly,   // the file exists and may not be written: it is left as it is
    Failed,     // something went wrong; the old file (if any) is untouched, no temporary file stays
    Changed,    // the file was not what the caller expected any more: it is left as it is
};

// Writes `content` to a new file in the folder of `path`, flushes it to the disk and renames it
// over `path`. A link at `path` keeps pointing where it did: the file it names is replaced.
// An existing file keeps its permissions. A file without any write permission counts as
// read-only even for an administrator, like the read-only attribute on Windows.
// Temporary files that earlier saves of the same file left behind when they were killed are
// removed first; a temporary file that a running save is still writing is left alone.
AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view content);

// The same, for a file another program may replace at any time (a sync engine): `stillCurrent` is
// asked once the new content is on the disk, just before it takes the file's place, whether the
// file still holds what the caller based `content` on. When it says no, nothing is written
// (Changed), and the caller reads the file again.
AtomicWriteResult WriteFileAtomicallyIf(const std::string& path, std::string_view content,
                                        const std::function<bool()>& stillCurrent);

// Writes a file the program installs (a launcher) the same way, with these differences: the path
// itself is replaced, a link there too, whatever the permissions of what is there, and the new
// file gets exactly the permission bits `mode` (Windows has none to set). Returns 0, or the
// system's error number of the failure.
int InstallFileAtomically(const std::string& path, std::string_view content, unsigned mode);

// For tests only: called with the temporary file's path once it is written, just before it takes
// the file's place (a test stops or kills the save there). The program never sets it.
void SetBeforeReplaceHookForTesting(std::function<void(const std::string& temporaryPath)> hook);

} // namespace platform
