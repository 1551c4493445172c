/*
 * Checks the rules for taking paths apart, comparing and joining them, as tables of inputs and
 * expected results. The rules work on text: the style, Windows or POSIX, is an argument, so both
 * sets of rules are tested on whichever system runs the tests, and the paths need not exist. The
 * helpers run a table against one style and put the path into the failure message. Only the last
 * test asks for the host's own style.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PathRules.h"

using namespace platform;

namespace {

// The expected parts of one path. In the tables below, drive, directory, baseName and extension
// written one after the other give the path back unchanged, separators and dots included.
struct SplitCase {
    const char* path;
    const char* drive;
    const char* directory;
    const char* baseName;
    const char* extension;
};

void ExpectSplits(const std::vector<SplitCase>& cases, const PathStyle& style) {
    // EXPECT rather than ASSERT, so one wrong row does not hide the results of the rows after it.
    for (const auto& c : cases) {
        PathParts parts = SplitPath(c.path, style);
        EXPECT_EQ(parts.drive, c.drive) << c.path;
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.baseName, c.baseName) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
    }
}

// The order matters: path is the one that may lie inside folder, and swapping the two changes the
// answer unless they name the same place.
struct InsideCase {
    const char* path;
    const char* folder;
    bool inside;
};

void ExpectInside(const std::vector<InsideCase>& cases, const PathStyle& style) {
    for (const auto& c : cases)
        EXPECT_EQ(IsSameOrInside(c.path, c.folder, style), c.inside) << c.path << " in " << c.folder;
}

} // namespace

// The extension starts at the last dot of the last component: archive.tar.gz gives ".gz", the dot
// in dir.d does not count, ".cfg" is all extension and "name." has the extension ".". A folder
// written without a closing separator is split like a file, so Cfg becomes the base name. A
// network path has no drive; its server and share stay in the directory.
TEST(SplitPath, WindowsPaths) {
    ExpectSplits({
                     {R"(C:\Games\Cfg\player.cfg)", "C:", R"(\Games\Cfg\)", "player", ".cfg"},
                     {R"(C:\Games\Cfg)", "C:", R"(\Games\)", "Cfg", ""},
                     {R"(C:\)", "C:", R"(\)", "", ""},
                     {"C:", "C:", "", "", ""},
                     {R"(C:\Games\a)", "C:", R"(\Games\)", "a", ""},
                     {R"(C:\Games\.cfg)", "C:", R"(\Games\)", "", ".cfg"},
                     {R"(C:\Games\archive.tar.gz)", "C:", R"(\Games\)", "archive.tar", ".gz"},
                     {R"(C:\dir.d\file)", "C:", R"(\dir.d\)", "file", ""},
                     {R"(C:\Games\name.)", "C:", R"(\Games\)", "name", "."},
                     {"C:/Games/Cfg/player.cfg", "C:", "/Games/Cfg/", "player", ".cfg"},
                     {R"(C:\Games/mixed\x.y)", "C:", R"(\Games/mixed\)", "x", ".y"},
                     {"player.cfg", "", "", "player", ".cfg"},
                     {R"(\\server\share\f.txt)", "", R"(\\server\share\)", "f", ".txt"},
                     {"", "", "", "", ""},
                     {"x:", "x:", "", "", ""},
                     {"1", "", "", "1", ""},
                 },
                 kWindowsPaths);
}

// A backslash is an ordinary character here, so C:\Games\x.cfg is a single name without a
// directory, and only its last dot splits it.
TEST(SplitPath, PosixPaths) {
    ExpectSplits({
                     {"/home/player/.game/player.cfg", "", "/home/player/.game/", "player", ".cfg"},
                     {"/home/player/Cfg", "", "/home/player/", "Cfg", ""},
                     {"/", "", "/", "", ""},
                     {"/home/player/.bashrc", "", "/home/player/", "", ".bashrc"},
                     {"relative/file.txt", "", "relative/", "file", ".txt"},
                     // No drives and no backslash separators in this style.
                     {R"(C:\Games\x.cfg)", "", "", R"(C:\Games\x)", ".cfg"},
                     {R"(/a\b/c)", "", R"(/a\b/)", "c", ""},
                     {"", "", "", "", ""},
                 },
                 kPosixPaths);
}

// Whole components are compared, so C:\ab is not inside C:\a although the text begins alike.
// Repeated and trailing separators do not count, and both slashes are equal. Dots are resolved
// first: C:\a\..\b becomes C:\b and is outside C:\a, while C:\..\..\a cannot climb above the root
// and becomes C:\a. A relative path is not inside an absolute one, and an empty path or folder
// gives false.
TEST(IsSameOrInside, WindowsPathsCompareComponentsIgnoringCase) {
    ExpectInside({
                     {R"(C:\a)", R"(C:\a)", true},
                     {R"(C:\a\b)", R"(C:\a)", true},
                     {R"(C:\ab)", R"(C:\a)", false},
                     {R"(C:\a)", R"(C:\ab)", false},
                     {R"(C:\a)", R"(C:\a\b)", false},
                     {R"(c:\WINDOWS\system32)", R"(C:\Windows)", true},
                     {R"(C:\Windows2)", R"(C:\Windows)", false},
                     {R"(C:\a\)", R"(C:\a)", true},
                     {R"(C:\a)", R"(C:\a\)", true},
                     {R"(C:\\a\\\b)", R"(C:\a)", true},
                     {"C:/a/b", R"(C:\a)", true},
                     {R"(D:\a)", R"(C:\a)", false},
                     {R"(C:\x)", R"(C:\)", true},
                     {R"(C:\x)", "C:", true},
                     {R"(C:\a\..\b)", R"(C:\a)", false},
                     {R"(C:\b\..\a\c)", R"(C:\a)", true},
                     {R"(C:\a\.\b)", R"(C:\a)", true},
                     {R"(C:\..\..\a)", R"(C:\a)", true},
                     {R"(a\b)", R"(C:\a)", false},
                     {R"(a\b)", "a", true},
                     {R"(C:\a)", "", false},
                     {"", R"(C:\a)", false},
                     // Only ASCII letters fold: other bytes must match exactly.
                     {"C:\\\xC3\xA9t\xC3\xA9", "C:\\\xC3\x89T\xC3\x89", false},
                     {"C:\\\xC3\xA9T\xC3\xA9", "C:\\\xC3\xA9t\xC3\xA9", true},
                 },
                 kWindowsPaths);
}

// Case matters here, so /A/b is not inside /a. Resolving the dots works both ways: /usr/../home/u
// leaves /usr, and /home/u/../../usr/lib ends up in it. The root holds itself and /x, but an empty
// folder does not hold /a.
TEST(IsSameOrInside, PosixPathsCompareComponentsWithCase) {
    ExpectInside({
                     {"/a", "/a", true},
                     {"/a/b", "/a", true},
                     {"/ab", "/a", false},
                     {"/a", "/ab", false},
                     {"/A/b", "/a", false},
                     {"//a///b/", "/a", true},
                     {"/a", "/a/", true},
                     {"/x", "/", true},
                     {"/", "/", true},
                     {"/usr/../home/u", "/usr", false},
                     {"/home/u/../../usr/lib", "/usr", true},
                     {"/a/./b", "/a", true},
                     {"a/b", "/a", false},
                     {"a/b", "a", true},
                     {R"(/a\b)", "/a", false},
                     {"/a", "", false},
                 },
                 kPosixPaths);
}

// In these rows the Windows answer goes with the length: three characters or fewer are true, so
// "/ab" is and "////" is not. The POSIX answer is true for the empty path and for nothing but
// slashes, however many, so "////" is and "/a" is not.
TEST(IsRootOrShorter, GuardsDriveRootsAndTheFileSystemRoot) {
    struct Case {
        const char* path;
        bool windows;
        bool posix;
    };
    const std::vector<Case> cases = {
        {"", true, true},       {"C:", true, false},   {R"(C:\)", true, false}, {"/", true, true},
        {"//", true, true},     {"///", true, true},   {"/a", true, false},     {R"(C:\a)", false, false},
        {"/ab", true, false},   {"/abc", false, false}, {"////", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsRootOrShorter(c.path, kWindowsPaths), c.windows) << c.path;
        EXPECT_EQ(IsRootOrShorter(c.path, kPosixPaths), c.posix) << c.path;
    }
}

TEST(IsSeparator, WindowsTakesBothSlashesPosixOnlyOne) {
    EXPECT_TRUE(IsSeparator('\\', kWindowsPaths));
    EXPECT_TRUE(IsSeparator('/', kWindowsPaths));
    EXPECT_TRUE(IsSeparator('/', kPosixPaths));
    EXPECT_FALSE(IsSeparator('\\', kPosixPaths));
    // The colon ends a drive but does not separate components.
    EXPECT_FALSE(IsSeparator(':', kWindowsPaths));
}

// The separator is added even if the base already ends in one, so "/" and "Solo" give "//Solo",
// and two empty strings give "/". IsSameOrInside() ignores such doubled separators, but a plain
// text comparison would not.
TEST(JoinPath, AddsOneSeparatorWithoutLookingAtTheBase) {
    EXPECT_EQ(JoinPath(R"(D:\Tools)", "Deathmatch", kWindowsPaths), R"(D:\Tools\Deathmatch)");
    EXPECT_EQ(JoinPath(R"(D:\)", "Deathmatch", kWindowsPaths), R"(D:\\Deathmatch)");
    EXPECT_EQ(JoinPath("/srv/tools", "Solo", kPosixPaths), "/srv/tools/Solo");
    EXPECT_EQ(JoinPath("/", "Solo", kPosixPaths), "//Solo");
    EXPECT_EQ(JoinPath("", "", kPosixPaths), "/");
}

TEST(EqualsIgnoreAsciiCase, FoldsOnlyAsciiLetters) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Upper and lower case ASCII letters differ by 0x20, but so do "@" (0x40) and "`" (0x60), and
    // the bytes 0xA9 and 0x89 in the accented letters. Folding by that bit alone would make these
    // pairs equal.
    const std::vector<Case> cases = {
        {"Brindlecast_HELP.txt", "brindlecast_help.TXT", true},
        {"abc", "abcd", false},
        {"", "", true},
        {"[", "{", false},   // 0x5B and 0x7B differ by the case bit but are not letters
        {"@", "`", false},
        {"\xC3\xA9", "\xC3\x89", false},
        {"\xC3\xA9", "\xC3\xA9", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EqualsIgnoreAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// Drive letters and the backslash go together.
TEST(HostPathStyle, MatchesTheSeparator) {
    EXPECT_EQ(HostSeparator(), HostPathStyle().separator);
    EXPECT_EQ(HostPathStyle().driveLetters, HostSeparator() == '\\');
}
