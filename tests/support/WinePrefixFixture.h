#pragma once
// Wine prefixes made on disk for tests: registry files written the way Wine writes them, a
// dosdevices/c: link to ../drive_c and the user's profile folders.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/TempDir.h"

namespace testing_support {

namespace fs = std::filesystem;

enum class PrefixArch { Win32, Win64, Unrecorded };

// A string as Wine writes it between quotes: backslash and quote escaped, anything outside
// printable ASCII as \x with the UTF-16 code unit (four digits when a hex digit follows).
inline std::string WineEscape(std::string_view utf8) {
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t cp = lead;
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        if (extra) cp = lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += 1 + extra;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (cp >> 10));
            units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
    }
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u == '\\' || u == '"') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += static_cast<char>(u);
        } else {
            const bool hexFollows = i + 1 < units.size() && units[i + 1] < 0x80 && std::isxdigit(units[i + 1]);
            char buffer[12];
            std::snprintf(buffer, sizeof buffer, hexFollows ? "\\x%04x" : "\\x%x", static_cast<unsigned>(u));
            out += buffer;
        }
    }
    return out;
}

// A key path in a key line: components joined by an escaped backslash, brackets escaped.
inline std::string WineKeyName(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (c == '\\') out += "\\\\";
        else if (c == '[' || c == ']') { out += '\\'; out += c; }
        else out += c;
    }
    return out;
}

// Builds the text of system.reg or user.reg.
class RegistryFileWriter {
public:
    RegistryFileWriter(std::string_view relativeTo, PrefixArch arch) {
        m_Text = "WINE REGISTRY Version 2\n;; All keys relative to " + std::string(relativeTo) + "\n\n";
        if (arch == PrefixArch::Win32) m_Text += "#arch=win32\n";
        if (arch == PrefixArch::Win64) m_Text += "#arch=win64\n";
    }
    RegistryFileWriter& Key(std::string_view path) {
        m_Text += "\n[" + WineKeyName(path) + "] 1700000000\n#time=1da0b5c3e4f5a60\n";
        return *this;
    }
    RegistryFileWriter& String(std::string_view name, std::string_view utf8) {
        return Raw("\"" + WineEscape(name) + "\"=\"" + WineEscape(utf8) + "\"");
    }
    RegistryFileWriter& ExpandString(std::string_view name, std::string_view utf8) {
        return Raw("\"" + WineEscape(name) + "\"=str(2):\"" + WineEscape(utf8) + "\"");
    }
    RegistryFileWriter& Dword(std::string_view name, std::uint32_t value) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(value));
        return Raw("\"" + WineEscape(name) + "\"=dword:" + buffer);
    }
    RegistryFileWriter& Raw(std::string_view line) {
        m_Text += std::string(line) + "\n";
        return *this;
    }
    const std::string& Text() const { return m_Text; }

private:
    std::string m_Text;
};

inline constexpr const char* kUserShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// A prefix folder with Wine's layout. The registry files are written by Save().
class FakePrefix {
public:
    struct Options {
        PrefixArch arch = PrefixArch::Win64;
        std::string user = "player";
        bool shellFolders = true;       // record AppData and Personal in User Shell Folders
        bool profileFolders = true;     // create AppData/Roaming and Documents
    };

    FakePrefix(fs::path root, Options options)
        : m_Root(std::move(root)), m_Options(std::move(options)),
          system("\\\\Machine", m_Options.arch),
          user("\\\\User\\\\S-1-5-21-0-0-0-1000", m_Options.arch) {
        fs::create_directories(m_Root / "dosdevices");
        fs::create_directories(m_Root / "drive_c/windows/system32");
        fs::create_symlink("../drive_c", m_Root / "dosdevices/c:");
        fs::create_directory_symlink("/", m_Root / "dosdevices/z:");
        fs::create_directories(m_Root / "drive_c/users/Public");
        if (m_Options.profileFolders) {
            fs::create_directories(Profile() / "AppData/Roaming");
            fs::create_directories(Profile() / "Documents");
        } else {
            fs::create_directories(Profile());
        }
        if (m_Options.shellFolders) {
            user.Key(kUserShellFoldersKey)
                .ExpandString("AppData", "%USERPROFILE%\\AppData\\Roaming")
                .ExpandString("Local AppData", "%USERPROFILE%\\AppData\\Local")
                .ExpandString("Personal", "%USERPROFILE%\\Documents");
        }
    }
    explicit FakePrefix(fs::path root) : FakePrefix(std::move(root), Options{}) {}

    void Save() const {
        testing_support::WriteFile(m_Root / "system.reg", system.Text());
        testing_support::WriteFile(m_Root / "user.reg", user.Text());
    }

    const fs::path& Root() const { return m_Root; }
    fs::path DriveC() const { return m_Root / "drive_c"; }
    fs::path Profile() const { return DriveC() / "users" / m_Options.user; }
    fs::path AppData() const { return Profile() / "AppData/Roaming"; }
    fs::path Documents() const { return Profile() / "Documents"; }

private:
    // Declared before the writers, which are made from the options.
    fs::path m_Root;
    Options m_Options;

public:
    RegistryFileWriter system;   // HKEY_LOCAL_MACHINE
    RegistryFileWriter user;     // HKEY_CURRENT_USER
};

// Creates an empty file, with its folders.
inline void Touch(const fs::path& file) {
    testing_support::WriteFile(file, "");
}

} // namespace testing_support
