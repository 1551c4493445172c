#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// An abstract Unix socket: its name lives in the kernel, not on disk, is seen by every user of
// the machine, is bound or refused in one step, and vanishes when the socket is closed, also
// when the holder dies.
CInstanceLock::CInstanceLock(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string abstractName = "brindlecast:" + name;
    const std::size_t length = std::min(abstractName.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, abstractName.data(), length);   // sun_path[0] = 0: abstract
    const socklen_t addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), addressLength) == 0) {
        m_Handle = fd;
        return;
    }
    m_AlreadyExists = (errno == EADDRINUSE);
    close(fd);
}

CInstanceLock::~CInstanceLock() {
    if (m_Handle != kNoHandle)
        close(static_cast<int>(m_Handle));
}
