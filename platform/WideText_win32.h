#pragma once
// For the _win32 files only: the program's strings are UTF-8, the Windows API's are UTF-16.
// Every call converts here, so no path or value goes through the system's 8-bit code page.
#include <string>
#include <string_view>

#include "platform/Utf8.h"

namespace platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t is UTF-16 on Windows");

inline std::wstring Wide(std::string_view utf8) {
    const std::u16string units = WidenUtf8(utf8);
    return std::wstring(units.begin(), units.end());
}

inline std::string Narrow(std::wstring_view utf16) {
    return NarrowUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

} // namespace platform
