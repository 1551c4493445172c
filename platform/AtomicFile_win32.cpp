#include "platform/AtomicFile.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/WideText_win32.h"

namespace platform {

namespace {

std::wstring FolderOf(const std::wstring& path) {
    std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return L".";
    if (separator == 0 || (separator == 2 && path[1] == L':'))
        return path.substr(0, separator + 1);
    return path.substr(0, separator);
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

AtomicWriteResult WriteFileAtomically(const std::string& path, std::string_view content) {
    if (path.empty())
        return AtomicWriteResult::Failed;
    // The full path: the temporary file and ReplaceFileW then name the same folder whatever
    // happens to the working directory, and a bare name works as everywhere else.
    std::wstring target = Wide(path);
    if (DWORD needed = ::GetFullPathNameW(target.c_str(), 0, nullptr, nullptr); needed > 0) {
        std::wstring full(needed, L'\0');
        DWORD length = ::GetFullPathNameW(target.c_str(), needed, full.data(), nullptr);
        if (length > 0 && length < needed) {
            full.resize(length);
            target = full;
        }
    }
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return AtomicWriteResult::Failed;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return AtomicWriteResult::ReadOnly;
    }

    wchar_t temp[MAX_PATH];
    if (::GetTempFileNameW(FolderOf(target).c_str(), L"bri", 0, temp) == 0)
        return AtomicWriteResult::Failed;
    HANDLE file = ::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ::DeleteFileW(temp);
        return AtomicWriteResult::Failed;
    }
    bool ok = WriteAll(file, content) && ::FlushFileBuffers(file);
    ok = ::CloseHandle(file) && ok;
    if (ok) {
        // ReplaceFileW keeps what belongs to the old file (attributes, ACL, creation time, other
        // streams); a plain rename over it would put the temporary file's in their place.
        if (exists)
            ok = ::ReplaceFileW(target.c_str(), temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
        else
            ok = ::MoveFileExW(temp, target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (!ok) {
        ::DeleteFileW(temp);
        return AtomicWriteResult::Failed;
    }
    return AtomicWriteResult::Written;
}

} // namespace platform
