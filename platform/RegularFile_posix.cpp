#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/posix/UniqueFd.h"

namespace platform {
namespace {

// Opens without blocking (a pipe with no writer would otherwise wait forever in open) and keeps
// the descriptor only when it is a regular file.
class RegularFileHandle {
public:
    explicit RegularFileHandle(const std::string& path) {
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        UniqueFd file(fd);
        struct stat st;
        if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        m_Fd = std::move(file);
        m_Size = st.st_size;
    }

    bool IsOpen() const { return m_Fd.valid(); }
    int Fd() const { return m_Fd.get(); }
    off_t Size() const { return m_Size; }

private:
    UniqueFd m_Fd;
    off_t m_Size = 0;
};

} // namespace

bool IsReadableRegularFile(const std::string& path) {
    return RegularFileHandle(path).IsOpen();
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxSize) {
    RegularFileHandle file(path);
    if (!file.IsOpen() || file.Size() < 0 || static_cast<std::uintmax_t>(file.Size()) > maxSize) return std::nullopt;
    // Read to the end, whatever the size said: the file may be growing while it is read.
    std::string bytes(static_cast<std::size_t>(file.Size()) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxSize) return std::nullopt;
            bytes.resize(std::min(bytes.size() * 2, maxSize + 1));
        }
        const ssize_t got = ::read(file.Fd(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxSize) return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

} // namespace platform
