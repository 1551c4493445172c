#include "platform/LiveWindows.h"

#include "platform/KnownFolders_win32.h"

#include <vector>

namespace platform {
namespace {

HKEY RootKey(RegistryHive hive) {
    return hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// The keys are read as a 32-bit program sees them, whichever way this build is compiled.
constexpr REGSAM kQueryAs32Bit = KEY_QUERY_VALUE | KEY_WOW64_32KEY;

// %NAME% references of a REG_EXPAND_SZ value, expanded as the shell would.
std::wstring Expanded(const std::wstring& text) {
    DWORD needed = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0)
        return text;
    std::wstring buffer(needed, L'\0');
    DWORD length = ::ExpandEnvironmentStringsW(text.c_str(), buffer.data(), needed);
    if (length == 0 || length > needed)
        return text;
    buffer.resize(length - 1);   // the count includes the terminator
    return buffer;
}

} // namespace

bool RegistryKeyOpens(RegistryHive hive, const std::string& subkey) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(RootKey(hive), Wide(subkey).c_str(), 0, kQueryAs32Bit, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

std::string RegistryText(RegistryHive hive, const std::string& subkey, const std::string& name) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(RootKey(hive), Wide(subkey).c_str(), 0, kQueryAs32Bit, &key) != ERROR_SUCCESS)
        return {};
    const std::wstring valueName = Wide(name);
    std::wstring text;
    // Asked for its size first, and again if it grew in between: a long value is read whole.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD type = 0, size = 0;
        if (::RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ))
            break;
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
        DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        LONG status = ::RegQueryValueExW(key, valueName.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer.data()), &bytes);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status == ERROR_SUCCESS) {
            text = buffer.data();   // up to the first NUL: the value's text (a list's first string)
            if (type == REG_EXPAND_SZ)
                text = Expanded(text);
        }
        break;
    }
    ::RegCloseKey(key);
    return Narrow(text);
}

// A 64-bit build runs only on 64-bit Windows, where a 32-bit program would be under WOW64;
// a 32-bit build asks the system.
bool IsRunningUnderWow64() {
#if defined(_WIN64)
    return true;
#else
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32");
    auto isWow64Process = kernel ? reinterpret_cast<IsWow64ProcessFunction>(
                                       reinterpret_cast<void*>(::GetProcAddress(kernel, "IsWow64Process")))
                                 : nullptr;
    BOOL wow64 = FALSE;
    if (isWow64Process && !isWow64Process(::GetCurrentProcess(), &wow64))
        return false;
    return wow64 != FALSE;
#endif
}

std::string RoamingAppDataFolder() {
    return KnownFolderPath(FOLDERID_RoamingAppData);
}

std::string ShellDocumentsFolder() {
    return KnownFolderPath(FOLDERID_Documents);
}

} // namespace platform
