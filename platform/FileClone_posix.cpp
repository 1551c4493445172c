/*
 * Clones a file by creating the target, sharing the source's blocks through FICLONE, then setting
 * mode and times. Without FICLONE it returns false at once.
 */
#include "platform/FileClone.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

namespace platform {

bool CloneFile(const std::string& from, const std::string& to) {
#ifdef FICLONE
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (source < 0)
        return false;
    struct stat status {};
    if (fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(source);
        return false;
    }
    // O_EXCL makes an existing target fail here, before the unlink below could remove it.
    const int target = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777);
    if (target < 0) {
        close(source);
        return false;
    }
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    // The umask may have narrowed the creation mode (0666 under 022 gives 0644), so fchmod
    // restores it; times come last because cloning changes them.
    const bool cloned = ioctl(target, FICLONE, source) == 0 && fchmod(target, status.st_mode & 07777) == 0 &&
                        futimens(target, times) == 0;
    close(source);
    if (close(target) != 0 || !cloned) {
        unlink(to.c_str());
        return false;
    }
    return true;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

} // namespace platform
