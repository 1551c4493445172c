/*
 * Tests the search for Wine prefixes and the readers of the launcher files that point to them.
 * Search tests lay out a temporary home with launcher files and fake prefixes, hand its folders to
 * FindWinePrefixes as PrefixSearchInputs and compare the returned list. As the folders are passed
 * in, the environment needs changing only in the test that checks how the inputs are read from it.
 * Reader tests give text directly to the Steam, Lutris, Heroic and Bottles parsers. The last test
 * runs the search on huge files in a child process with limited memory.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "detect/wine/BottlesPrefixes.h"
#include "detect/wine/HeroicPrefixes.h"
#include "detect/wine/LutrisPrefixes.h"
#include "detect/wine/PrefixSearch.h"
#include "detect/wine/SteamLibraryFolders.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WinePrefixFixture.h"

using detect::FindWinePrefixes;
using detect::PrefixSearchInputs;
using testing_support::FakePrefix;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

// A home folder in a temporary folder, with the XDG defaults under it.
struct FakeHome {
    // Must stay above home, which is built from it: members are initialised in the order they are
    // declared. Tests also use it for things that have to lie outside the home folder.
    TempDir dir;
    // Only a path at first. The folder appears when a test writes below it or creates it.
    fs::path home = dir / "home";
    // The four strings are filled in by position: home, WINEPREFIX, config folder, data folder.
    // They share one type, so a changed member order in PrefixSearchInputs would still compile and
    // swap the paths. An empty winePrefix stands for a variable that is not set.
    PrefixSearchInputs Inputs(std::string winePrefix = "") const {
        return {home.string(), std::move(winePrefix), (home / ".config").string(), (home / ".local/share").string()};
    }
    // Returns the path it was given, so that a list of expected results can create the prefixes
    // while it is being written down.
    fs::path MakePrefix(const fs::path& where) const {
        FakePrefix prefix(where);
        prefix.Save();
        return where;
    }
};

std::string Repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Writes Steam's current format, one numbered block for each library: {"/a", "/b c"} gives block
// "0" with path /a and block "1" with path /b c. Paths go in unescaped, so they must not contain
// quotes or backslashes. The nested "apps" block makes the parser step over a block it has no use
// for.
std::string LibraryFolders(const std::vector<std::string>& paths) {
    std::string vdf = "\"libraryfolders\"\n{\n";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        vdf += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + paths[i] +
               "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"123\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"7940\"\t\t\"1\"\n\t\t}\n\t}\n";
    }
    return vdf + "}\n";
}

// The launcher files in tests/detect/launcher-files, made by make-launcher-files.py there
// with the launchers' own writers (PyYAML for Lutris and Bottles, JSON as Heroic writes it).
std::string LauncherFile(const char* name) {
    const std::string text = ReadFile(fs::path(BRINDLECAST_LAUNCHER_FILES) / name);
    // An empty text is reported here with the file's name, not just later as a puzzling difference
    // in the results.
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

// A launcher file whose absolute paths are moved from `from` to `to`, as another machine's
// launcher would have written them.
std::string LauncherFileMoved(const char* name, std::string_view from, const fs::path& to) {
    std::string text = LauncherFile(name);
    // The next search starts behind the inserted text. Otherwise a `to` that contains `from` would
    // be replaced again and again without end. `from` must not be empty, since an empty text
    // matches at every position and the loop would never finish.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.string().size()))
        text.replace(at, from.size(), to.string());
    return text;
}

TEST(PrefixSearch, EveryPlaceInItsOrder) {
    FakeHome h;
    const fs::path& home = h.home;
    const fs::path steam = home / ".local/share/Steam";
    const fs::path library2 = h.dir / "disk2/SteamLibrary";
    const fs::path snapLibrary = h.dir / "disk3/SnapLibrary";
    // The list names the Steam folder itself besides the second library, and the prefixes in that
    // folder must still come up only once.
    WriteFile(steam / "steamapps/libraryfolders.vdf", LibraryFolders({steam.string(), library2.string()}));
    // This list leaves out the Snap's own Steam folder. Its prefix 620 is expected all the same,
    // ahead of the one in the listed library.
    WriteFile(home / "snap/steam/common/.local/share/Steam/steamapps/libraryfolders.vdf",
              LibraryFolders({snapLibrary.string()}));
    // ~/.steam/steam is a link to the same Steam: its prefixes are listed once.
    fs::create_directories(home / ".steam");
    // The link has to exist before the prefixes below are made, or MakePrefix would create a real
    // folder in its place. Prefixes made through it end up on disk in .local/share/Steam, yet they
    // are expected under .steam/steam, the spelling by which the search reaches them first.
    fs::create_directory_symlink(steam, home / ".steam/steam");

    // The entries of a braced list are evaluated from first to last, and each call creates its
    // prefix on disk. The order written here is the order the search must return. Compared as
    // text, 10090 would come before 7940; compared as numbers it comes after.
    std::vector<fs::path> expected = {
        h.MakePrefix(h.dir / "custom"),                                    // $WINEPREFIX
        h.MakePrefix(home / ".wine"),
        h.MakePrefix(home / ".steam/steam/steamapps/compatdata/7940/pfx"),
        h.MakePrefix(home / ".steam/steam/steamapps/compatdata/10090/pfx"),  // numeric order
        h.MakePrefix(library2 / "steamapps/compatdata/4540/pfx"),
        h.MakePrefix(home / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/475150/pfx"),
        h.MakePrefix(home / "snap/steam/common/.local/share/Steam/steamapps/compatdata/620/pfx"),
        h.MakePrefix(snapLibrary / "steamapps/compatdata/4550/pfx"),
        h.MakePrefix(h.dir / "lutris-prefix"),
        h.MakePrefix(h.dir / "lutris-data-prefix"),
        h.MakePrefix(h.dir / "lutris-flatpak-prefix"),
        h.MakePrefix(h.dir / "lutris-flatpak-data-prefix"),
        h.MakePrefix(home / "Games/diablo-ii"),
        h.MakePrefix(h.dir / "heroic/game/pfx"),
        h.MakePrefix(h.dir / "heroic-flatpak/game"),
        h.MakePrefix(home / "Games/Heroic/Prefixes/default/Other"),
        h.MakePrefix(h.dir / "custom-bottles/Custom"),
        h.MakePrefix(home / ".local/share/bottles/bottles/Gaming"),
        h.MakePrefix(h.dir / "elsewhere/Placed"),                         // named in bottles/Placed
        h.MakePrefix(home / ".var/app/com.usebottles.bottles/data/bottles/bottles/Flat"),
    };
    // The second prefix, under system, is a decoy: only the one under game may count.
    auto lutris = [](const fs::path& prefix) {
        return "game:\n  exe: drive_c/Games/iw3mp.exe\n  prefix: " + prefix.string() + "\nsystem:\n  prefix: /ignored\n";
    };
    WriteFile(home / ".config/lutris/games/cod4-1700000000.yml", lutris(h.dir / "lutris-prefix"));
    WriteFile(home / ".local/share/lutris/games/waw-1700000001.yml", lutris(h.dir / "lutris-data-prefix"));
    WriteFile(home / ".var/app/net.lutris.Lutris/config/lutris/games/tq-1700000002.yml", lutris(h.dir / "lutris-flatpak-prefix"));
    WriteFile(home / ".var/app/net.lutris.Lutris/data/lutris/games/tq-1700000003.yml",
              lutris(h.dir / "lutris-flatpak-data-prefix"));
    // The setting names heroic/game while the prefix lies in its pfx subfolder, as Proton arranges
    // it. The Flatpak file below names the prefix folder itself, and both forms have to work.
    WriteFile(home / ".config/heroic/GamesConfig/abc.json",
              "{\n  \"abc\": {\n    \"winePrefix\": \"" + (h.dir / "heroic/game").string() + "\",\n    \"wineVersion\": {}\n  }\n}\n");
    WriteFile(home / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/def.json",
              "{\n  \"def\": {\n    \"winePrefix\": \"" + (h.dir / "heroic-flatpak/game").string() + "\"\n  }\n}\n");
    // This key names a folder that holds bottles, so the bottle Custom is found one level below
    // it. The placeholder on the next line names a single bottle directly.
    WriteFile(home / ".local/share/bottles/data.yml", "custom_bottles_path: " + (h.dir / "custom-bottles").string() + "\n");
    WriteFile(home / ".local/share/bottles/bottles/Placed/placeholder.yml", "Path: " + (h.dir / "elsewhere/Placed").string() + "\n");
    // Folders that are not prefixes are left out.
    fs::create_directories(home / ".local/share/Steam/steamapps/compatdata/228980/pfx");
    // A drive_c folder alone does not make a prefix, and neither does the empty pfx folder above.
    fs::create_directories(home / "Games/not-a-prefix/drive_c");

    std::vector<std::string> found = FindWinePrefixes(h.Inputs((h.dir / "custom").string()));
    std::vector<std::string> wanted;
    // Comparing strings makes the spelling count as well, so a prefix reported by way of another
    // link or with an extra slash would not pass.
    for (const fs::path& p : expected) wanted.push_back(p.string());
    EXPECT_EQ(found, wanted);
}

// Each place a launcher keeps prefixes, with its files as the launcher writes them; every case
// starts from an empty home and finds exactly the one prefix.
TEST(PrefixSearch, EveryLauncherLayout) {
    // A layout only has to write the launcher's files and name the prefix. The loop at the end
    // creates the prefix itself, so a case cannot pass or fail because its layout forgot to.
    struct Case {
        const char* what;
        // Writes the launcher's files; returns the prefix that must be found.
        std::function<fs::path(const FakeHome&)> layout;
    };
    const Case cases[] = {
        {"Lutris game file with a long path folded over several lines",
         [](const FakeHome& h) {
             // The file gives the path as ~/Games/..., so a match below h.home also shows that the
             // search replaces the tilde with the home folder it was given.
             WriteFile(h.home / ".config/lutris/games/cod4-1700000000.yml", LauncherFile("lutris-folded.yml"));
             return h.home / "Games/call of duty 4 modern warfare with a folder name long enough to fold over several "
                             "lines in the file that lutris writes, because the writer keeps its lines shorter than "
                             "eighty columns/prefix";
         }},
        {"Lutris game file in its data folder, with non-ASCII letters",
         [](const FakeHome& h) {
             WriteFile(h.home / ".local/share/lutris/games/cafe-1700000000.yml", LauncherFile("lutris-non-ascii.yml"));
             return h.home / "Games/Caf\xC3\xA9 \xD0\x98\xD0\xB3\xD1\x80\xD1\x8B \xF0\x9F\x98\x80/prefix";
         }},
        {"Lutris as a Flatpak, config folder, escaped line break",
         [](const FakeHome& h) {
             WriteFile(h.home / ".var/app/net.lutris.Lutris/config/lutris/games/cafe2-1700000000.yml",
                       LauncherFile("lutris-long-non-ascii.yml"));
             return h.home / "Games/Caf\xC3\xA9 \xD0\x98\xD0\xB3\xD1\x80\xD1\x8B with a long enough name that the "
                             "double quoted style breaks the line somewhere in the middle/prefix";
         }},
        {"Lutris as a Flatpak, data folder, line broken inside a word",
         [](const FakeHome& h) {
             WriteFile(h.home / ".var/app/net.lutris.Lutris/data/lutris/games/x-1700000000.yml",
                       LauncherFile("lutris-unbroken.yml"));
             std::string zhe;
             // Forty letters of two bytes each, then seventy x: the path has no blank at which the
             // writer could break the line, so the break falls inside a word and must leave no
             // trace in the result.
             for (int i = 0; i < 40; ++i) zhe += "\xD0\x96";
             return h.home / "Games" / zhe / (std::string(70, 'x') + "/prefix");
         }},
        {"Lutris game file with a single-quoted path",
         [](const FakeHome& h) {
             WriteFile(h.home / ".config/lutris/games/dow-1700000000.yml", LauncherFile("lutris-single-quoted.yml"));
             // In plain YAML the colon with a blank after it would read as a key, and the # after
             // a blank would start a comment. Both are literal here because the path is quoted.
             return h.home / "Games/Dawn of War: Soulstorm #2 's prefix";
         }},
        {"Steam as a Snap, with a second library",
         [](const FakeHome& h) {
             const fs::path library = h.dir / "disk2/SteamLibrary";
             WriteFile(h.home / "snap/steam/common/.local/share/Steam/steamapps/libraryfolders.vdf",
                       LibraryFolders({(h.home / "snap/steam/common/.local/share/Steam").string(), library.string()}));
             // The prefix lies in the second library only, so it is found only if the Snap's
             // library list is read.
             return library / "steamapps/compatdata/7940/pfx";
         }},
        {"Steam installed by Debian's steam-installer",
         [](const FakeHome& h) { return h.home / ".steam/debian-installation/steamapps/compatdata/4540/pfx"; }},
        {"Steam as a Snap, through its .steam link",
         [](const FakeHome& h) { return h.home / "snap/steam/common/.steam/steam/steamapps/compatdata/10090/pfx"; }},
        {"Heroic game settings with escapes and a Proton prefix",
         [](const FakeHome& h) {
             WriteFile(h.home / ".config/heroic/GamesConfig/Fortnite.json",
                       LauncherFileMoved("heroic.json", "/home/gamer", h.home));
             // The settings name the folder without pfx. The search has to look one level deeper
             // to find the prefix.
             return h.home / "Games/Heroic/Prefixes/default/Caf\xC3\xA9 \"Deluxe\" \\ Edition/pfx";
         }},
        {"Heroic as a Flatpak, settings with a byte order mark",
         [](const FakeHome& h) {
             // Moving the path out of the home folder keeps the prefix away from
             // ~/Games/Heroic/Prefixes, which is searched anyway, so only the settings file can
             // lead to it.
             WriteFile(h.home / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/Fortnite.json",
                       LauncherFileMoved("heroic-bom.json", "/home/gamer/Games/Heroic", h.dir / "heroic"));
             return h.dir / "heroic/Prefixes/default/Caf\xC3\xA9 \"Deluxe\" \\ Edition/pfx";
         }},
        {"Bottles bottle kept elsewhere, named by its placeholder",
         [](const FakeHome& h) {
             WriteFile(h.home / ".local/share/bottles/bottles/Igry/placeholder.yml",
                       LauncherFileMoved("bottles-placeholder.yml", "/mnt/games", h.dir.path()));
             // The file says /mnt/games/bottles/ and the bottle's name. With /mnt/games replaced
             // by the temporary folder, that becomes this path.
             return h.dir / "bottles/\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B";
         }},
        {"Bottles bottle.yml with a custom path",
         [](const FakeHome& h) {
             WriteFile(h.home / ".local/share/bottles/bottles/Cafe-bottle/bottle.yml",
                       LauncherFileMoved("bottles-bottle.yml", "/mnt/games", h.dir.path()));
             return h.dir / "bottles/Caf\xC3\xA9-bottle";
         }},
        {"Bottles as a Flatpak, with its bottles in a folder of the user's choice",
         [](const FakeHome& h) {
             WriteFile(h.home / ".var/app/com.usebottles.bottles/data/bottles/data.yml",
                       LauncherFileMoved("bottles-data.yml", "/mnt/games", h.dir.path()));
             return h.dir / "My Bottles/Gaming";
         }},
    };
    for (const Case& c : cases) {
        FakeHome h;
        fs::create_directories(h.home);
        const fs::path prefix = c.layout(h);
        // Made after the launcher's files. For the Steam cases without a library list, this call
        // is all that puts anything on disk.
        h.MakePrefix(prefix);
        EXPECT_EQ(FindWinePrefixes(h.Inputs()), std::vector<std::string>{prefix.string()}) << c.what;
    }
}

// Wine refuses a relative WINEPREFIX, and a relative path in a launcher's file means nothing
// here either: neither is looked up against the working folder.
TEST(PrefixSearch, RelativePathsAreIgnored) {
    FakeHome h;
    // A real prefix waits exactly where the relative path would lead from the working folder. A
    // search that resolved such paths would find it and fail the test.
    h.MakePrefix(h.dir / "work/relative/prefix");
    // The folder must exist by now, which the call above sees to. Being declared after h, this
    // object is destroyed before the temporary folder is.
    ScopedWorkingDirectory work(h.dir / "work");
    WriteFile(h.home / ".config/lutris/games/rel-1700000000.yml", "game:\n  prefix: relative/prefix\n");
    WriteFile(h.home / ".config/heroic/GamesConfig/rel.json", "{\"rel\": {\"winePrefix\": \"relative/prefix\"}}\n");
    WriteFile(h.home / ".local/share/bottles/bottles/rel/placeholder.yml", "Path: relative/prefix\n");
    EXPECT_TRUE(FindWinePrefixes(h.Inputs("relative/prefix")).empty());
    EXPECT_TRUE(FindWinePrefixes(h.Inputs("./relative/prefix")).empty());
}

// The help file names every place searched, in the order EveryPlaceInItsOrder finds them.
TEST(PrefixSearch, HelpNamesEveryPlaceInItsOrder) {
    const std::string help = ReadFile(BRINDLECAST_HELP_FILE);
    // If the heading is missing, find gives npos and substr throws std::out_of_range, which ends
    // the test as a failure.
    const std::string section = help.substr(help.find("FINDING GAMES AND PROGRAMS"));
    const char* const places[] = {
        "WINEPREFIX", "~/.wine", "~/.steam/steam", "~/.steam/root", "~/.steam/debian-installation", "~/.local/share/Steam", "$XDG_DATA_HOME/Steam",
        "~/.var/app/com.valvesoftware.Steam/.local/share/Steam", "~/.var/app/com.valvesoftware.Steam/.steam/steam",
        "~/snap/steam/common/.local/share/Steam", "~/snap/steam/common/.steam/steam", "~/.config/lutris/games",
        "~/.local/share/lutris/games", "~/.var/app/net.lutris.Lutris/config/lutris/games",
        "~/.var/app/net.lutris.Lutris/data/lutris/games", "~/Games", "~/.config/heroic/GamesConfig",
        "~/.var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig", "~/Games/Heroic/Prefixes",
        "~/.local/share/bottles", "~/.var/app/com.usebottles.bottles/data/bottles", "custom_bottles_path",
        "placeholder.yml", "bottle.yml"};
    // Each search starts behind the name found last, which is what enforces the order. It also
    // means one mention cannot serve twice: after ~/Games is matched, ~/Games/Heroic/Prefixes
    // needs a mention of its own further on.
    std::size_t at = 0;
    for (const char* place : places) {
        const std::size_t found = section.find(place, at);
        // Has to stop the test: adding a length to npos would wrap around and start the next
        // search near the beginning of the section.
        ASSERT_NE(found, std::string::npos) << place << " is missing, or named before the place searched before it";
        at = found + std::string_view(place).size();
    }
}

TEST(PrefixSearch, NothingAnywhere) {
    FakeHome h;
    fs::create_directories(h.home);
    EXPECT_TRUE(FindWinePrefixes(h.Inputs()).empty());
    // WINEPREFIX may name a folder that does not exist, and it is then left out without an error.
    EXPECT_TRUE(FindWinePrefixes(h.Inputs((h.dir / "unset-prefix").string())).empty());
    // With all four folders empty, a joined path like .wine would be relative and be looked up in
    // the working folder. The result has to be empty instead.
    EXPECT_TRUE(FindWinePrefixes(PrefixSearchInputs{}).empty());
}

TEST(PrefixSearch, WinePrefixSameAsDotWineCountsOnce) {
    FakeHome h;
    h.MakePrefix(h.home / ".wine");
    std::vector<std::string> found = FindWinePrefixes(h.Inputs((h.home / ".wine/").string()));
    ASSERT_EQ(found.size(), 1u);
    // The variable comes first in the search, so its spelling is the one kept. lexically_normal
    // leaves the slash at the end in place, and ~/.wine without the slash must still be recognised
    // as the same folder.
    EXPECT_EQ(found[0], (h.home / ".wine/").lexically_normal().string());
}

TEST(PrefixSearch, SteamLibraryListedInTheOlderFormatAndXdgDataHome) {
    FakeHome h;
    const fs::path dataHome = h.dir / "data";
    const fs::path steam = dataHome / "Steam";
    const fs::path library = h.dir / "old-library";
    // In the older format a numbered key holds the library's path directly instead of a block. The
    // other two keys have values too, but these are not libraries.
    WriteFile(steam / "steamapps/libraryfolders.vdf",
              "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n\t\"ContentStatsID\"\t\t\"-1\"\n\t\"1\"\t\t\"" +
                  library.string() + "\"\n}\n");
    const fs::path prefix = h.MakePrefix(library / "steamapps/compatdata/7940/pfx");
    PrefixSearchInputs inputs = h.Inputs();
    // Steam now lies outside the home folder, and the prefix only in the library it lists. Finding
    // it takes both the data folder from the inputs and the older list format.
    inputs.dataHome = dataHome.string();
    EXPECT_EQ(FindWinePrefixes(inputs), std::vector<std::string>{prefix.string()});
}

TEST(PrefixSearch, InputsComeFromTheEnvironmentOfTheMoment) {
    TempDir dir;
    {
        ScopedEnv home("HOME", dir.str().c_str());
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        // The XDG base directory specification has relative paths ignored, so the default below
        // HOME is expected, just as for the config folder, whose variable is unset.
        ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv prefix("WINEPREFIX", "/some/prefix");
        const PrefixSearchInputs inputs = detect::PrefixSearchInputsFromEnvironment();
        EXPECT_EQ(inputs.home, dir.str());
        EXPECT_EQ(inputs.winePrefix, "/some/prefix");
        EXPECT_EQ(inputs.configHome, dir.str() + "/.config");
        EXPECT_EQ(inputs.dataHome, dir.str() + "/.local/share");
    }
    {
        ScopedEnv home("HOME", dir.str().c_str());
        ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
        ScopedEnv data("XDG_DATA_HOME", "/data");
        ScopedEnv prefix("WINEPREFIX", nullptr);
        // The second call must see the new values, so the inputs cannot be read once and then
        // kept.
        const PrefixSearchInputs inputs = detect::PrefixSearchInputsFromEnvironment();
        EXPECT_EQ(inputs.winePrefix, "");
        EXPECT_EQ(inputs.configHome, "/cfg");
        EXPECT_EQ(inputs.dataHome, "/data");
    }
}

TEST(SteamLibraryFolders, Parse) {
    struct Case { const char* what; std::string vdf; std::vector<std::string> libraries; };
    // A malformed file yields nothing at all, not the part read so far: the unclosed block
    // contains a complete path /a, yet no library is expected. Nesting is limited as well, with 20
    // further levels accepted and 5000 refused. In the older format only numbered keys count, so
    // the "1" after TimeNextStatsReport is not taken for a path.
    const Case cases[] = {
        {"current format", LibraryFolders({"/a", "/b c"}), {"/a", "/b c"}},
        {"older format", "\"LibraryFolders\" { \"TimeNextStatsReport\" \"1\" \"1\" \"/x\" \"2\" \"/y\" }", {"/x", "/y"}},
        {"escapes and comments", "// made by Steam\n\"libraryfolders\" { \"0\" { \"path\" \"/q\\\"uote\\\\d\" } }", {"/q\"uote\\d"}},
        {"unquoted tokens", "libraryfolders { 0 { path /plain } }", {"/plain"}},
        {"other top-level key", "\"other\" { \"0\" { \"path\" \"/a\" } }", {}},
        {"unclosed block", "\"libraryfolders\" { \"0\" { \"path\" \"/a\" }", {}},
        {"unterminated string", "\"libraryfolders\" { \"0\" { \"path\" \"/a } }", {}},
        {"stray closing brace", "} \"libraryfolders\" { \"0\" \"/a\" }", {}},
        {"key without value", "\"libraryfolders\" { \"0\" }", {}},
        {"nesting beyond reason", Repeat("\"k\" { ", 5000) + Repeat("} ", 5000), {}},
        {"nesting within reason", "\"libraryfolders\" { \"0\" { \"path\" \"/a\" " + Repeat("\"k\" { ", 20) +
                                      Repeat("} ", 20) + "} }", {"/a"}},
        {"opening brace first", std::string(1000, '{'), {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(detect::ParseSteamLibraryFolders(c.vdf), c.libraries) << c.what;
}

TEST(LutrisGameFile, Parse) {
    struct Case { const char* what; std::string yaml; std::optional<std::string> prefix; };
    // Only a prefix directly under game counts, not one under system or deeper under args. The
    // tilde comes back as written, because replacing it is left to the search. A missing, empty or
    // null value and a broken quote all give nullopt, so a caller never receives an empty path.
    const Case cases[] = {
        {"plain", "game:\n  exe: x.exe\n  prefix: /home/u/Games/cod4\nname: x\n", "/home/u/Games/cod4"},
        {"quoted", "game:\n  prefix: '/home/u/it''s'\n", "/home/u/it's"},
        {"double quoted", "game:\r\n  prefix: \"/home/u/a\\\"b\"\r\n", "/home/u/a\"b"},
        {"comment after", "game:\n  prefix: /p # note\n", "/p"},
        {"tilde", "game:\n  prefix: ~/Games/x\n", "~/Games/x"},
        {"not in game", "system:\n  prefix: /p\ngame:\n  exe: a\n", std::nullopt},
        {"nested deeper", "game:\n  args:\n    prefix: /p\n  exe: a\n", std::nullopt},
        {"empty value", "game:\n  prefix:\n", std::nullopt},
        {"null value", "game:\n  prefix: null\n", std::nullopt},
        {"unterminated quote", "game:\n  prefix: '/p\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(detect::ParseLutrisPrefix(c.yaml), c.prefix) << c.what;
}

TEST(HeroicGameSettings, Parse) {
    struct Case { const char* what; std::string json; std::vector<std::string> prefixes; };
    // Each winePrefix with a string value is collected in file order, whether at the top level or
    // inside a game's object. The surrogate pair d83d de00 stands for one character, 0x10000 +
    // 0x3d * 0x400 + 0x200 = U+1F600, which is f0 9f 98 80 in UTF-8. A value that is cut off or
    // has a bad escape is dropped, not returned in part.
    const Case cases[] = {
        {"one game", "{\"g\":{\"winePrefix\":\"/home/u/Games/Heroic/Prefixes/g\"}}", {"/home/u/Games/Heroic/Prefixes/g"}},
        {"spaces and escapes", "{ \"winePrefix\" : \"/a\\/b\\u00e9\\\\\" }", {"/a/b\xC3\xA9\\"}},
        {"surrogate pair", "{\"winePrefix\":\"/\\ud83d\\ude00\"}", {"/\xF0\x9F\x98\x80"}},
        {"two", "{\"a\":{\"winePrefix\":\"/1\"},\"b\":{\"winePrefix\":\"/2\"}}", {"/1", "/2"}},
        {"not a string", "{\"winePrefix\": 5, \"winePrefix\": \"/x\"}", {"/x"}},
        {"unterminated", "{\"winePrefix\": \"/x", {}},
        {"bad unicode escape", "{\"winePrefix\": \"\\u12\"}", {}},
        {"key at the end", "\"winePrefix\"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(detect::ParseHeroicWinePrefixes(c.json), c.prefixes) << c.what;
}

// The files exactly as the launchers write them (see launcher-files/make-launcher-files.py).
TEST(LauncherFiles, ReadAsTheLaunchersWriteThem) {
    using Reader = std::function<std::vector<std::string>(std::string_view)>;
    // Turns an optional result into a list of none or one, so that readers with different return
    // types fit the same Reader and the same table.
    auto some = [](std::optional<std::string> text) {
        return text ? std::vector<std::string>{*text} : std::vector<std::string>{};
    };
    const Reader lutris = [&](std::string_view t) { return some(detect::ParseLutrisPrefix(t)); };
    const Reader placeholder = [&](std::string_view t) { return some(detect::ParseBottlesPath(t, false)); };
    // The flag marks the text as a bottle.yml, whose path counts only with Custom_Path set to
    // true. A placeholder's path is taken without that condition.
    const Reader bottle = [&](std::string_view t) { return some(detect::ParseBottlesPath(t, true)); };
    const Reader heroic = [](std::string_view t) { return detect::ParseHeroicWinePrefixes(t); };
    auto replaced = [](std::string text, std::string_view from, std::string_view to) {
        // If the sample file no longer contains `from`, find gives npos and replace throws, so a
        // case cannot quietly run on unchanged text.
        return text.replace(text.find(from), from.size(), to);
    };
    const std::string cafe = "Caf\xC3\xA9", igry = "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B";
    std::string zhe;
    for (int i = 0; i < 40; ++i) zhe += "\xD0\x96";
    // An array and not a pointer, because the text has a zero byte after "/p/". Built from a
    // pointer, the string would end there after three characters. sizeof less one keeps that inner
    // zero and drops only the terminator.
    const char controls[] = "/p/\0/\x1b/\xC2\x85/\xC2\xA0/\xE2\x80\xA8/\xE2\x80\xA9/\x07/\x01/end";
    const std::string heroicPrefix = "/home/gamer/Games/Heroic/Prefixes/default/" + cafe + " \"Deluxe\" \\ Edition";

    struct Case { const char* what; std::string text; Reader read; std::vector<std::string> found; };
    // Many of these files also serve EveryLauncherLayout, but here the parser is called alone.
    // Paths therefore stay as the file has them, with the tilde, /mnt/games or /home/gamer, and
    // without pfx. Files cut short must give nothing, since half a path could name some other
    // folder.
    const Case cases[] = {
        {"Lutris, plain path folded over three lines", LauncherFile("lutris-folded.yml"), lutris,
         {"~/Games/call of duty 4 modern warfare with a folder name long enough to fold over several lines in the "
          "file that lutris writes, because the writer keeps its lines shorter than eighty columns/prefix"}},
        {"Lutris, double-quoted with \\x, \\u and \\U escapes", LauncherFile("lutris-non-ascii.yml"), lutris,
         {"~/Games/" + cafe + " " + igry + " \xF0\x9F\x98\x80/prefix"}},
        {"Lutris, double-quoted broken at a blank", LauncherFile("lutris-long-non-ascii.yml"), lutris,
         {"~/Games/" + cafe + " " + igry +
          " with a long enough name that the double quoted style breaks the line somewhere in the middle/prefix"}},
        {"Lutris, double-quoted broken inside a word", LauncherFile("lutris-unbroken.yml"), lutris,
         {"~/Games/" + zhe + "/" + std::string(70, 'x') + "/prefix"}},
        {"Lutris, single-quoted with a doubled quote", LauncherFile("lutris-single-quoted.yml"), lutris,
         {"~/Games/Dawn of War: Soulstorm #2 's prefix"}},
        {"Lutris, \\0 \\e \\N \\_ \\L \\P \\a \\x01", LauncherFile("lutris-controls.yml"), lutris,
         {std::string(controls, sizeof controls - 1)}},
        {"Lutris, CR LF line ends", replaced(LauncherFile("lutris-folded.yml"), "\n", "\r\n"), lutris,
         {"~/Games/call of duty 4 modern warfare with a folder name long enough to fold over several lines in the "
          "file that lutris writes, because the writer keeps its lines shorter than eighty columns/prefix"}},
        {"Lutris, cut inside the quoted path", LauncherFile("lutris-non-ascii.yml").substr(0, 90), lutris, {}},
        {"Bottles placeholder", LauncherFile("bottles-placeholder.yml"), placeholder, {"/mnt/games/bottles/" + igry}},
        {"Bottles bottle.yml with a custom path", LauncherFile("bottles-bottle.yml"), bottle,
         {"/mnt/games/bottles/" + cafe + "-bottle"}},
        {"Bottles bottle.yml in the bottles folder",
         replaced(LauncherFile("bottles-bottle.yml"), "Custom_Path: true", "Custom_Path: false"), bottle, {}},
        {"Heroic game settings", LauncherFile("heroic.json"), heroic, {heroicPrefix}},
        {"Heroic game settings with a byte order mark", LauncherFile("heroic-bom.json"), heroic, {heroicPrefix}},
        {"Heroic game settings cut short", LauncherFile("heroic.json").substr(0, 300), heroic, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.found) << c.what;
}

// A launcher file of any size or nesting costs bounded memory: the search runs in a child that
// may take no more than 120 MB beyond what it has, beside each file a real prefix that must
// still be found.
TEST(PrefixSearch, LauncherFilesOfAnySizeStayInBoundedMemory) {
    const auto unclosed = [](std::size_t bytes) { return std::string(bytes, '['); };
    const auto flat = [](std::string open, std::string item, std::size_t bytes) {
        std::string text = std::move(open);
        // The loop stops at the first length that reaches `bytes`, so the last item can run past
        // it by less than its own length. The extra room avoids a reallocation at the end.
        text.reserve(bytes + item.size());
        while (text.size() < bytes) text += item;
        return text;
    };
    struct Case {
        const char* what;
        const char* file;   // below the home folder
        std::string text;
    };
    // The two shapes strain a reader differently: open brackets give millions of nested levels, a
    // flat list gives millions of items. 16 MB of "[]," is 16777216 / 3, about 5.6 million items.
    // Even 32 bytes kept for each would come to some 179 MB, well over the limit.
    const Case cases[] = {
        {"Lutris, 4 MB of unclosed [", ".config/lutris/games/big-1.yml", unclosed(4u << 20)},
        {"Lutris, 4 MB of unclosed {", ".config/lutris/games/big-2.yml", std::string(4u << 20, '{')},
        {"Lutris, 4 MB of one flat list", ".config/lutris/games/big-3.yml", flat("game: [", "a,", 4u << 20)},
        {"Bottles, 2 MB of unclosed [", ".local/share/bottles/bottles/Big/bottle.yml", unclosed(2u << 20)},
        {"Heroic, 16 MB of unclosed [", ".config/heroic/GamesConfig/big.json", unclosed(16u << 20)},
        {"Heroic, 16 MB of one flat list", ".config/heroic/GamesConfig/big.json", flat("[", "[],", 16u << 20)},
    };
    for (const Case& c : cases) {
        FakeHome h;
        // Lies outside the home folder, so only the small Lutris file written below leads to it.
        // If a huge file ended the search early, this prefix would be missing from the result.
        const fs::path wanted = h.MakePrefix(h.dir / "real-prefix");
        WriteFile(h.home / c.file, c.text);
        WriteFile(h.home / ".config/lutris/games/real-0.yml", "game:\n  prefix: " + wanted.string() + "\n");
        const auto outcome = testing_support::RunWithWatchdog(
            [&] {
                // Set inside the child, so the test program itself keeps its memory. The case's
                // text is already loaded at this point and does not count towards the 120 MB.
                testing_support::LimitFurtherMemory(120u << 20);
                const std::vector<std::string> found = FindWinePrefixes(h.Inputs());
                // The verdict travels as the exit code, because an EXPECT that failed in the child
                // would not be recorded in the parent. The list must hold exactly this one prefix.
                return found == std::vector<std::string>{wanted.string()} ? 0 : 1;
            },
            std::chrono::seconds(120));
        // Three separate checks tell the ways of failing apart: running too long, dying from a
        // signal such as a stack overflow, and finishing with the wrong answer.
        EXPECT_TRUE(outcome.finished) << c.what << ": still running after 120 s";
        EXPECT_TRUE(outcome.exited) << c.what << ": ended by a signal";
        EXPECT_EQ(outcome.code, 0) << c.what << " (125: out of memory, 1: the real prefix was not found)";
    }
}

} // namespace
