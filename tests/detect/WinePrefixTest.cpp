/*
 * Builds Wine prefixes on disk and checks what WinePrefix makes of them: local paths for Windows
 * paths, profile and shell folders, and registry keys as a 32-bit program sees them. A test adds
 * folders and registry entries to a FakePrefix, saves it, and then opens a WinePrefix on the same
 * root to query. Saving comes before opening, because the entries reach the registry files through
 * it. An empty string is the expected answer where nothing can be found.
 */
#include <gtest/gtest.h>

#include <string>

#include "detect/wine/WinePrefix.h"
#include "tests/support/WinePrefixFixture.h"
#include "tests/support/TempDir.h"

using detect::RegistryRoot;
using detect::WinePrefix;
using testing_support::FakePrefix;
using testing_support::PrefixArch;
using testing_support::Touch;
namespace fs = std::filesystem;

namespace {

class WinePrefixTest : public ::testing::Test {
protected:
    // Must stay above the prefix: members are built in order of declaration, and the prefix takes
    // its path from this folder.
    testing_support::TempDir dir;
    FakePrefix fake{dir / "prefix"};
    // Opens the prefix anew on each call, so it sees what was saved last. The login name differs
    // from the prefix's user, player, so an answer that names player came from the prefix and not
    // from this argument.
    WinePrefix Open() const { return WinePrefix(fake.Root().string(), "someone"); }
    std::string Under(const char* relative) const { return (fake.Root() / relative).string(); }
};

// Each part of a path is matched against the names on disk without regard to case, and from the
// first part that does not exist the rest is kept as written. So "C:\Games\call of duty
// 4\players\profiles" becomes games, then Call of Duty 4, then players/profiles unchanged.
TEST_F(WinePrefixTest, MapsWindowsPathsThroughDosDevicesMatchingCase) {
    fs::create_directories(fake.DriveC() / "games/Call of Duty 4");
    fake.Save();
    const WinePrefix prefix = Open();
    struct Case { const char* windows; std::string local; };
    // Slashes of both kinds separate, doubled or trailing ones add nothing, and ".." at the top of
    // a drive stays there. A bare drive gives its root, so "z:" is "/". Shares, relative paths,
    // "C:x" without a separator and names that are not one letter give an empty string.
    const Case cases[] = {
        {"C:\\users\\player\\AppData\\Roaming", Under("drive_c/users/player/AppData/Roaming")},
        {"c:\\USERS\\Player\\appdata\\ROAMING", Under("drive_c/users/player/AppData/Roaming")},
        {"C:/users/player/Documents/", Under("drive_c/users/player/Documents")},
        {"C:\\Games\\call of duty 4\\players\\profiles", Under("drive_c/games/Call of Duty 4/players/profiles")},
        // No separator: the folder "Call of Duty 4players" does not exist; the rest stays as written.
        {"C:\\Games\\Call of Duty 4players\\profiles", Under("drive_c/games/Call of Duty 4players/profiles")},
        {"C:\\users\\.\\player\\..\\player\\\\Documents", Under("drive_c/users/player/Documents")},
        {"C:\\..\\..\\users", Under("drive_c/users")},
        {"C:", Under("drive_c")},
        {"C:\\", Under("drive_c")},
        {"Z:\\tmp", "/tmp"},
        {"z:", "/"},
        {"D:\\Games", ""},           // no such drive
        {"\\\\server\\share\\x", ""},
        {"users\\player", ""},
        {"1:\\x", ""},
        {"CC:\\x", ""},
        {"C:x", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(prefix.MapToLocal(c.windows), c.local) << c.windows;
}

// Needs a case-sensitive file system, since the three folders differ in case alone. For "sAvEs" no
// name fits exactly, and capitals sort before small letters, so the order is SAVES, Saves, saves
// and the first is taken.
TEST_F(WinePrefixTest, ExactNameWinsOverOtherCase) {
    fs::create_directories(fake.DriveC() / "Saves");
    fs::create_directories(fake.DriveC() / "saves");
    fs::create_directories(fake.DriveC() / "SAVES");
    fake.Save();
    EXPECT_EQ(Open().MapToLocal("C:\\saves"), Under("drive_c/saves"));
    // Without an exact match the choice is the first name in byte order, whatever the listing says.
    EXPECT_EQ(Open().MapToLocal("C:\\sAvEs"), Under("drive_c/SAVES"));
}

// The drive_c folder stands in for C: when the prefix has lost its link.
TEST_F(WinePrefixTest, DriveCWithoutDosDevicesLink) {
    fs::remove(fake.Root() / "dosdevices/c:");
    fake.Save();
    EXPECT_EQ(Open().MapToLocal("C:\\users"), Under("drive_c/users"));
}

// A drive may lie outside the prefix, and the result then starts with the link's target instead of
// the dosdevices path. Case matching goes on behind the link, so "games" finds Games.
TEST_F(WinePrefixTest, AbsoluteDriveLinks) {
    fs::create_directories(dir / "elsewhere/Games");
    fs::create_directory_symlink(dir / "elsewhere", fake.Root() / "dosdevices/d:");
    // A link to nowhere gives no drive, unlike a missing folder further down a path, which is kept
    // as written.
    fs::create_symlink("/nonexistent-brindlecast-drive", fake.Root() / "dosdevices/e:");
    // Wine uses two colons for the raw device behind a drive letter, so this entry must not be
    // taken for the folder of F:.
    fs::create_symlink("/dev/null", fake.Root() / "dosdevices/f::");
    fake.Save();
    EXPECT_EQ(Open().MapToLocal("d:\\games\\x"), (dir / "elsewhere/Games/x").string());
    EXPECT_EQ(Open().MapToLocal("E:\\x"), "");
    EXPECT_EQ(Open().MapToLocal("F:\\x"), "");
}

// Folder and file name are both matched without case: the disk holds TeamSpeak2/teamspeak.conf,
// and the question is for teamspeak2 and TeamSpeak.Conf. An unmapped drive such as Q: answers
// false and is no error.
TEST_F(WinePrefixTest, FileExistsInFolderOpensTheFile) {
    Touch(fake.AppData() / "TeamSpeak2/teamspeak.conf");
    fs::create_directories(fake.AppData() / "Ventrilo/Ventrilo2.ini");
    fake.Save();
    const WinePrefix prefix = Open();
    const std::string appData = "C:\\users\\player\\AppData\\Roaming";
    EXPECT_TRUE(prefix.FileExistsInFolder(appData + "\\teamspeak2", "TeamSpeak.Conf"));
    EXPECT_FALSE(prefix.FileExistsInFolder(appData + "\\teamspeak2", "Other.Conf"));
    // A folder of that name is not a file that opens for reading.
    EXPECT_FALSE(prefix.FileExistsInFolder(appData + "\\Ventrilo", "Ventrilo2.ini"));
    EXPECT_FALSE(prefix.FileExistsInFolder("Q:\\nowhere", "TeamSpeak.Conf"));
}

// The answers are Windows paths; MapToLocal is what turns such a path into a local one.
TEST_F(WinePrefixTest, ShellFoldersFromUserShellFolders) {
    fake.Save();
    const WinePrefix prefix = Open();
    EXPECT_EQ(prefix.AppDataFolder(), "C:\\users\\player\\AppData\\Roaming");
    EXPECT_EQ(prefix.DocumentsFolder(), "C:\\users\\player\\Documents");
}

// Variable names are matched without case and an unknown one stays in the text, while a backslash
// at the end is dropped. "%SystemDrive%\Roam\%UNKNOWN%\" thus becomes "C:\Roam\%UNKNOWN%".
TEST_F(WinePrefixTest, ShellFolderVariablesAndTrailingBackslash) {
    fake.user.Key("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders")
        .ExpandString("AppData", "%SystemDrive%\\Roam\\%UNKNOWN%\\")
        .ExpandString("Personal", "%userprofile%\\My Files\\");
    fake.Save();
    const WinePrefix prefix = Open();
    EXPECT_EQ(prefix.AppDataFolder(), "C:\\Roam\\%UNKNOWN%");
    EXPECT_EQ(prefix.DocumentsFolder(), "C:\\users\\player\\My Files");
}

// The recorded path wins over the user folder present on disk, and the test makes no folder for
// it, so the record is taken at its word. The application data folder follows the recorded profile
// too.
TEST_F(WinePrefixTest, ProfileFromProfileListWhenRecorded) {
    fake.system.Key("Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-0-0-0-1000")
        .ExpandString("ProfileImagePath", "%SystemDrive%\\users\\recorded");
    fake.Save();
    EXPECT_EQ(Open().ProfileFolder(), "C:\\users\\recorded");
    EXPECT_EQ(Open().AppDataFolder(), "C:\\users\\recorded\\AppData\\Roaming");
}

// Each shell folder falls back by itself: here AppData comes from the Shell Folders key, while the
// documents folder, recorded nowhere, is derived from the profile. The old name "Application Data"
// shows that the first answer was read and not made up from defaults.
TEST_F(WinePrefixTest, ShellFolderFallsBackToShellFoldersThenDefaults) {
    testing_support::TempDir other;
    FakePrefix bare(other / "prefix", {.arch = PrefixArch::Win64, .user = "steamuser", .shellFolders = false});
    bare.user.Key("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")
        .String("AppData", "C:\\users\\steamuser\\Application Data");
    bare.Save();
    const WinePrefix prefix(bare.Root().string(), "someone");
    EXPECT_EQ(prefix.AppDataFolder(), "C:\\users\\steamuser\\Application Data");
    // Nothing recorded: the one user folder besides Public, with today's folder names.
    EXPECT_EQ(prefix.DocumentsFolder(), "C:\\users\\steamuser\\Documents");
}

// With neither a registry entry nor the newer folders present, the names found on disk decide, so
// "Application Data" and "My Documents" replace "AppData\Roaming" and "Documents".
TEST_F(WinePrefixTest, OlderFolderNamesWhenOnlyTheyExist) {
    testing_support::TempDir other;
    FakePrefix old(other / "prefix", {.arch = PrefixArch::Win32, .user = "gamer", .shellFolders = false,
                                      .profileFolders = false});
    fs::create_directories(old.Profile() / "Application Data");
    fs::create_directories(old.Profile() / "My Documents");
    old.Save();
    const WinePrefix prefix(old.Root().string(), "someone");
    EXPECT_EQ(prefix.AppDataFolder(), "C:\\users\\gamer\\Application Data");
    EXPECT_EQ(prefix.DocumentsFolder(), "C:\\users\\gamer\\My Documents");
}

// Without a recorded profile, a folder named like the login comes first, and otherwise the first
// name in order: "nobody" gets alice out of alice, someone and zed.
TEST_F(WinePrefixTest, ProfileNameWithSeveralOrNoUsers) {
    testing_support::TempDir other;
    FakePrefix several(other / "prefix", {.user = "zed", .shellFolders = false});
    fs::create_directories(several.DriveC() / "users/alice");
    fs::create_directories(several.DriveC() / "users/someone");
    several.Save();
    EXPECT_EQ(WinePrefix(several.Root().string(), "someone").ProfileFolder(), "C:\\users\\someone");
    EXPECT_EQ(WinePrefix(several.Root().string(), "nobody").ProfileFolder(), "C:\\users\\alice");

    // With no user folders left the login name itself makes the path. If that is empty too, the
    // profile is empty, and so is AppData, rather than a path with no user in it.
    fs::remove_all(several.DriveC() / "users");
    EXPECT_EQ(WinePrefix(several.Root().string(), "login").ProfileFolder(), "C:\\users\\login");
    EXPECT_EQ(WinePrefix(several.Root().string(), "").ProfileFolder(), "");
    EXPECT_EQ(WinePrefix(several.Root().string(), "").AppDataFolder(), "");
}

// Keys under Software in the machine's registry are looked up below Wow6432Node. A path that
// already names Wow6432Node is not redirected again, so both spellings reach the same key.
TEST_F(WinePrefixTest, LocalMachineIsSeenAsA32BitProgramSeesIt) {
    fake.system.Key("Software\\Wow6432Node\\Iron Lore\\Titan Quest").Raw("\"Path\"=\"32\"");
    fake.system.Key("Software\\Activision\\Call of Duty 4").String("InstallPath", "C:\\native64");
    fake.user.Key("Software\\Blizzard Entertainment\\Diablo II").String("Save Path", "C:\\save");
    fake.Save();
    const WinePrefix prefix = Open();
    EXPECT_TRUE(prefix.IsRunningUnderWow64());
    EXPECT_TRUE(prefix.OpenKey(RegistryRoot::LocalMachine, "SOFTWARE\\Iron Lore\\Titan Quest"));
    EXPECT_TRUE(prefix.OpenKey(RegistryRoot::LocalMachine, "SOFTWARE\\Wow6432Node\\Iron Lore\\Titan Quest"));
    EXPECT_EQ(prefix.QueryValue(RegistryRoot::LocalMachine, "SOFTWARE\\Iron Lore\\Titan Quest", "path"), "32");
    // The 64-bit key is not what a 32-bit program opens.
    EXPECT_FALSE(prefix.OpenKey(RegistryRoot::LocalMachine, "SOFTWARE\\Activision\\Call of Duty 4"));
    // A query on a key that does not open gives an empty string, so OpenKey is the call that tells
    // a missing key from an empty value.
    EXPECT_EQ(prefix.QueryValue(RegistryRoot::LocalMachine, "SOFTWARE\\Activision\\Call of Duty 4", "InstallPath"), "");
    // The user's keys are not redirected.
    EXPECT_TRUE(prefix.OpenKey(RegistryRoot::CurrentUser, "Software\\Blizzard Entertainment\\Diablo II"));
    EXPECT_EQ(prefix.QueryValue(RegistryRoot::CurrentUser, "Software\\Blizzard Entertainment\\Diablo II", "Save Path"),
              "C:\\save");
}

// The view is plain text work: the path becomes lower case, and wow6432node is put in after a
// first part that is exactly "software". SoftwareX merely begins that way and stays, as does a
// path that already holds the node.
TEST(WinePrefixView, Wow64View) {
    EXPECT_EQ(WinePrefix::Wow64View("SOFTWARE\\Iron Lore\\Titan Quest"), "software\\wow6432node\\iron lore\\titan quest");
    EXPECT_EQ(WinePrefix::Wow64View("SOFTWARE\\Wow6432Node\\Iron Lore"), "software\\wow6432node\\iron lore");
    EXPECT_EQ(WinePrefix::Wow64View("Software"), "software\\wow6432node");
    EXPECT_EQ(WinePrefix::Wow64View("System\\CurrentControlSet"), "system\\currentcontrolset");
    EXPECT_EQ(WinePrefix::Wow64View("SoftwareX\\Y"), "softwarex\\y");
}

// A recorded architecture settles the question, whatever folders exist. Where none is recorded,
// the presence of the SysWOW64 folder decides.
TEST(WinePrefixArch, Wow64ExactlyFor64BitPrefixes) {
    // The second field says whether the test creates the folder, the third is the expected answer.
    struct Case { PrefixArch arch; bool syswow64; bool wow64; };
    const Case cases[] = {
        {PrefixArch::Win64, false, true},
        {PrefixArch::Win32, true, false},     // the recorded architecture decides
        {PrefixArch::Unrecorded, true, true},
        {PrefixArch::Unrecorded, false, false},
    };
    for (const Case& c : cases) {
        testing_support::TempDir dir;
        FakePrefix fake(dir / "prefix", {.arch = c.arch});
        if (c.syswow64) fs::create_directories(fake.DriveC() / "windows/SysWOW64");
        fake.Save();
        EXPECT_EQ(WinePrefix(fake.Root().string(), "x").IsRunningUnderWow64(), c.wow64)
            << static_cast<int>(c.arch) << " " << c.syswow64;
    }
}

TEST(WinePrefixFiles, MissingOrDamagedRegistryFiles) {
    testing_support::TempDir dir;
    FakePrefix fake(dir / "prefix");
    fake.system.Key("Software\\Iron Lore\\Titan Quest");
    fake.Save();
    // Written after Save, which would otherwise put a good file back. Without the expected header
    // the whole file counts as unreadable, so even the top key Software does not open, yet opening
    // the prefix itself still works.
    testing_support::WriteFile(fake.Root() / "user.reg", "not a registry\n");
    const WinePrefix prefix(fake.Root().string(), "player");
    EXPECT_FALSE(prefix.OpenKey(RegistryRoot::CurrentUser, "Software"));
    EXPECT_EQ(prefix.QueryValue(RegistryRoot::CurrentUser, "Software", "x"), "");
    // Without user.reg the shell folders still have their default places.
    EXPECT_EQ(prefix.AppDataFolder(), "C:\\users\\player\\AppData\\Roaming");

    // Opens a second WinePrefix after the removal, so the answer cannot rest on what the first one
    // has already read.
    fs::remove(fake.Root() / "system.reg");
    const WinePrefix bare(fake.Root().string(), "player");
    EXPECT_FALSE(bare.OpenKey(RegistryRoot::LocalMachine, "Software\\Iron Lore\\Titan Quest"));
}

} // namespace
