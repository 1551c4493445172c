#pragma once
// For the _posix files only: the one owner of a file descriptor, and writing a whole buffer to one.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <utility>

namespace platform {

// Closes the descriptor it holds when it goes; moves, never copies.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_Fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_Fd(std::exchange(other.m_Fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_Fd = std::exchange(other.m_Fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int get() const { return m_Fd; }
    bool valid() const { return m_Fd >= 0; }
    int release() { return std::exchange(m_Fd, -1); }
    void Reset() {
        if (m_Fd >= 0)
            ::close(m_Fd);
        m_Fd = -1;
    }
    // Closes and returns the error close reported (network file systems report late write
    // errors there), 0 when none.
    int Close() {
        int fd = std::exchange(m_Fd, -1);
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
            return errno;
        return 0;
    }

private:
    int m_Fd = -1;
};

// Writes all of `content` to `fd`, resuming after signals; false (with errno set) on an error.
inline bool WriteAll(int fd, std::string_view content) {
    const char* data = content.data();
    std::size_t size = content.size();
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace platform
