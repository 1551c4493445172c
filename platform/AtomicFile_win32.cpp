#include "platform/AtomicFile.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

namespace platform {

namespace {

std::function<void(const std::string&)>& BeforeReplaceHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty())
        return std::wstring();
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    if (wide.empty())
        return std::string();
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                             nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                          nullptr);
    return utf8;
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

// Renames the open file over `target` through its own handle, so no other program can take the
// temporary file between writing and replacing.
bool RenameOver(HANDLE file, const std::wstring& target) {
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), info->FileName);
    return ::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

} // namespace

void SetBeforeReplaceHookForTesting(std::function<void(const std::string&)> hook) {
    BeforeReplaceHook() = std::move(hook);
}

AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view content) {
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

    // The rename through the handle needs a full path.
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
    ok = ok && RenameOver(file, full);
    if (!ok) {
        // Removed when the handle closes, so a failed save leaves no temporary file.
        FILE_DISPOSITION_INFO dispose{TRUE};
        ::SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    }
    ::CloseHandle(file);
    return ok ? AtomicWriteResult::Written : AtomicWriteResult::Failed;
}

} // namespace platform
