/*
 * Deletes leftover temporary files from a folder tree. The entry point settles whether the root
 * exists, then a recursive walk lists each folder, deletes matching files as they turn up and
 * visits the subfolders afterwards. Paths stay UTF-16 throughout and are narrowed only to test a
 * name or report a failure.
 */
#include "platform/TemporaryFiles.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "platform/WideText_win32.h"

namespace platform {
namespace {

constexpr int kMaxDepth = 1024;

// Adds a separator only when missing, so "C:\" and "x" give "C:\x" rather than a doubled
// backslash.
std::wstring InFolder(const std::wstring& folder, const std::wstring& leaf) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        return folder + leaf;
    return folder + L'\\' + leaf;
}

void Note(std::string* failedPath, bool& ok, const std::wstring& path) {
    if (ok && failedPath)
        *failedPath = Narrow(path);
    ok = false;
}

void CleanFolder(const std::wstring& folder, int depth, std::string* failedPath, bool& ok) {
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileExW(InFolder(folder, L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A folder that vanished since its parent was listed has nothing left to clean and is no
        // failure.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            Note(failedPath, ok, folder);
        return;
    }
    std::vector<std::wstring> folders;
    // FindFirstFileExW has already filled `data` with the first entry, so the body runs before the
    // first FindNextFileW.
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Links and junctions are not followed: only what lies in this tree is cleaned.
        const bool isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // A folder is never deleted, even when its own name has the temporary pattern.
        if (isFolder) {
            if (!isLink)
                folders.push_back(name);
            continue;
        }
        if (!IsTemporaryFileName(Narrow(name)))
            continue;
        const std::wstring path = InFolder(folder, name);
        // DeleteFileW refuses read-only files, so that attribute is cleared first and the others
        // are kept.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
            ::SetFileAttributesW(path.c_str(), data.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        if (!::DeleteFileW(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
            Note(failedPath, ok, path);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    // The find handle is closed by now, so deep trees do not pile up open handles.
    for (const std::wstring& name : folders) {
        const std::wstring inner = InFolder(folder, name);
        if (depth + 1 >= kMaxDepth)
            Note(failedPath, ok, inner);
        else
            CleanFolder(inner, depth + 1, failedPath, ok);
    }
}

} // namespace

bool RemoveLeftoverTemporaryFiles(const std::string& folder, std::string* failedPath) {
    const std::wstring wide = Wide(folder);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return true;
        if (failedPath)
            *failedPath = folder;
        return false;
    }
    bool ok = true;
    CleanFolder(wide, 0, failedPath, ok);
    return ok;
}

} // namespace platform
