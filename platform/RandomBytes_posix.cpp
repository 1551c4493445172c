/*
 * Fills the buffer from getrandom and, if that stops short, starts over from the first byte with
 * /dev/urandom. True is returned only once the whole size has been written.
 */
#include "platform/RandomBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {

bool FillRandomBytes(void* buffer, std::size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // A call may deliver fewer bytes than asked for, so the next one goes on at out + done; a
        // signal merely repeats it.
        const ssize_t got = ::getrandom(out + done, size - done, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    // A size of 0 ends here, without opening the device.
    if (done == size)
        return true;
    // A kernel without getrandom: the device every Unix has.
    const int device = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (device < 0)
        return false;
    done = 0;
    while (done < size) {
        const ssize_t got = ::read(device, out + done, size - done);
        if (got > 0)
            done += static_cast<std::size_t>(got);
        else if (!(got < 0 && errno == EINTR))
            break;
    }
    ::close(device);
    return done == size;
}

} // namespace platform
