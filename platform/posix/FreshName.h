#pragma once
// For the _posix files only: the one way a file, link or folder of ours comes into being under a
// name of its own (a temporary name beside its final one): names are drawn until one is free.
#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/posix/UniqueFd.h"

namespace platform {

// Hands names drawn from `nextName` to `create`, which makes the entry under that name and
// returns 0 or the error number, until one is not taken already (EEXIST), a hundred at most.
// Returns 0 with the name used in `name`, or the error number of the last try.
int CreateUnderFreshName(const std::function<std::string()>& nextName,
                         const std::function<int(const std::string& name)>& create, std::string& name);

// A new file opened for writing in the folder `dirFd` (AT_FDCWD: the names are paths), under a
// name from `nextName`, with `mode` under the umask; never through a link. Invalid, with errno
// set, when none could be made.
UniqueFd CreateNewFile(int dirFd, const std::function<std::string()>& nextName, mode_t mode, std::string& name);

// The same under a temporary name of a copy's (NewTemporaryFileName).
UniqueFd CreateTemporaryFile(int dirFd, mode_t mode, std::string& name);

} // namespace platform
