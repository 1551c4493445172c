#include "platform/AtomicFile.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <iterator>
#include <random>
#include <string_view>

#include "platform/WideText_win32.h"

namespace platform {

namespace {

std::function<void(const std::string&)>& BeforeReplaceHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The folder part of `path` with its separator, "" for a bare name.
std::wstring FolderPrefix(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : std::wstring();
    return path.substr(0, separator + 1);
}

std::wstring LeafOf(const std::wstring& path) {
    return path.substr(FolderPrefix(path).size());
}

constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// A save's temporary file is "." + the file's name + "." + six letters or digits. The save keeps
// it open without sharing until it has replaced the file, so Windows refuses to delete the file
// of a running save; one that can be deleted belongs to a save that was killed.
bool IsTemporaryName(const std::wstring& name, const std::wstring& leaf) {
    const std::size_t prefix = leaf.size() + 2;
    if (name.size() != prefix + 6 || name[0] != L'.' || name.compare(1, leaf.size(), leaf) != 0 ||
        name[prefix - 1] != L'.')
        return false;
    for (std::size_t i = prefix; i < name.size(); ++i) {
        if (std::wstring_view(kLetters).find(name[i]) == std::wstring_view::npos)
            return false;
    }
    return true;
}

void RemoveAbandonedTemporaries(const std::wstring& folder, const std::wstring& leaf) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"." + leaf + L".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
        if ((found.dwFileAttributes & notAFile) == 0 && IsTemporaryName(found.cFileName, leaf))
            ::DeleteFileW((folder + found.cFileName).c_str());   // fails for a running save's file
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

HANDLE CreateTemporary(const std::wstring& folder, const std::wstring& leaf, std::wstring& temp) {
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> letter(0, std::size(kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder + L"." + leaf + L".";
        for (int i = 0; i < 6; ++i)
            temp += kLetters[letter(random)];
        HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        DWORD chunk = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(file, p, chunk, &written, nullptr) || written == 0)
            return false;
        p += written;
        left -= written;
    }
    return true;
}

} // namespace

void SetBeforeReplaceHookForTesting(std::function<void(const std::string&)> hook) {
    BeforeReplaceHook() = std::move(hook);
}

AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view content) {
    return WriteFileAtomicallyIf(path, content, nullptr);
}

AtomicWriteResult WriteFileAtomicallyIf(const std::string& path, std::string_view content,
                                        const std::function<bool()>& stillCurrent) {
    if (path.empty())
        return AtomicWriteResult::Failed;
    const std::wstring target = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return AtomicWriteResult::Failed;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return AtomicWriteResult::ReadOnly;
    }

    // The full path: the temporary file and ReplaceFileW then name the same folder whatever
    // happens to the working directory, and a bare name works as everywhere else.
    DWORD needed = ::GetFullPathNameW(target.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return AtomicWriteResult::Failed;
    std::wstring full(needed, L'\0');
    DWORD length = ::GetFullPathNameW(target.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return AtomicWriteResult::Failed;
    full.resize(length);

    const std::wstring folder = FolderPrefix(full);
    const std::wstring leaf = LeafOf(full);
    RemoveAbandonedTemporaries(folder, leaf);
    std::wstring temp;
    HANDLE file = CreateTemporary(folder, leaf, temp);
    if (file == INVALID_HANDLE_VALUE)
        return AtomicWriteResult::Failed;
    bool ok = WriteAll(file, content) && ::FlushFileBuffers(file);
    if (ok && BeforeReplaceHook())
        BeforeReplaceHook()(Narrow(temp));
    // Held without sharing until here, so a cleanup by another save cannot take it while it is
    // written; ReplaceFileW needs it closed.
    ok = ::CloseHandle(file) && ok;
    if (ok && stillCurrent && !stillCurrent()) {
        ::DeleteFileW(temp.c_str());
        return AtomicWriteResult::Changed;
    }
    if (ok) {
        // ReplaceFileW keeps what belongs to the old file (attributes, ACL, creation time, other
        // streams); a plain rename over it would put the temporary file's in their place.
        if (::GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES)
            ok = ::ReplaceFileW(full.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
        else
            ok = ::MoveFileExW(temp.c_str(), full.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (!ok) {
        ::DeleteFileW(temp.c_str());
        return AtomicWriteResult::Failed;
    }
    return AtomicWriteResult::Written;
}

// Windows keeps no permission bits to set; the read-only attribute of what is there is lifted
// for the write and put back when the write fails.
int InstallFileAtomically(const std::string& path, std::string_view content, unsigned) {
    const std::wstring target = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool lifted = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                        (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
                        ::SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) != 0;
    const AtomicWriteResult result = WriteFileAtomically(path, content);
    if (result != AtomicWriteResult::Written && lifted)
        ::SetFileAttributesW(target.c_str(), attributes);
    switch (result) {
    case AtomicWriteResult::Written: return 0;
    case AtomicWriteResult::ReadOnly: return EACCES;
    case AtomicWriteResult::Failed:
    case AtomicWriteResult::Changed: break;
    }
    return EIO;
}

} // namespace platform
