/*
 * Opens a UTF-8 path, keeps the handle only for a disk file whose size can be read, and reads it
 * to its end within a limit. Both public functions go through RegularFileHandle, whose constructor
 * makes all the checks, so IsOpen is the one answer to whether there is a usable file. The size
 * taken at opening only rejects early and sizes the first buffer; the bytes really read decide.
 */
#include "platform/RegularFile.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/win32/UniqueHandle.h"

namespace platform {
namespace {

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                             static_cast<int>(utf8.size()), nullptr, 0);
    // Text that is not valid UTF-8 fails here instead of getting replacement characters, which
    // could name a different file; the empty result counts as no file.
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          length);
    return wide;
}

// A handle kept only for a file on disk: pipes, consoles and devices count as absent. Folders do
// not open at all without FILE_FLAG_BACKUP_SEMANTICS.
class RegularFileHandle {
public:
    explicit RegularFileHandle(const std::string& path) {
        const std::wstring wide = Widen(path);
        if (wide.empty()) return;
        // Sharing reads, writes and deletion lets the file open while another program holds it for
        // writing, and does not stop others from renaming or deleting it.
        HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        UniqueHandle file(handle);
        LARGE_INTEGER size;
        if (!file.valid() || ::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size) ||
            size.QuadPart < 0)
            return;
        m_Handle = std::move(file);
        m_Size = static_cast<unsigned long long>(size.QuadPart);
    }

    bool IsOpen() const { return m_Handle.valid(); }
    HANDLE Handle() const { return m_Handle.get(); }
    unsigned long long Size() const { return m_Size; }

private:
    UniqueHandle m_Handle;
    unsigned long long m_Size = 0;
};

} // namespace

bool IsReadableRegularFile(const std::string& path) {
    return RegularFileHandle(path).IsOpen();
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxSize) {
    RegularFileHandle file(path);
    if (!file.IsOpen() || file.Size() > maxSize) return std::nullopt;
    // The spare byte lets an unchanged file finish without growing the buffer: 10 bytes get a
    // buffer of 11, and the second read returns 0.
    std::string bytes(static_cast<std::size_t>(file.Size()) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxSize) return std::nullopt;
            // Growth stops one byte past the limit, enough to notice a file that is too long. With
            // maxSize 100 and a reported size of 40 the buffer goes 41, 82, 101; once 101 bytes
            // are filled, the check above refuses.
            bytes.resize(std::min(bytes.size() * 2, maxSize + 1));
        }
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(file.Handle(), bytes.data() + filled, chunk, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        filled += got;
    }
    if (filled > maxSize) return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

} // namespace platform
