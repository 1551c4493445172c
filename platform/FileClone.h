#pragma once
// A copy of one file that shares no inode with its source: the blocks are shared copy-on-write
// where the file system can (a reflink on btrfs or XFS), otherwise the caller copies it. Never a
// hard link: writing into one of the two must never change the other.
#include <string>

namespace platform {

// Makes `to` (which must not exist) a clone of the ordinary file `from`, with its permission bits
// and times. False, with nothing left at `to`, when the file system cannot clone it.
bool CloneFile(const std::string& from, const std::string& to);

} // namespace platform
