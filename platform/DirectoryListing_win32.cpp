/*
 * Lists one folder level and resolves paths through the wide Windows calls, with names converted
 * by Wide on the way in and Narrow on the way out. ListDirectory takes attributes from the search
 * data and asks the system again only about links. RealPath opens the path, has the system name
 * what the handle leads to, and strips the prefix from the answer.
 */
#include "platform/DirectoryListing.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/WideText_win32.h"

namespace platform {
namespace {

std::wstring InFolder(const std::wstring& folder, const wchar_t* leaf) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        return folder + leaf;
    return folder + L'\\' + leaf;
}

bool IsLinkTag(const WIN32_FIND_DATAW& data) {
    // Other kinds of reparse point carry the same attribute, so the tag decides; dwReserved0 holds
    // a tag only when the attribute is set, hence the order of the tests.
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

} // namespace

bool ListDirectory(const std::string& folder, std::vector<DirectoryEntry>& entries) {
    entries.clear();
    // InFolder would turn an empty name into "\*", which lists the root of the current drive.
    if (folder.empty())
        return false;
    const std::wstring wideFolder = Wide(folder);
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileExW(InFolder(wideFolder, L"*").c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    do {
        const wchar_t* name = data.cFileName;
        if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0')))
            continue;
        DirectoryEntry entry;
        entry.name = Narrow(name);
        entry.isLink = IsLinkTag(data);
        if (entry.isLink) {
            // A link or junction leads to a folder only when its target is one now.
            const DWORD target = ::GetFileAttributesW(InFolder(wideFolder, name).c_str());
            entry.isFolder = target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_DIRECTORY) != 0;
        } else {
            entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        }
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return true;
}

// The final path of what `path` names, links and junctions followed, in its plain drive form.
std::string RealPath(const std::string& path) {
    if (path.empty())
        return std::string();
    // Access 0 is enough to query the path, and FILE_FLAG_BACKUP_SEMANTICS is what lets
    // CreateFileW open a folder.
    HANDLE handle = ::CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::string();
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // When the buffer is too small the call returns the size needed, null included; on success,
    // the length without it. A result of 300 against 260 leads to a second call with 301
    // characters.
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    ::CloseHandle(handle);
    // Zero means the call failed; a length that still does not fit means the second call wrote no
    // usable path.
    if (length == 0 || length >= buffer.size())
        return std::string();
    buffer.resize(length);
    // "\\?\C:\x" is "C:\x"; "\\?\UNC\server\share" is "\\server\share".
    if (buffer.starts_with(L"\\\\?\\UNC\\"))
        buffer = L"\\\\" + buffer.substr(8);
    else if (buffer.starts_with(L"\\\\?\\"))
        buffer.erase(0, 4);
    return Narrow(buffer);
}

} // namespace platform
