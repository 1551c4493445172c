/*
 * Checks the search for Wine prefixes against a made-up home folder, then the parts it rests on.
 * The search tests build launcher files and prefixes on disk, hand the folder locations to
 * FindWinePrefixes as plain inputs, and compare the returned list, order included. One test covers
 * how those inputs are read from environment variables. The remaining tables give the parsers for
 * Steam, Lutris and Heroic files text directly, with malformed input expected to yield nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WinePrefixSearch.h"
#include "tests/presets/WinePrefixFixture.h"
#include "tests/support/TempDir.h"

using platform::FindWinePrefixes;
using platform::PrefixSearchInputs;
using presets_testing::FakePrefix;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

// A home folder in a temporary folder, with the XDG defaults under it.
struct FakeHome {
    // Must stay above `home`: members are initialised in declaration order, and `home` is built
    // from this folder.
    TempDir dir;
    fs::path home = dir / "home";
    // Returns a fresh value, so a test can replace one field afterwards, as the XDG_DATA_HOME test
    // does with dataHome.
    PrefixSearchInputs Inputs(std::string winePrefix = "") const {
        return {home.string(), std::move(winePrefix), (home / ".config").string(), (home / ".local/share").string()};
    }
    // Saves the prefix to disk and returns the same path, which lets a test create a prefix and
    // list it as expected in one expression.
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

// Builds the newer layout, where a numbered block holds a "path" key. The paths go in unescaped,
// so they must not contain quotes or backslashes.
std::string LibraryFolders(const std::vector<std::string>& paths) {
    std::string vdf = "\"libraryfolders\"\n{\n";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        vdf += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + paths[i] +
               "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"123\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"7940\"\t\t\"1\"\n\t\t}\n\t}\n";
    }
    return vdf + "}\n";
}

TEST(PrefixSearch, EveryPlaceInItsOrder) {
    FakeHome h;
    const fs::path& home = h.home;
    const fs::path steam = home / ".local/share/Steam";
    const fs::path library2 = h.dir / "disk2/SteamLibrary";
    // Steam lists its own folder as library 0 as well, so its prefixes can be reached through this
    // entry and through the link below.
    WriteFile(steam / "steamapps/libraryfolders.vdf", LibraryFolders({steam.string(), library2.string()}));
    // ~/.steam/steam is a link to the same Steam: its prefixes are listed once.
    fs::create_directories(home / ".steam");
    // The target exists by now because the file above was written into it. Prefixes created
    // through the link below land in this same folder.
    fs::create_directory_symlink(steam, home / ".steam/steam");

    // A braced list is evaluated left to right, and the calls create the prefixes while the list
    // records the wanted order. 7940 stands before 10090 to tell numeric from text order, since
    // "10090" sorts first as text. The Steam entries are spelled through ~/.steam/steam, so that
    // is the spelling the search must keep for the duplicate.
    std::vector<fs::path> expected = {
        h.MakePrefix(h.dir / "custom"),                                    // $WINEPREFIX
        h.MakePrefix(home / ".wine"),
        h.MakePrefix(home / ".steam/steam/steamapps/compatdata/7940/pfx"),
        h.MakePrefix(home / ".steam/steam/steamapps/compatdata/10090/pfx"),  // numeric order
        h.MakePrefix(library2 / "steamapps/compatdata/4540/pfx"),
        h.MakePrefix(home / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/475150/pfx"),
        h.MakePrefix(h.dir / "lutris-prefix"),
        h.MakePrefix(home / "Games/diablo-ii"),
        h.MakePrefix(h.dir / "heroic/game/pfx"),
        h.MakePrefix(home / "Games/Heroic/Prefixes/default/Other"),
        h.MakePrefix(home / ".local/share/bottles/bottles/Gaming"),
        h.MakePrefix(home / ".var/app/com.usebottles.bottles/data/bottles/bottles/Flat"),
    };
    // The file has two `prefix` keys; the one under `game` counts and the one under `system` must
    // not turn up.
    WriteFile(home / ".config/lutris/games/cod4-1700000000.yml",
              "game:\n  exe: drive_c/Games/iw3mp.exe\n  prefix: " + (h.dir / "lutris-prefix").string() +
                  "\nsystem:\n  prefix: /ignored\n");
    // The setting names heroic/game while the expected prefix is heroic/game/pfx, so the search
    // has to look into the pfx folder below the configured one.
    WriteFile(home / ".config/heroic/GamesConfig/abc.json",
              "{\n  \"abc\": {\n    \"winePrefix\": \"" + (h.dir / "heroic/game").string() + "\",\n    \"wineVersion\": {}\n  }\n}\n");
    // Folders that are not prefixes are left out.
    fs::create_directories(home / ".local/share/Steam/steamapps/compatdata/228980/pfx");
    // Neither a folder called pfx nor a drive_c inside a folder is enough to count as a prefix;
    // these two lack what FakePrefix saves.
    fs::create_directories(home / "Games/not-a-prefix/drive_c");

    std::vector<std::string> found = FindWinePrefixes(h.Inputs((h.dir / "custom").string()));
    std::vector<std::string> wanted;
    for (const fs::path& p : expected) wanted.push_back(p.string());
    EXPECT_EQ(found, wanted);
}

TEST(PrefixSearch, NothingAnywhere) {
    FakeHome h;
    fs::create_directories(h.home);
    EXPECT_TRUE(FindWinePrefixes(h.Inputs()).empty());
    // WINEPREFIX may name a folder that does not exist; it must be dropped, not listed as given.
    EXPECT_TRUE(FindWinePrefixes(h.Inputs((h.dir / "unset-prefix").string())).empty());
    EXPECT_TRUE(FindWinePrefixes(PrefixSearchInputs{}).empty());
}

TEST(PrefixSearch, WinePrefixSameAsDotWineCountsOnce) {
    FakeHome h;
    h.MakePrefix(h.home / ".wine");
    // The trailing slash makes the two spellings differ as text, so comparing plain strings would
    // list the folder twice.
    std::vector<std::string> found = FindWinePrefixes(h.Inputs((h.home / ".wine/").string()));
    ASSERT_EQ(found.size(), 1u);
    // lexically_normal keeps a trailing slash, so the spelling from WINEPREFIX is the one that
    // survives.
    EXPECT_EQ(found[0], (h.home / ".wine/").lexically_normal().string());
}

TEST(PrefixSearch, SteamLibraryListedInTheOlderFormatAndXdgDataHome) {
    FakeHome h;
    const fs::path dataHome = h.dir / "data";
    const fs::path steam = dataHome / "Steam";
    const fs::path library = h.dir / "old-library";
    // In this layout the number maps straight to the path. The other keys also have string values,
    // so the reader must not take "1700000000" or "-1" for a library.
    WriteFile(steam / "steamapps/libraryfolders.vdf",
              "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n\t\"ContentStatsID\"\t\t\"-1\"\n\t\"1\"\t\t\"" +
                  library.string() + "\"\n}\n");
    const fs::path prefix = h.MakePrefix(library / "steamapps/compatdata/7940/pfx");
    PrefixSearchInputs inputs = h.Inputs();
    // The default data folder holds no Steam here, so the prefix can be reached only if this field
    // is followed.
    inputs.dataHome = dataHome.string();
    EXPECT_EQ(FindWinePrefixes(inputs), std::vector<std::string>{prefix.string()});
}

TEST(PrefixSearch, InputsComeFromTheEnvironmentOfTheMoment) {
    TempDir dir;
    {
        ScopedEnv home("HOME", dir.str().c_str());
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        // A relative value does not count: the expected dataHome below is the default under HOME.
        ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv prefix("WINEPREFIX", "/some/prefix");
        // Has to run inside the block, while the ScopedEnv objects are alive.
        const PrefixSearchInputs inputs = platform::PrefixSearchInputsFromEnvironment();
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
        const PrefixSearchInputs inputs = platform::PrefixSearchInputsFromEnvironment();
        EXPECT_EQ(inputs.winePrefix, "");
        EXPECT_EQ(inputs.configHome, "/cfg");
        EXPECT_EQ(inputs.dataHome, "/data");
    }
}

TEST(SteamLibraryFolders, Parse) {
    struct Case { const char* what; std::string vdf; std::vector<std::string> libraries; };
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
    for (const Case& c : cases) EXPECT_EQ(platform::ParseSteamLibraryFolders(c.vdf), c.libraries) << c.what;
}

TEST(LutrisGameFile, Parse) {
    struct Case { const char* what; std::string yaml; std::optional<std::string> prefix; };
    // A prefix counts only as a direct child of `game`, so one under `args` is passed over. YAML
    // quoting applies: '' inside single quotes is one quote, and a blank followed by # starts a
    // comment. The tilde comes back unexpanded.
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
    for (const Case& c : cases) EXPECT_EQ(platform::ParseLutrisPrefix(c.yaml), c.prefix) << c.what;
}

TEST(HeroicGameSettings, Parse) {
    struct Case { const char* what; std::string json; std::vector<std::string> prefixes; };
    // The key is found at the top level or inside a game's object, and results keep the order of
    // the text. A value that is not a string is skipped and the reading goes on. The pair d83d
    // de00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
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
    for (const Case& c : cases) EXPECT_EQ(platform::ParseHeroicWinePrefixes(c.json), c.prefixes) << c.what;
}

} // namespace
