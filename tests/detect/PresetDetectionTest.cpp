/*
 * Checks how a radio id becomes the path of a program's settings, at two levels. Outside Windows,
 * the fixture tests build prefixes in temporary folders, point environment variables at them and
 * run the whole route: find the environments, evaluate the choice, map the Windows path to a local
 * one. The DetectionRule tests run on every platform against an in-memory environment that maps
 * nothing, so they see the path exactly as the rule joins it. The last test covers writing a
 * detection into a record. In the prefix tests, keys and files are put in place and saved before
 * the choice is evaluated.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "detect/WindowsEnvironment.h"
#include "detect/PresetDetection.h"
#include "detect/PresetTable.h"
#include "store/ProgramElement.h"
#include "tests/support/TempDir.h"

using detect::ChoiceOutcome;
using detect::ChoiceResult;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Wine prefixes are searched only where Wine runs; Windows reads its live registry.
#ifndef _WIN32
} // namespace
#include "tests/support/WinePrefixFixture.h"
namespace {
using testing_support::FakePrefix;
using testing_support::PrefixArch;
using testing_support::Touch;
using testing_support::ScopedEnv;

// Every input the search reads points into a temporary folder; nothing else is visible.
class DetectionTest : public ::testing::Test {
protected:
    // Declaration order matters from here on: home is built from dir, and homeEnv takes its
    // pointer from home, so each must come after the one it uses. Destruction runs in reverse, so
    // the environment guards go before the folder does.
    TempDir dir;
    fs::path home = dir / "home";
    ScopedEnv homeEnv{"HOME", home.c_str()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", nullptr};
    ScopedEnv dataEnv{"XDG_DATA_HOME", nullptr};
    ScopedEnv prefixEnv{"WINEPREFIX", nullptr};
    // Matches the users/player folder that the expected paths in kInstalled name.
    ScopedEnv userEnv{"USER", "player"};

    DetectionTest() { fs::create_directories(home); }

    // Searches for environments afresh on each call, so a test can set WINEPREFIX between two
    // calls and the second one sees the change. The list is kept in a local so that it outlives
    // the evaluation that reads it.
    static ChoiceResult Choose(int radioId) {
        const auto environments = detect::FindWindowsEnvironments();
        return detect::EvaluateChoice(radioId, environments);
    }
};

// One program together with the smallest setup that makes it detectable. The install function
// changes a fresh prefix, and the two strings state what detection must then report. An empty
// singleFile also means that coversFolder is expected to be true.
struct RowCase {
    int radioId;
    std::function<void(FakePrefix&)> install;
    const char* sourceUnderPrefix;     // the expected source, relative to the prefix folder
    const char* singleFile;            // "" for folder rows
};

// Between them the rows cover the three kinds of rule: a file in the application data folder
// (1017, 1018), a path held in a registry value (1019, 1020, 1021, 1033, 1056), and a key whose
// mere existence counts (1035, 1037). Row 1037 creates only a Settings subkey, so a parent key
// must count as present when just its child was written.
const RowCase kInstalled[] = {
    {1017, [](FakePrefix& p) { Touch(p.AppData() / "teamspeak2/TeamSpeak.Conf"); },
     "drive_c/users/player/AppData/Roaming/teamspeak2", "TeamSpeak.Conf"},
    {1018, [](FakePrefix& p) { Touch(p.AppData() / "Ventrilo/Ventrilo2.ini"); },
     "drive_c/users/player/AppData/Roaming/Ventrilo", "Ventrilo2.ini"},
    {1019,
     [](FakePrefix& p) {
         fs::create_directories(p.DriveC() / "Games/CoD4/players/profiles");
         // The value ends in a backslash and the rule appends players\profiles, which gives
         // C:\Games\CoD4\players\profiles and, once mapped, drive_c/Games/CoD4/players/profiles.
         p.system.Key("Software\\Wow6432Node\\Activision\\Call of Duty 4").String("InstallPath", "C:\\Games\\CoD4\\");
     },
     "drive_c/Games/CoD4/players/profiles", ""},
    {1021,
     [](FakePrefix& p) {
         // No folder is created for this row, yet detection is expected: the registry value
         // decides, and the target need not exist on disk.
         p.user.Key("Software\\2015\\MOHAA").String("basepath", "C:\\Program Files\\EA GAMES\\MOHAA");
     },
     "drive_c/Program Files/EA GAMES/MOHAA/main/configs", ""},
    {1033,
     [](FakePrefix& p) {
         p.user.Key("Software\\EA GAMES\\MOHAA Spearhead").String("basepath", "C:\\Games\\Spearhead");
     },
     "drive_c/Games/Spearhead/main/configs", ""},
    {1035,
     [](FakePrefix& p) {
         // The value is there only to make the key realistic. The expected source lies under
         // Documents and has nothing to do with C:\TQ.
         p.system.Key("Software\\Wow6432Node\\Iron Lore\\Titan Quest").String("Install Location", "C:\\TQ");
     },
     "drive_c/users/player/Documents/my games/titan quest/SaveData", ""},
    {1037,
     [](FakePrefix& p) { p.system.Key("Software\\Wow6432Node\\Iron Lore\\Titan Quest Immortal Throne\\Settings"); },
     "drive_c/users/player/Documents/my games/titan quest - immortal throne/SaveData", ""},
    {1020,
     [](FakePrefix& p) {
         // Machine keys sit under Wow6432Node because the default prefix behaves as a 64-bit one,
         // where these programs are looked up in the 32-bit view. The user keys in this table have
         // no such node.
         p.system.Key("Software\\Wow6432Node\\Activision\\Call of Duty WAW")
             .String("InstallPath", "C:\\Program Files (x86)\\Activision\\CoD WaW\\");
     },
     "drive_c/Program Files (x86)/Activision/CoD WaW/players/profiles", ""},
    {1056,
     [](FakePrefix& p) {
         // The trailing backslash has to come off, since the expected source ends in "Diablo II"
         // with no separator after it.
         p.user.Key("Software\\Blizzard Entertainment\\Diablo II")
             .String("Save Path", "C:\\users\\player\\Saved Games\\Diablo II\\");
     },
     "drive_c/users/player/Saved Games/Diablo II", ""},
};

// Each row gets its own prefix in its own temporary folder, so nothing left by one program can
// satisfy the next.
TEST_F(DetectionTest, EachProgramIsFoundInARealFormatPrefix) {
    for (const RowCase& row : kInstalled) {
        TempDir place;
        FakePrefix prefix(place / "prefix");
        row.install(prefix);
        prefix.Save();
        // Declared last in the loop body, so it is destroyed first, before the prefix and the
        // folder that the variable names.
        ScopedEnv wine("WINEPREFIX", prefix.Root().c_str());

        const ChoiceResult result = Choose(row.radioId);
        // A failed ASSERT leaves the whole test, so later rows are not tried. That is wanted here,
        // as the checks below mean nothing without a detection.
        ASSERT_EQ(result.outcome, ChoiceOutcome::Detected) << row.radioId << ": " << result.message;
        EXPECT_EQ(result.detection.sourcePath, (prefix.Root() / row.sourceUnderPrefix).string()) << row.radioId;
        EXPECT_EQ(result.detection.coversFolder, std::string(row.singleFile).empty()) << row.radioId;
        EXPECT_EQ(result.detection.singleFileName, row.singleFile) << row.radioId;

        // Installing one program finds that one only.
        for (const detect::PresetRow& other : detect::PresetRows()) {
            // The eight remaining rows must all stay silent. The pairs 1021/1033 and 1035/1037 are
            // the ones to watch, because their key names are so alike that a loose match on the
            // name would find both.
            if (other.radioId == row.radioId) continue;
            EXPECT_EQ(Choose(other.radioId).outcome, ChoiceOutcome::NotInstalled)
                << other.radioId << " with " << row.radioId << " installed";
        }
    }
}

// The fixture's home folder is empty and WINEPREFIX is not set, so the search has no prefix to
// open. The exact message texts are pinned because they are what the result carries back to the
// caller.
TEST_F(DetectionTest, NoPrefixAtAllMeansNothingIsInstalled) {
    const std::map<int, std::string> messages = {
        {1017, "Program TeamSpeak is not installed."},
        {1018, "Program Ventrilo is not installed."},
        {1019, "Program Call of Duty 4 is not installed."},
        {1020, "Program Call of Duty World At War is not installed."},
        {1021, "Program Medal of Honor Allied Assault is not installed."},
        {1033, "Program Medal of Honor - Spearhead is not installed."},
        {1035, "Program Titan Quest is not installed."},
        {1037, "Program Titan Quest - Immortal Throne is not installed."},
        {1056, "Program Diablo II / LOD is not installed."},
    };
    // The loop below visits only the ids listed in the map. Without this check, a row added to the
    // preset table would go untested here and nobody would notice.
    EXPECT_EQ(messages.size(), detect::PresetRows().size());
    for (const auto& [id, message] : messages) {
        const ChoiceResult result = Choose(id);
        EXPECT_EQ(result.outcome, ChoiceOutcome::NotInstalled) << id;
        EXPECT_EQ(result.message, message) << id;
    }
    // An empty prefix changes nothing.
    FakePrefix empty(dir / "empty");
    empty.Save();
    ScopedEnv wine("WINEPREFIX", empty.Root().c_str());
    for (const auto& [id, message] : messages) EXPECT_EQ(Choose(id).message, message) << id;
}

TEST_F(DetectionTest, NothingChosen) {
    // 1016 and 1057 lie just outside the lowest and highest ids in use, 1017 and 1056, and 1034
    // falls in a gap between two valid ones. A range test in place of a table lookup would
    // therefore fail here.
    for (int id : {0, 1034, 1041, 1016, 1057, -1}) {
        const ChoiceResult result = Choose(id);
        EXPECT_EQ(result.outcome, ChoiceOutcome::NothingChosen) << id;
        EXPECT_EQ(result.message, "Please choose an item or close the window.") << id;
    }
}

TEST_F(DetectionTest, NotInstalledWhenTheTestFails) {
    struct Case { const char* what; int radioId; std::function<void(FakePrefix&)> install; };
    // Every case is a near miss: a single condition of the rule is broken while the rest looks
    // plausible. They cover a wrong file or folder, a missing, empty or non-text value, the wrong
    // registry view, the wrong root, an unmapped drive and a misspelt value name. All of them must
    // end as NotInstalled, not as an error of their own.
    const Case cases[] = {
        {"TeamSpeak folder without its file", 1017,
         [](FakePrefix& p) { Touch(p.AppData() / "teamspeak2/settings.ini"); }},
        {"TeamSpeak file in the wrong folder", 1017,
         [](FakePrefix& p) { Touch(p.AppData() / "TeamSpeak 3 Client/TeamSpeak.Conf"); }},
        {"Ventrilo file is a folder", 1018,
         [](FakePrefix& p) { fs::create_directories(p.AppData() / "Ventrilo/Ventrilo2.ini"); }},
        {"Call of Duty key without value", 1019,
         [](FakePrefix& p) { p.system.Key("Software\\Wow6432Node\\Activision\\Call of Duty 4").String("Version", "1.7"); }},
        {"Call of Duty value empty", 1019,
         [](FakePrefix& p) { p.system.Key("Software\\Wow6432Node\\Activision\\Call of Duty 4").String("InstallPath", ""); }},
        {"Call of Duty value not text", 1019,
         [](FakePrefix& p) { p.system.Key("Software\\Wow6432Node\\Activision\\Call of Duty 4").Dword("InstallPath", 7); }},
        {"Call of Duty only in the 64-bit view", 1019,
         [](FakePrefix& p) { p.system.Key("Software\\Activision\\Call of Duty 4").String("InstallPath", "C:\\CoD4\\"); }},
        {"Call of Duty value on a drive the prefix lacks", 1019,
         [](FakePrefix& p) { p.system.Key("Software\\Wow6432Node\\Activision\\Call of Duty 4").String("InstallPath", "Q:\\CoD4\\"); }},
        {"World at War under the user's keys", 1020,
         [](FakePrefix& p) { p.user.Key("Software\\Activision\\Call of Duty WAW").String("InstallPath", "C:\\WaW\\"); }},
        {"Allied Assault under the machine's keys", 1021,
         [](FakePrefix& p) { p.system.Key("Software\\Wow6432Node\\2015\\MOHAA").String("basepath", "C:\\MOHAA"); }},
        {"Spearhead value misnamed", 1033,
         [](FakePrefix& p) { p.user.Key("Software\\EA GAMES\\MOHAA Spearhead").String("base path", "C:\\MOHSH"); }},
        {"Titan Quest only in the 64-bit view", 1035,
         [](FakePrefix& p) { p.system.Key("Software\\Iron Lore\\Titan Quest").String("x", "y"); }},
        {"Immortal Throne key is not Titan Quest's", 1035,
         [](FakePrefix& p) { p.system.Key("Software\\Wow6432Node\\Iron Lore\\Titan Quest Immortal Throne"); }},
        {"Diablo II with the older value name only", 1056,
         [](FakePrefix& p) { p.user.Key("Software\\Blizzard Entertainment\\Diablo II").String("NewSavePath", "C:\\D2\\"); }},
    };
    for (const Case& c : cases) {
        TempDir place;
        FakePrefix prefix(place / "prefix");
        c.install(prefix);
        prefix.Save();
        ScopedEnv wine("WINEPREFIX", prefix.Root().c_str());
        const ChoiceResult result = Choose(c.radioId);
        // The source path is printed because, if a case is wrongly detected, it shows which place
        // was taken for the program.
        EXPECT_EQ(result.outcome, ChoiceOutcome::NotInstalled) << c.what << ": " << result.detection.sourcePath;
    }
}

TEST_F(DetectionTest, PathsJoinedAsTheTableSays) {
    struct Case { const char* what; int radioId; const char* key; const char* value; const char* source; };
    // The appended part differs by row. For 1019 and 1020 it begins without a separator, so a
    // value lacking its final backslash runs into the next word. For 1021 it begins with one, so a
    // value ending in a backslash yields two in a row, which become a single slash in the local
    // path.
    const Case cases[] = {
        // No separator is put between the install path and "players\profiles".
        {"Call of Duty without trailing backslash", 1019, "Software\\Wow6432Node\\Activision\\Call of Duty 4",
         "C:\\Games\\CoD4", "drive_c/Games/CoD4players/profiles"},
        {"World at War without trailing backslash", 1020, "Software\\Wow6432Node\\Activision\\Call of Duty WAW",
         "C:\\Games\\WaW", "drive_c/Games/WaWplayers/profiles"},
        {"Diablo II without trailing backslash", 1056, "Software\\Blizzard Entertainment\\Diablo II",
         "C:\\Games\\D2 Saves", "drive_c/Games/D2 Saves"},
        {"Medal of Honor with trailing backslash", 1021, "Software\\2015\\MOHAA", "C:\\Games\\MOHAA\\",
         "drive_c/Games/MOHAA/main/configs"},
    };
    for (const Case& c : cases) {
        TempDir place;
        FakePrefix prefix(place / "prefix");
        // Only the parent folder is made; the last parts of the expected paths do not exist. The
        // statement that follows picks root and value name by id: 1056 goes to the user's keys
        // with "Save Path", 1021 to the user's keys with "basepath", and the other two to the
        // machine's keys with "InstallPath".
        fs::create_directories(prefix.DriveC() / "Games");
        (c.radioId == 1056 || c.radioId == 1021 ? prefix.user : prefix.system)
            .Key(c.key)
            .String(c.radioId == 1021 ? "basepath" : c.radioId == 1056 ? "Save Path" : "InstallPath", c.value);
        prefix.Save();
        ScopedEnv wine("WINEPREFIX", prefix.Root().c_str());
        const ChoiceResult result = Choose(c.radioId);
        ASSERT_EQ(result.outcome, ChoiceOutcome::Detected) << c.what;
        EXPECT_EQ(result.detection.sourcePath, (prefix.Root() / c.source).string()) << c.what;
    }
}

TEST_F(DetectionTest, TitanQuestKeyFollowsThePrefixArchitecture) {
    struct Case { PrefixArch arch; const char* key; bool detected; };
    // A 64-bit prefix must be read through Wow6432Node and a 32-bit one without it. The two false
    // rows make sure that the other location is not tried as a fallback.
    const Case cases[] = {
        {PrefixArch::Win64, "Software\\Wow6432Node\\Iron Lore\\Titan Quest", true},
        {PrefixArch::Win64, "Software\\Iron Lore\\Titan Quest", false},
        {PrefixArch::Win32, "Software\\Iron Lore\\Titan Quest", true},
        {PrefixArch::Win32, "Software\\Wow6432Node\\Iron Lore\\Titan Quest", false},
    };
    for (const Case& c : cases) {
        for (int radioId : {1035, 1037}) {
            TempDir place;
            FakePrefix prefix(place / "prefix", {.arch = c.arch});
            // The second program's key is the first one's with a suffix, so each case serves both
            // ids, giving eight combinations in all.
            const std::string key = std::string(c.key) + (radioId == 1037 ? " Immortal Throne" : "");
            prefix.system.Key(key).String("Install Location", "C:\\Games\\TQ");
            prefix.Save();
            ScopedEnv wine("WINEPREFIX", prefix.Root().c_str());
            const ChoiceResult result = Choose(radioId);
            EXPECT_EQ(result.outcome == ChoiceOutcome::Detected, c.detected) << key;
            if (c.detected) {
                const char* leaf = radioId == 1037 ? "titan quest - immortal throne" : "titan quest";
                EXPECT_EQ(result.detection.sourcePath,
                          (prefix.Documents() / "my games" / leaf / "SaveData").string());
            }
        }
    }
}

// Windows paths ignore case while the local file system may not, so each part of the path has to
// be matched against what is on disk. The expected results use the spelling on disk, not that of
// the registry or the preset table.
TEST_F(DetectionTest, CaseOnDiskDiffersFromTheRegistry) {
    FakePrefix prefix(dir / "prefix");
    fs::create_directories(prefix.DriveC() / "Games/CoD4/Players/Profiles");
    fs::create_directories(prefix.Documents() / "My Games/Titan Quest/savedata");
    Touch(prefix.AppData() / "TEAMSPEAK2/teamspeak.conf");
    Touch(prefix.AppData() / "VENTRILO/ventrilo2.INI");
    // Differs from the disk in each part: c: for C:, GAMES for Games, cod4 for CoD4. The appended
    // players\profiles differs from Players/Profiles too.
    prefix.system.Key("Software\\Wow6432Node\\Activision\\Call of Duty 4").String("InstallPath", "c:\\GAMES\\cod4\\");
    prefix.system.Key("Software\\Wow6432Node\\Iron Lore\\Titan Quest");
    prefix.Save();
    ScopedEnv wine("WINEPREFIX", prefix.Root().c_str());

    EXPECT_EQ(Choose(1019).detection.sourcePath, (prefix.DriveC() / "Games/CoD4/Players/Profiles").string());
    EXPECT_EQ(Choose(1035).detection.sourcePath, (prefix.Documents() / "My Games/Titan Quest/savedata").string());
    // Folder and file as they are on disk: BACKUP copies that very file, RESTORE writes over it
    // rather than beside it.
    const ChoiceResult teamspeak = Choose(1017);
    EXPECT_EQ(teamspeak.detection.sourcePath, (prefix.AppData() / "TEAMSPEAK2").string());
    EXPECT_EQ(teamspeak.detection.singleFileName, "teamspeak.conf");
    const ChoiceResult ventrilo = Choose(1018);
    EXPECT_EQ(ventrilo.detection.sourcePath, (prefix.AppData() / "VENTRILO").string());
    EXPECT_EQ(ventrilo.detection.singleFileName, "ventrilo2.INI");
}

TEST_F(DetectionTest, EscapedCharactersInRegistryValues) {
    FakePrefix prefix(dir / "prefix");
    // The literal is split before the "e" because a C++ hex escape takes in every hex digit that
    // follows. Written as one piece, \x9Fe would be read as a single, too large character.
    const std::string unusual = "Gr\xC3\xB6\xC3\x9F" "e \xE2\x98\xBA";          // "Größe ☺"
    fs::create_directories(prefix.DriveC() / "Spiele" / unusual);
    // This name is the beginning of the other folder's name. With both on disk, 1021 must land in
    // the shorter one and 1033 in the longer, so a match on part of a name would show up.
    fs::create_directories(prefix.DriveC() / "Spiele/Gr\xC3\xB6\xC3\x9F" "e");
    // As Wine writes them: \x with the UTF-16 unit, padded to four digits before a hex digit.
    prefix.user.Key("Software\\2015\\MOHAA").Raw(R"("basepath"="C:\\Spiele\\Gr\xf6\x00dfe")");
    prefix.user.Key("Software\\EA GAMES\\MOHAA Spearhead").String("basepath", "C:\\Spiele\\" + unusual);
    prefix.user.Key("Software\\Blizzard Entertainment\\Diablo II").Raw(R"("Save Path"="C:\\Spiele\\\"quoted\"\\")");
    prefix.Save();
    ScopedEnv wine("WINEPREFIX", prefix.Root().c_str());

    EXPECT_EQ(Choose(1021).detection.sourcePath,
              (prefix.DriveC() / "Spiele/Gr\xC3\xB6\xC3\x9F" "e/main/configs").string());
    EXPECT_EQ(Choose(1033).detection.sourcePath, (prefix.DriveC() / "Spiele" / unusual / "main/configs").string());
    EXPECT_EQ(Choose(1056).detection.sourcePath, (prefix.DriveC() / "Spiele/\"quoted\"").string());
}

// Fixes the search order: the prefix in WINEPREFIX comes before ~/.wine. The search goes on per
// program, so a prefix that lacks one program does not hide it in a later prefix.
TEST_F(DetectionTest, FirstPrefixWhereTheTestSucceeds) {
    FakePrefix first(dir / "first");
    first.user.Key("Software\\Blizzard Entertainment\\Diablo II").String("Save Path", "C:\\first\\");
    first.Save();
    // HOME points at the fixture's home folder, which makes this the default prefix for the
    // search.
    FakePrefix second(home / ".wine");
    second.user.Key("Software\\Blizzard Entertainment\\Diablo II").String("Save Path", "C:\\second\\");
    second.system.Key("Software\\Wow6432Node\\Activision\\Call of Duty 4").String("InstallPath", "C:\\CoD4\\");
    second.Save();
    ScopedEnv wine("WINEPREFIX", first.Root().c_str());

    // Both prefixes hold this key, so the answer shows which of them was asked first.
    EXPECT_EQ(Choose(1056).detection.sourcePath, (first.DriveC() / "first").string());
    // Not in $WINEPREFIX: found in ~/.wine.
    EXPECT_EQ(Choose(1019).detection.sourcePath, (second.DriveC() / "CoD4/players/profiles").string());
}

TEST_F(DetectionTest, ProtonPrefixInASecondSteamLibrary) {
    const fs::path steam = home / ".local/share/Steam";
    const fs::path library = dir / "games-disk/SteamLibrary";
    // Entry "0" is the Steam folder itself and entry "1" the library on another disk. The second
    // path appears nowhere else that the search could read it, so finding the game proves that
    // this list was followed.
    testing_support::WriteFile(steam / "steamapps/libraryfolders.vdf",
                               "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() +
                                   "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + library.string() +
                                   "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"7940\"\t\t\"8123456789\"\n\t\t}\n\t}\n}\n");
    // An unrelated game in the first library.
    FakePrefix unrelated(steam / "steamapps/compatdata/620/pfx", {.user = "steamuser"});
    unrelated.Save();
    FakePrefix proton(library / "steamapps/compatdata/7940/pfx", {.user = "steamuser"});
    // The game folder exists but players/profiles inside it does not, and the expected source
    // still includes that part.
    fs::create_directories(proton.DriveC() / "Program Files (x86)/Steam/steamapps/common/Call of Duty 4");
    proton.system.Key("Software\\Wow6432Node\\Activision\\Call of Duty 4")
        .String("InstallPath", "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Call of Duty 4\\");
    proton.Save();

    const ChoiceResult result = Choose(1019);
    ASSERT_EQ(result.outcome, ChoiceOutcome::Detected) << result.message;
    EXPECT_EQ(result.detection.sourcePath,
              (proton.DriveC() / "Program Files (x86)/Steam/steamapps/common/Call of Duty 4/players/profiles").string());
}

TEST_F(DetectionTest, PathLongerThanTheFieldIsRefused) {
    // Two prefixes whose folders have names of the same length: the source is
    // <drive_c>/<name>/main/configs, and the name makes it 259 bytes, then 260.
    const std::size_t fixed = (dir / "a/drive_c").string().size() + 1 + std::string("/main/configs").size();
    // Guards the unsigned subtraction below, which would wrap to a huge number if the temporary
    // folder's path were too long.
    ASSERT_LT(fixed, 200u);
    // The longest name that still fits. If fixed were 60, the name would get 199 characters and
    // the source 259, the greatest length accepted.
    const std::size_t fits = kPathCapacity - 1 - fixed;
    struct Case { const char* folder; std::size_t nameLength; bool detected; };
    // Folders a and b have names of equal length, so fixed holds for both and the single extra
    // character is the only difference in length.
    for (const Case& c : {Case{"a", fits, true}, Case{"b", fits + 1, false}}) {
        FakePrefix prefix(dir / c.folder);
        prefix.user.Key("Software\\2015\\MOHAA").String("basepath", "C:\\" + std::string(c.nameLength, 'x'));
        prefix.Save();
        ScopedEnv wine("WINEPREFIX", prefix.Root().c_str());
        const ChoiceResult result = Choose(1021);
        if (c.detected) {
            ASSERT_EQ(result.outcome, ChoiceOutcome::Detected);
            EXPECT_EQ(result.detection.sourcePath.size(), kPathCapacity - 1);
        } else {
            // A path that is too long has its own outcome. It is neither cut short nor reported as
            // not installed.
            EXPECT_EQ(result.outcome, ChoiceOutcome::PathTooLong);
            EXPECT_EQ(result.message, "Program Medal of Honor Allied Assault was found, but the path of its "
                                      "settings is longer than 259 characters.");
        }
    }
}

#endif // _WIN32

// Detection with an environment whose paths are Windows paths kept as they are: what the rule
// builds before any mapping.
class WindowsLikeEnvironment : public detect::WindowsEnvironment {
public:
    // Tells the rule which registry view to use for machine keys: when true it looks under
    // Wow6432Node, when false it does not.
    bool wow64 = false;
    std::set<std::string> keys;                         // "M\key" or "U\key"
    std::map<std::string, std::string> values;          // "M\key|name"
    std::set<std::string> files;                        // folder + "\" + file
    std::string appData = "C:\\Users\\me\\AppData\\Roaming";
    std::string documents = "C:\\Users\\me\\Documents";

    // Compares the whole string, including case, and does not infer parents from children. A test
    // must insert a key exactly as the rule spells it, such as M\SOFTWARE\Iron Lore\Titan Quest.
    bool OpenKey(detect::RegistryRoot root, const std::string& subkey) const override {
        return keys.count(Root(root) + subkey) > 0;
    }
    // A missing value and an empty one both come back as "". The key set is not consulted, so a
    // test that needs the key to exist must also insert it into keys.
    std::string QueryValue(detect::RegistryRoot root, const std::string& subkey, const std::string& name) const override {
        auto found = values.find(Root(root) + subkey + "|" + name);
        return found == values.end() ? "" : found->second;
    }
    bool IsRunningUnderWow64() const override { return wow64; }
    std::string AppDataFolder() const override { return appData; }
    std::string DocumentsFolder() const override { return documents; }
    bool FileExistsInFolder(const std::string& folder, const std::string& file) const override {
        return files.count(folder + "\\" + file) > 0;
    }
    // Returning the path unchanged keeps backslashes and doubled separators visible, which a real
    // mapping to local folders would hide.
    std::string MapToLocal(const std::string& windowsPath) const override { return windowsPath; }
    std::string Location() const override { return "windows"; }

private:
    static std::string Root(detect::RegistryRoot root) {
        return root == detect::RegistryRoot::LocalMachine ? "M\\" : "U\\";
    }
};

// Runs one row's rule against one environment, without the search or the messages. The id must be
// in the preset table, because the row pointer is dereferenced without a check; 1034, for
// instance, has no row.
std::optional<detect::Detection> Detect(int radioId, const WindowsLikeEnvironment& environment) {
    return detect::DetectInEnvironment(*detect::FindPresetRow(radioId), environment);
}

TEST(DetectionRule, RegistryValuesAreJoinedByPlainConcatenation) {
    struct Case { int radioId; const char* key; const char* name; const char* value; const char* source; };
    // An empty source marks a case where no detection is expected. The row with a lone backslash
    // is such a case: taking off the one trailing backslash leaves nothing.
    const Case cases[] = {
        {1019, "M\\SOFTWARE\\Activision\\Call of Duty 4", "InstallPath", "C:\\Games\\CoD4", "C:\\Games\\CoD4players\\profiles"},
        {1019, "M\\SOFTWARE\\Activision\\Call of Duty 4", "InstallPath", "C:\\Games\\CoD4\\", "C:\\Games\\CoD4\\players\\profiles"},
        {1020, "M\\SOFTWARE\\Activision\\Call of Duty WAW", "InstallPath", "D:\\WaW", "D:\\WaWplayers\\profiles"},
        {1021, "U\\SOFTWARE\\2015\\MOHAA", "basepath", "C:\\MOHAA", "C:\\MOHAA\\main\\configs"},
        {1021, "U\\SOFTWARE\\2015\\MOHAA", "basepath", "C:\\MOHAA\\", "C:\\MOHAA\\\\main\\configs"},
        {1033, "U\\SOFTWARE\\EA GAMES\\MOHAA Spearhead", "basepath", "E:\\SH", "E:\\SH\\main\\configs"},
        // Exactly one trailing backslash comes off the Diablo II save path.
        {1056, "U\\Software\\Blizzard Entertainment\\Diablo II", "Save Path", "C:\\D2\\Save\\", "C:\\D2\\Save"},
        {1056, "U\\Software\\Blizzard Entertainment\\Diablo II", "Save Path", "C:\\D2\\Save\\\\", "C:\\D2\\Save\\"},
        {1056, "U\\Software\\Blizzard Entertainment\\Diablo II", "Save Path", "C:\\D2\\Save", "C:\\D2\\Save"},
        {1056, "U\\Software\\Blizzard Entertainment\\Diablo II", "Save Path", "\\", ""},
    };
    for (const Case& c : cases) {
        WindowsLikeEnvironment environment;
        environment.keys.insert(c.key);
        environment.values[std::string(c.key) + "|" + c.name] = c.value;
        std::optional<detect::Detection> found = Detect(c.radioId, environment);
        if (std::string(c.source).empty()) {
            // Nothing left of the path: there is no place to point at.
            EXPECT_FALSE(found) << c.value;
            // There is no detection to look into, so the checks below, which dereference it, have
            // to be skipped.
            continue;
        }
        ASSERT_TRUE(found) << c.radioId << " " << c.value;
        EXPECT_EQ(found->sourcePath, c.source);
        EXPECT_TRUE(found->coversFolder);
        EXPECT_EQ(found->singleFileName, "");
    }
}

TEST(DetectionRule, KeyOnlyRowsUseTheDocumentsFolder) {
    WindowsLikeEnvironment environment;
    // One key is placed in each view on purpose. Changing wow64 then swaps which of the two
    // programs is found, with the same registry contents.
    environment.keys.insert("M\\SOFTWARE\\Iron Lore\\Titan Quest");
    environment.keys.insert("M\\SOFTWARE\\Wow6432Node\\Iron Lore\\Titan Quest Immortal Throne");
    EXPECT_EQ(Detect(1035, environment)->sourcePath, "C:\\Users\\me\\Documents\\my games\\titan quest\\SaveData");
    EXPECT_FALSE(Detect(1037, environment));
    environment.wow64 = true;
    EXPECT_FALSE(Detect(1035, environment));
    EXPECT_EQ(Detect(1037, environment)->sourcePath,
              "C:\\Users\\me\\Documents\\my games\\titan quest - immortal throne\\SaveData");
    // The key alone is enough, but a documents folder that cannot be found leaves nothing to point at.
    environment.documents.clear();
    // The key is still present and wow64 still true, so the missing folder alone is what prevents
    // the detection.
    EXPECT_FALSE(Detect(1037, environment));
}

TEST(DetectionRule, FileRowsTestTheFileInTheAppDataFolder) {
    // No registry keys are inserted: these rows rest on the file alone.
    WindowsLikeEnvironment environment;
    environment.files.insert("C:\\Users\\me\\AppData\\Roaming\\teamspeak2\\TeamSpeak.Conf");
    environment.files.insert("C:\\Users\\me\\AppData\\Roaming\\Ventrilo\\Ventrilo2.ini");
    std::optional<detect::Detection> teamspeak = Detect(1017, environment);
    ASSERT_TRUE(teamspeak);
    EXPECT_EQ(teamspeak->sourcePath, "C:\\Users\\me\\AppData\\Roaming\\teamspeak2");
    EXPECT_FALSE(teamspeak->coversFolder);
    EXPECT_EQ(teamspeak->singleFileName, "TeamSpeak.Conf");
    EXPECT_EQ(Detect(1018, environment)->singleFileName, "Ventrilo2.ini");
    // Both files stay listed, so the result changes only because the folder's location is now
    // unknown.
    environment.appData.clear();
    EXPECT_FALSE(Detect(1017, environment));
}

TEST(DetectionRule, TableRowsAreTheNinePrograms) {
    std::vector<int> ids;
    for (const detect::PresetRow& row : detect::PresetRows()) ids.push_back(row.radioId);
    // Comparing vectors checks the order as well as the ids, so 1020 has to stay after 1037 and
    // moving a row in the table breaks this test.
    EXPECT_EQ(ids, (std::vector<int>{1017, 1018, 1019, 1021, 1033, 1035, 1037, 1020, 1056}));
    EXPECT_EQ(detect::FindPresetRow(1034), nullptr);
    EXPECT_EQ(detect::NotInstalledMessage("X"), "Program X is not installed.");
}

TEST(ApplyDetection, SwitchesBetweenFolderAndSingleFile) {
    CProgramElement record;
    record.SetOptionName("Clan");
    record.SetSavePath("/saves/Clan");
    record.SetRestorePath("/old");
    // Starts as a folder record, so the first detection below has to turn the flag off and the
    // second has to turn it on again.
    record.SetIsDirectory(1);

    detect::ApplyDetection({"/p/teamspeak2", false, "TeamSpeak.Conf"}, record);
    EXPECT_EQ(record.GetRestorePath(), "/p/teamspeak2");
    EXPECT_EQ(record.GetIsDirectory(), 0);
    EXPECT_EQ(record.GetSingleFileName(), "TeamSpeak.Conf");

    // Going back to a folder must also clear the file name, or the record would still carry
    // TeamSpeak.Conf from the detection before.
    detect::ApplyDetection({"/p/CoD4/players/profiles", true, ""}, record);
    EXPECT_EQ(record.GetRestorePath(), "/p/CoD4/players/profiles");
    EXPECT_EQ(record.GetIsDirectory(), 1);
    EXPECT_EQ(record.GetSingleFileName(), "");
    // Name and save path are not the rule's business.
    EXPECT_EQ(record.GetOptionName(), "Clan");
    EXPECT_EQ(record.GetSavePath(), "/saves/Clan");
}

} // namespace
