/*
 * Checks how a path on one machine becomes a portable source (a kind, a known folder and the rest
 * below it) and how that source becomes a path again elsewhere. LinuxFolders gives most of the
 * tests one layout, a home with two Windows environments inside it. SourceForPath leads from path
 * to source, ResolveKnown leads back, and ParseSource and FormatSource carry a source through
 * text. Only the test about existing prefixes makes a folder on disk, since there the choice
 * between the environments depends on it.
 */
#include <gtest/gtest.h>

#include "sharing/PortableSource.h"
#include "tests/support/TempDir.h"

namespace {

using sharing::KnownFolder;
using sharing::PortableSource;
using Kind = PortableSource::Kind;

// Builds the names only and creates nothing on disk. The order of the environments counts:
// ResolveKnown falls back to the first when the wanted folder is in neither, so the .wine prefix
// has to be pushed before the Steam one.
sharing::KnownFolders LinuxFolders(const std::string& home) {
    sharing::KnownFolders folders;
    folders.home = home;
    const std::string user = home + "/.wine/drive_c/users/player";
    // Filled by position: documents, saved games, roaming data, local data. Swapping two of them
    // would still compile and send paths to the wrong known folder.
    folders.environments.push_back(
        {user + "/Documents", user + "/Saved Games", user + "/AppData/Roaming", user + "/AppData/Local"});
    const std::string proton = home + "/.steam/steam/steamapps/compatdata/10/pfx/drive_c/users/steamuser";
    folders.environments.push_back(
        {proton + "/Documents", proton + "/Saved Games", proton + "/AppData/Roaming", proton + "/AppData/Local"});
    return folders;
}

// Both prefixes lie under home, so a path in their folders also matches Home; the narrower folder
// has to win. A path in the prefix but outside its four folders, such as .wine/drive_c/Games/cfg,
// falls back to Home.
TEST(PortableSource, FromAPathOfThisMachine) {
    const auto folders = LinuxFolders("/home/ann");
    struct Case {
        std::string path;
        Kind kind;
        KnownFolder folder;
        std::string rest;
    } const cases[] = {
        {"/home/ann/.wine/drive_c/users/player/AppData/Roaming/teamspeak2", Kind::Known, KnownFolder::AppDataRoaming,
         "teamspeak2"},
        {"/home/ann/.wine/drive_c/users/player/AppData/Local/Game/cfg", Kind::Known, KnownFolder::AppDataLocal,
         "Game/cfg"},
        {"/home/ann/.wine/drive_c/users/player/Saved Games/Titan", Kind::Known, KnownFolder::SavedGames, "Titan"},
        {"/home/ann/.wine/drive_c/users/player/Documents/my games/x", Kind::Known, KnownFolder::Documents,
         "my games/x"},
        // The second prefix, found in its own folders rather than as a path under home.
        {"/home/ann/.steam/steam/steamapps/compatdata/10/pfx/drive_c/users/steamuser/Documents/My Games/y",
         Kind::Known, KnownFolder::Documents, "My Games/y"},
        {"/home/ann/.config/game", Kind::Known, KnownFolder::Home, ".config/game"},
        {"/home/ann/.wine/drive_c/Games/cfg", Kind::Known, KnownFolder::Home, ".wine/drive_c/Games/cfg"},
        {"/home/ann", Kind::MachineOnly, KnownFolder::Home, ""},   // home itself says nothing portable
        {"/home/annie/cfg", Kind::MachineOnly, KnownFolder::Home, ""},   // not inside /home/ann
        {"/srv/games/cfg", Kind::MachineOnly, KnownFolder::Home, ""},
    };
    for (const Case& c : cases) {
        const PortableSource source = sharing::SourceForPath(c.path, folders, platform::kPosixPaths);
        EXPECT_EQ(source.kind, c.kind) << c.path;
        // For a MachineOnly case the folder and rest in the table are fillers and are not
        // compared.
        if (c.kind == Kind::Known) {
            EXPECT_EQ(source.folder, c.folder) << c.path;
            EXPECT_EQ(source.rest, c.rest) << c.path;
        }
    }
}

TEST(PortableSource, WindowsPathsKeepTheirRestWithForwardSlashes) {
    sharing::KnownFolders folders;
    folders.home = "C:\\Users\\Ann";
    folders.environments.push_back({"C:\\Users\\Ann\\Documents", "C:\\Users\\Ann\\Saved Games",
                                    "C:\\Users\\Ann\\AppData\\Roaming", "C:\\Users\\Ann\\AppData\\Local"});
    // The path is in lower case and the folders are not, so the match must ignore case, while the
    // rest keeps the case it was given: "Ventrilo\sub" becomes "Ventrilo/sub".
    const PortableSource source =
        sharing::SourceForPath("c:\\users\\ann\\appdata\\roaming\\Ventrilo\\sub", folders, platform::kWindowsPaths);
    EXPECT_EQ(source.kind, Kind::Known);
    EXPECT_EQ(source.folder, KnownFolder::AppDataRoaming);
    EXPECT_EQ(source.rest, "Ventrilo/sub");
    // ... and the same rest lands in a Linux prefix on another machine.
    const auto onLinux = LinuxFolders("/home/bob");
    EXPECT_EQ(sharing::ResolveKnown(source, onLinux, platform::kPosixPaths),
              "/home/bob/.wine/drive_c/users/player/AppData/Roaming/Ventrilo/sub");
}

TEST(PortableSource, ResolvedInThePrefixWhereItExists) {
    testing_support::TempDir temp;
    const auto folders = LinuxFolders(temp.str());
    const std::string proton =
        temp.str() + "/.steam/steam/steamapps/compatdata/10/pfx/drive_c/users/steamuser/Documents/My Games/y";
    // Only the second environment gets the folder, so a resolver that simply took the first would
    // fail here.
    std::filesystem::create_directories(proton);
    const PortableSource there{Kind::Known, 0, KnownFolder::Documents, "My Games/y"};
    EXPECT_EQ(sharing::ResolveKnown(there, folders, platform::kPosixPaths), proton);
    // Nowhere yet: the first installation that has the folder.
    const PortableSource nowhere{Kind::Known, 0, KnownFolder::Documents, "Other"};
    EXPECT_EQ(sharing::ResolveKnown(nowhere, folders, platform::kPosixPaths),
              temp.str() + "/.wine/drive_c/users/player/Documents/Other");
    // Home belongs to no environment: the rest goes straight onto folders.home, though .config/g
    // does not exist.
    const PortableSource home{Kind::Known, 0, KnownFolder::Home, ".config/g"};
    EXPECT_EQ(sharing::ResolveKnown(home, folders, platform::kPosixPaths), temp.str() + "/.config/g");
    EXPECT_FALSE(sharing::ResolveKnown(PortableSource{}, folders, platform::kPosixPaths));
    sharing::KnownFolders none;
    // Without an environment there is no Documents folder to put the rest under, so the result is
    // empty rather than the bare "My Games/y".
    EXPECT_FALSE(sharing::ResolveKnown(there, none, platform::kPosixPaths));
}

// The text is a keyword, one space and the rest to the end of the text, so a rest may hold spaces
// itself. A preset needs a number other than zero with nothing after it. In "a/../../b" the first
// step up only leaves a, and the second leaves the known folder.
TEST(PortableSource, TextForm) {
    struct Case {
        std::string text;
        bool valid;
    } const cases[] = {
        {"machine", true},
        {"preset 1017", true},
        {"appdata-roaming teamspeak2", true},
        {"appdata-local a b/c", true},
        {"saved-games x", true},
        {"documents my games/x", true},
        {"home .config/game", true},
        {"preset", false},
        {"preset 0", false},
        {"preset 12x", false},
        {"documents ../../etc", false},   // would climb out of the folder
        {"documents a/../../b", false},
        {"home /etc", false},
        {"documents a\\..\\b", false},
        {"desktop x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto parsed = sharing::ParseSource(c.text);
        EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
        if (parsed) {
            // Parsing and formatting must undo each other exactly: "appdata-local a b/c" has to
            // come back with its inner space.
            EXPECT_EQ(sharing::FormatSource(*parsed), c.text);
        }
    }
}

} // namespace
