/*
 * Presents the running Windows as the single environment found, through the same interface as
 * other environments. Registry reads open the key, query and close it within one call, so no
 * handle outlives a method and the object holds no state. Failures come back as false or empty
 * text, so callers cannot tell a missing value from an empty one.
 */
#include "platform/WindowsEnvironment.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <vector>

namespace platform {
namespace {

// Every root other than LocalMachine is taken as the current user's.
HKEY RootKey(RegistryRoot root) {
    return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// The keys are read as a 32-bit program sees them, whichever way this build is compiled.
constexpr REGSAM kQueryAs32Bit = KEY_QUERY_VALUE | KEY_WOW64_32KEY;

std::string KnownFolder(int folderId) {
    char buffer[MAX_PATH] = {};
    // Only S_OK counts: S_FALSE is a success code too, but stands for a folder that does not
    // exist.
    if (SHGetFolderPathA(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK)
        return {};
    return buffer;
}

// The live registry and shell folders of this Windows.
class LiveWindows : public WindowsEnvironment {
public:
    // Tests only that the key can be opened for reading values; the handle is closed at once.
    bool OpenKey(RegistryRoot root, const std::string& subkey) const override {
        HKEY key = nullptr;
        if (RegOpenKeyExA(RootKey(root), subkey.c_str(), 0, kQueryAs32Bit, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // Gives the text of a string value, or empty text when the key or value is missing or has
    // another type. References such as %NAME% in a REG_EXPAND_SZ are returned unexpanded.
    std::string QueryValue(RegistryRoot root, const std::string& subkey, const std::string& name) const override {
        HKEY key = nullptr;
        if (RegOpenKeyExA(RootKey(root), subkey.c_str(), 0, kQueryAs32Bit, &key) != ERROR_SUCCESS)
            return {};
        DWORD type = 0, size = 0;
        std::string text;
        // Asked for its size first: a long value is read whole, not cut.
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
            // Stored strings need not end in a NUL. The extra byte is not offered to the call
            // below, so the text is terminated in any case. A value that grew since the size query
            // makes the second call fail and yields empty text.
            std::vector<char> buffer(size + 1, '\0');
            if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
                ERROR_SUCCESS)
                text = buffer.data();     // up to the first NUL, as the value's text
        }
        RegCloseKey(key);
        return text;
    }

    // The function is looked up at run time; where kernel32 lacks it, `wow64` stays FALSE and the
    // answer is no.
    bool IsRunningUnderWow64() const override {
        using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
        HMODULE kernel = GetModuleHandleA("kernel32");
        auto isWow64Process = kernel ? reinterpret_cast<IsWow64ProcessFunction>(
                                           reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")))
                                     : nullptr;
        BOOL wow64 = FALSE;
        if (isWow64Process && !isWow64Process(GetCurrentProcess(), &wow64))
            return false;
        return wow64 != FALSE;
    }

    std::string AppDataFolder() const override { return KnownFolder(CSIDL_APPDATA); }
    std::string DocumentsFolder() const override { return KnownFolder(CSIDL_PERSONAL); }

    // The file counts as existing only if it can be opened for reading, so one without read
    // permission is reported as missing.
    bool FileExistsInFolder(const std::string& folder, const std::string& file) const override {
        std::FILE* stream = std::fopen((folder + '\\' + file).c_str(), "r");
        if (!stream)
            return false;
        std::fclose(stream);
        return true;
    }

    // Paths are already local here, so there is nothing to translate.
    std::string MapToLocal(const std::string& windowsPath) const override { return windowsPath; }
    std::string Location() const override { return "Windows"; }
};

} // namespace

std::vector<std::unique_ptr<WindowsEnvironment>> FindWindowsEnvironments() {
    std::vector<std::unique_ptr<WindowsEnvironment>> environments;
    environments.push_back(std::make_unique<LiveWindows>());
    return environments;
}

} // namespace platform
