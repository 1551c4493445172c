#pragma once
// Replacing a whole file in one step, so a reader (or a crash) sees the old content or the new,
// never a mix or nothing.
#include <string>
#include <string_view>

namespace platform {

enum class AtomicWriteResult {
    Written,    // the file now holds exactly `content`
    ReadOnly,   // the file exists and may not be written: it is left as it is
    Failed,     // something went wrong; the old file (if any) is untouched, no temporary file stays
};

// Writes `content` to a new file in the folder of `path`, flushes it to the disk and renames it
// over `path`. A link at `path` keeps pointing where it did: the file it names is replaced.
// An existing file keeps its permissions. A file without any write permission counts as
// read-only even for an administrator, like the read-only attribute on Windows.
AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view content);

} // namespace platform
