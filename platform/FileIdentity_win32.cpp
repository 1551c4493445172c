/*
 * Reads the volume serial and file index of an opened file or folder, and climbs to its parents by
 * shortening the path the system reports for the open handle. Both public functions convert UTF-8
 * to UTF-16 and open the path for query first. IdentityAndParents then takes the item's own
 * identity from that handle and reopens each shortened path to identify a parent.
 */
#include "platform/FileIdentity.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/UniqueHandle.h"

namespace platform {
namespace {

// Deeper than any real folder tree.
constexpr int kMaxDepth = 4096;

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty())
        return std::wstring();
    // The size is passed explicitly, so the returned length counts no terminator and the string
    // needs no trimming.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

// Opens a file or folder only to ask about it; reparse points (links, junctions) are followed.
HANDLE OpenForQuery(const std::wstring& path) {
    // Backup semantics are required to open a folder at all, and full sharing avoids conflicts
    // with others who have the item open. The caller owns the raw handle.
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    FileIdentity id;
    id.volume = info.dwVolumeSerialNumber;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and low 2
    // give 0x100000002.
    id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
}

std::optional<FileIdentity> IdentityOfWide(const std::wstring& path) {
    UniqueHandle handle(OpenForQuery(path));
    if (!handle.valid())
        return std::nullopt;
    return IdentityOfHandle(handle.get());
}

// The length of the part of a final path ("\\?\C:\..." or "\\?\UNC\server\share\...") that
// names the volume's root, separator included.
std::size_t RootLength(const std::wstring& path) {
    // Tested first, because the drive rule below would stop right after "UNC\". For
    // "\\?\UNC\srv\data\x" the result is 17, just past "data\".
    const std::wstring unc = L"\\\\?\\UNC\\";
    if (path.compare(0, unc.size(), unc) == 0) {
        std::size_t server = path.find(L'\\', unc.size());
        if (server == std::wstring::npos)
            return path.size();
        std::size_t share = path.find(L'\\', server + 1);
        return share == std::wstring::npos ? path.size() : share + 1;
    }
    const std::size_t drive = path.find(L'\\', 4);   // behind "\\?\"
    return drive == std::wstring::npos ? path.size() : drive + 1;
}

} // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    return IdentityOfWide(Wide(path));
}

std::vector<FileIdentity> IdentityAndParents(const std::string& path) {
    std::vector<FileIdentity> chain;
    if (path.empty())
        return chain;
    UniqueHandle handle(OpenForQuery(Wide(path)));
    if (!handle.valid())
        return chain;
    const auto self = IdentityOfHandle(handle.get());
    if (!self)
        return chain;
    // The final path has every link and junction resolved, so its folders are the real parents.
    DWORD needed = ::GetFinalPathNameByHandleW(handle.get(), nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (needed == 0)
        return chain;
    std::wstring real(needed, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle.get(), real.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success the length excludes the terminator, so it is below `needed`; a larger value means
    // the path grew between the two calls.
    if (length == 0 || length >= needed)
        return chain;
    real.resize(length);
    chain.push_back(*self);

    const std::size_t root = RootLength(real);
    while (real.size() > root && chain.size() < static_cast<std::size_t>(kMaxDepth)) {
        while (real.size() > root && real.back() == L'\\')
            real.pop_back();
        const std::size_t separator = real.find_last_of(L'\\');
        if (separator == std::wstring::npos || separator + 1 < root)
            break;
        // The root keeps its separator, as "\\?\C:" would name the volume device, not its top
        // folder. With root 7, "\\?\C:\a\b" is cut to 8 characters, then to 7, which ends the
        // loop.
        real.resize(separator + 1 > root ? separator : root);
        const auto parent = IdentityOfWide(real);
        // One unreachable parent discards the whole chain, so a caller never mistakes a gap for a
        // complete list.
        if (!parent)
            return {};
        if (!(*parent == chain.back()))
            chain.push_back(*parent);
    }
    return chain;
}

} // namespace platform
