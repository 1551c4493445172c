// The live registry of a Windows build (under Wine: the test prefix's own registry). Values are
// written with reg.exe from a .reg file, so the test needs no Windows header of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/CommandInterpreter.h"
#include "platform/Utf8.h"
#include "detect/PresetDetection.h"
#include "detect/PresetTable.h"
#include "detect/WindowsEnvironment.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using detect::RegistryRoot;

constexpr const char* kKey = "Software\\BrindlecastTest";

// A registry file as regedit writes them: UTF-16LE with a byte order mark.
std::string RegFile(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : platform::WidenUtf8(utf8)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// hex(2) data of a REG_EXPAND_SZ: the text in UTF-16LE with its terminator.
std::string ExpandSzHex(const std::string& text) {
    std::string hex;
    char byte[4];
    for (char16_t unit : platform::WidenUtf8(text) + u'\0') {
        for (int b : {unit & 0xFF, unit >> 8}) {
            std::snprintf(byte, sizeof byte, "%02x,", b);
            hex += byte;
        }
    }
    hex.pop_back();
    return hex;
}

class LiveRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string reg =
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\BrindlecastTest]\r\n"
            "\"Save Path\"=\"C:\\\\Spiele\\\\M\xC3\xBC" "ller \xE2\x82\xAC\\\\save\\\\\"\r\n"     // "Müller €"
            "\"Expanded\"=hex(2):" + ExpandSzHex("%SystemRoot%\\Games") + "\r\n"
            "\"Number\"=dword:00000007\r\n";
        testing_support::WriteFile(dir / "values.reg", RegFile(reg));
        ASSERT_EQ(platform::RunCommandInterpreter("reg import \"" + (dir / "values.reg").string() + "\""), 0);
    }
    void TearDown() override {
        platform::RunCommandInterpreter("reg delete \"HKCU\\Software\\BrindlecastTest\" /f");
    }

    testing_support::TempDir dir;
    std::unique_ptr<detect::WindowsEnvironment> windows = std::move(detect::FindWindowsEnvironments().front());
};

TEST_F(LiveRegistry, ValuesComeBackAsUtf8) {
    EXPECT_TRUE(windows->OpenKey(RegistryRoot::CurrentUser, kKey));
    EXPECT_EQ(windows->QueryValue(RegistryRoot::CurrentUser, kKey, "Save Path"),
              "C:\\Spiele\\M\xC3\xBCller \xE2\x82\xAC\\save\\");
}

TEST_F(LiveRegistry, ExpandableValuesAreExpanded) {
    const std::string value = windows->QueryValue(RegistryRoot::CurrentUser, kKey, "Expanded");
    EXPECT_EQ(value.find('%'), std::string::npos) << value;
    ASSERT_TRUE(value.ends_with("\\Games")) << value;
    EXPECT_TRUE(fs::is_directory(fs::path(value).parent_path())) << value;
}

TEST_F(LiveRegistry, MissingAndNonTextValuesAreEmpty) {
    EXPECT_EQ(windows->QueryValue(RegistryRoot::CurrentUser, kKey, "Number"), "");
    EXPECT_EQ(windows->QueryValue(RegistryRoot::CurrentUser, kKey, "Nothing"), "");
    EXPECT_FALSE(windows->OpenKey(RegistryRoot::CurrentUser, "Software\\BrindlecastTest\\Nothing"));
    EXPECT_EQ(windows->QueryValue(RegistryRoot::CurrentUser, "Software\\BrindlecastTest\\Nothing", "x"), "");
}

TEST(LiveWindows, SixtyFourBitBuildsRunOnSixtyFourBitWindows) {
    auto windows = std::move(detect::FindWindowsEnvironments().front());
    // A 32-bit program here would run under WOW64 exactly when this build is a 64-bit one
    // (a 32-bit build asks the system; under Wine's 64-bit loader it cannot run at all).
    if (sizeof(void*) == 8) {
        EXPECT_TRUE(windows->IsRunningUnderWow64());
    }
    for (const std::string& folder : {windows->AppDataFolder(), windows->DocumentsFolder()}) {
        ASSERT_GE(folder.size(), 4u) << folder;
        EXPECT_EQ(folder[1], ':') << folder;
        EXPECT_NE(folder.back(), '\\') << folder;
    }
}

TEST(LiveWindows, FilesInFoldersWithNonAsciiNames) {
    testing_support::TempDir dir;
    const std::string folder = dir.str() + "\\Team\xC3\xBC";
    testing_support::WriteFile(fs::path(std::u8string(folder.begin(), folder.end())) / "TeamSpeak.Conf", "x");
    auto windows = std::move(detect::FindWindowsEnvironments().front());
    EXPECT_TRUE(windows->FileExistsInFolder(folder, "TeamSpeak.Conf"));
    EXPECT_FALSE(windows->FileExistsInFolder(folder, "Ventrilo2.ini"));
}

// Machine keys are read as the 32-bit program reads them, whichever build this is: a key written
// for 32-bit programs (reg add /reg:32, under Software\Wow6432Node of a 64-bit registry) makes a
// game detected; the same key written only where 64-bit programs look does not.
struct MachineKeyRow {
    int radioId;
    const char* key;         // below HKLM
    const char* valueName;   // nullptr: the key alone counts
    const char* view;        // reg.exe's switch: "/reg:32" or "/reg:64"
    bool detected;
};

const MachineKeyRow kMachineKeyRows[] = {
    {1019, "SOFTWARE\\Activision\\Call of Duty 4", "InstallPath", "/reg:32", true},
    {1019, "SOFTWARE\\Activision\\Call of Duty 4", "InstallPath", "/reg:64", false},
    {1035, "SOFTWARE\\Iron Lore\\Titan Quest", nullptr, "/reg:32", true},
    {1035, "SOFTWARE\\Iron Lore\\Titan Quest", nullptr, "/reg:64", false},
};

TEST(LiveWindows, MachineKeysAreReadAsThe32BitProgramReadsThem) {
    testing_support::TempDir dir;
    auto windows = std::move(detect::FindWindowsEnvironments().front());
    for (const MachineKeyRow& row : kMachineKeyRows) {
        SCOPED_TRACE(std::string(row.key) + " " + row.view);
        const detect::PresetRow* preset = detect::FindPresetRow(row.radioId);
        ASSERT_NE(preset, nullptr);
        const std::string key = std::string("HKLM\\") + row.key;
        std::string add = "reg add \"" + key + "\" /f " + row.view;
        if (row.valueName)
            add += std::string(" /v ") + row.valueName + " /t REG_SZ /d \"" + dir.str() + "\\\\\"";
        ASSERT_EQ(platform::RunCommandInterpreter(add), 0) << add;

        const std::optional<detect::Detection> found = detect::DetectInEnvironment(*preset, *windows);
        for (const char* view : {"/reg:32", "/reg:64"})
            platform::RunCommandInterpreter("reg delete \"" + key + "\" /f " + view);
        ASSERT_EQ(found.has_value(), row.detected);
        if (found && row.valueName) {
            EXPECT_EQ(found->sourcePath, dir.str() + "\\" + std::string(preset->suffix));
        } else if (found) {
            EXPECT_EQ(found->sourcePath, windows->DocumentsFolder() + std::string(preset->suffix));
        }
    }
}

} // namespace
