#include "platform/AtomicFile.h"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

namespace platform {

namespace {

std::string FolderOf(const std::string& path) {
    std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos)
        return ".";
    if (separator == 0 || (separator == 2 && path[1] == ':'))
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
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return AtomicWriteResult::Failed;
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return AtomicWriteResult::ReadOnly;
    }

    char temp[MAX_PATH];
    if (::GetTempFileNameA(FolderOf(path).c_str(), "bri", 0, temp) == 0)
        return AtomicWriteResult::Failed;
    HANDLE file = ::CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ::DeleteFileA(temp);
        return AtomicWriteResult::Failed;
    }
    bool ok = WriteAll(file, content) && ::FlushFileBuffers(file);
    ok = ::CloseHandle(file) && ok;
    if (ok)
        ok = ::MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) {
        ::DeleteFileA(temp);
        return AtomicWriteResult::Failed;
    }
    return AtomicWriteResult::Written;
}

} // namespace platform
