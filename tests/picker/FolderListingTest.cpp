/*
 * Checks the functions that read a folder, order its entries and turn file names into paths and
 * display text. Tests that need a disk build a fresh TempDir and list it through List, which
 * reduces the entries to strings such as "D Alpha" or "F b.txt", so one vector comparison covers
 * kind, name and order together. The other tests hand byte strings straight to the function and
 * compare the bytes that come back. Names count as raw bytes throughout: they may hold newlines or
 * bytes that are not UTF-8.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "picker/FolderListing.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace picker;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The prefix makes the kind part of the compared text, so a folder reported as a file fails the
// test even when its name and place are right.
std::vector<std::string> Names(const std::vector<FolderEntry>& entries) {
    std::vector<std::string> names;
    for (const FolderEntry& entry : entries)
        names.push_back((entry.isFolder ? "D " : "F ") + entry.name);
    return names;
}

// EXPECT rather than ASSERT, because ASSERT can only return from a void function. After a failed
// listing the names are still returned, and the caller's comparison then shows what was in them.
std::vector<std::string> List(const fs::path& folder, ListingOptions options) {
    std::vector<FolderEntry> entries;
    EXPECT_TRUE(ListFolder(folder.string(), options, entries)) << folder;
    return Names(entries);
}

// Starting point for tests that then tighten a single option, so that a changed result can be
// traced to that option.
ListingOptions ShowEverything() {
    ListingOptions options;
    options.folderHideAttributes = kHideNothing;
    options.fileHideAttributes = kHideNothing;
    options.listFiles = true;
    return options;
}

} // namespace

TEST(FolderListing, FoldersFirstThenFilesEachWithoutRegardToCase) {
    TempDir dir;
    // Created out of order and in mixed case. Plain byte order would put "Beta2" before "beta";
    // with case ignored "beta" is a prefix of "Beta2" and comes first.
    for (const char* folder : {"beta", "Alpha", "gamma", "Beta2"})
        fs::create_directory(dir / folder);
    for (const char* file : {"b.txt", "A.txt", "C.txt", "a.TXT2"})
        WriteFile(dir / file, "x");

    EXPECT_EQ(List(dir.path(), ShowEverything()),
              (std::vector<std::string>{"D Alpha", "D beta", "D Beta2", "D gamma", "F A.txt",
                                        "F a.TXT2", "F b.txt", "F C.txt"}));
}

TEST(FolderListing, HiddenEntriesFollowTheHideAttributes) {
    TempDir dir;
    fs::create_directory(dir / ".config");
    fs::create_directory(dir / "Games");
    WriteFile(dir / ".profile", "x");
    WriteFile(dir / "notes.txt", "x");

    EXPECT_EQ(List(dir.path(), ShowEverything()),
              (std::vector<std::string>{"D .config", "D Games", "F .profile", "F notes.txt"}));

    // Untouched defaults hide dot names of both kinds. Only listFiles is set, so that the file
    // half of the rule shows in the result too.
    ListingOptions defaults;
    defaults.listFiles = true;
    EXPECT_EQ(List(dir.path(), defaults), (std::vector<std::string>{"D Games", "F notes.txt"}));

    // The two masks work apart from each other: with only the file mask set, .profile disappears
    // while the folder .config stays.
    ListingOptions hideFilesOnly = ShowEverything();
    hideFilesOnly.fileHideAttributes = kHideHidden;
    EXPECT_EQ(List(dir.path(), hideFilesOnly),
              (std::vector<std::string>{"D .config", "D Games", "F notes.txt"}));

    ListingOptions foldersOnly = ShowEverything();
    foldersOnly.listFiles = false;
    EXPECT_EQ(List(dir.path(), foldersOnly), (std::vector<std::string>{"D .config", "D Games"}));
}

TEST(FolderListing, OddEntriesAreListedWithoutHarm) {
    TempDir dir;
    fs::create_directory(dir / "real");
    // The first link doubles as a probe. Where it cannot be made the test ends here, before the
    // std::filesystem calls below, which would throw.
    if (!testing_support::TryCreateSymlink(dir / "real", dir / "link-to-folder", true))
        GTEST_SKIP() << "symbolic links cannot be made here";
    // The target is never created, so nothing can tell what kind of entry this is; it is expected
    // among the files.
    fs::create_symlink(dir / "gone", dir / "dangling");
    // A relative target is resolved from the folder holding the link, so "self" leads back to the
    // listed folder itself. It must appear as one folder entry and not be followed.
    fs::create_directory_symlink(".", dir / "self");
    WriteFile(dir / "line\nbreak", "x");
    // A lone 0xE9 byte is "é" in Latin-1 but not valid UTF-8. The listing has to hand back exactly
    // these bytes, or the file could not be opened by the name it was listed under.
    WriteFile(dir / std::string("latin1-\xe9t\xe9"), "x");

    EXPECT_EQ(List(dir.path(), ShowEverything()),
              (std::vector<std::string>{"D link-to-folder", "D real", "D self", "F dangling",
                                        std::string("F latin1-\xe9t\xe9"), "F line\nbreak"}));
}

TEST(FolderListing, FoldersThatCannotBeReadGiveNothing) {
    TempDir dir;
    WriteFile(dir / "file", "x");
    // The made-up entry shows that a failing call empties the vector, so a caller cannot mistake
    // old contents for the new folder's.
    std::vector<FolderEntry> entries{{"stale", true}};
    EXPECT_FALSE(ListFolder((dir / "missing").string(), ShowEverything(), entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(ListFolder((dir / "file").string(), ShowEverything(), entries));
    EXPECT_FALSE(ListFolder("", ShowEverything(), entries));

    fs::create_directory(dir / "vanishing");
    // The path is taken while the folder exists and used after it is gone, as when a folder is
    // deleted between being shown and being opened.
    const std::string vanished = (dir / "vanishing").string();
    fs::remove(vanished);
    EXPECT_FALSE(ListFolder(vanished, ShowEverything(), entries));
}

TEST(FolderListing, NameOrderIgnoresCase) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Digits compare as characters, not as numbers: "file10" and "file9" first differ at '1'
    // against '9', so "file10" is less. Some pairs also appear turned round, which would catch an
    // order that calls both names less than each other.
    const Case cases[] = {
        {"apple", "Banana", true},
        {"Banana", "apple", false},
        {"A", "a", true},  // equal but for case: byte order keeps the order total
        {"a", "A", false},
        {"file10", "file9", true},
        {"Zebra", "\xc3\xa4rger", true},              // "ärger": beyond z
        {"\xc3\x84rger", "\xc3\xa4rgerlich", true},   // "Ärger" < "ärgerlich"
        {"\xc3\xa4rgerlich", "\xc3\x84RGER", false},
        {"\xd0\x90\xd0\xb1", "\xd0\xb0\xd0\x92", true},  // Cyrillic "Аб" < "аВ"
        {"!bang", ".hidden", true},
        {".hidden", "/", true},
        {"/", "games", true},
        {"name\xff", "name\xfe", false},  // bytes that are not UTF-8 still order
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(FolderListing, SortingAgreesWithNameOrderWhereNamesShareTheirStart) {
    // Big folders hold names that differ only late ("config_000123.cfg"), only in case, or where
    // one is the start of another: the sort must give exactly the order of NameLess, folders first.
    std::vector<FolderEntry> entries;
    // Joined to the eight-byte start "config_0", the ends "12345678" and "12345679" give names
    // that differ only in their sixteenth byte, and "1234567" gives one that stops just before it.
    const char* ends[] = {"", "1", "1.cfg", "10", "A", "a", "B", "\xc3\x84", "\xc3\xa4", "\xff", "\x01",
                          "9.CFG", "12345678", "12345679", "1234567", "1234567A"};
    for (const char* end : ends) {
        for (const char* start : {"config_0", "Config_0", "CONFIG_0"})
            entries.push_back({std::string(start) + end, false});
        // These are folders, pushed in turn with the files above, so the sort has to separate the
        // kinds as well as order the names.
        for (const char* start : {"\xc3\x84rger ", "\xc3\xa4rger "})
            entries.push_back({std::string(start) + end, true});
    }
    std::vector<FolderEntry> expected = entries;
    // The reference order. Sixteen ends on five starts give eighty different names, and NameLess
    // ranks even names that differ only in case, so there is one right sequence and it does not
    // matter that std::sort is not stable.
    std::sort(expected.begin(), expected.end(), [](const FolderEntry& a, const FolderEntry& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return NameLess(a.name, b.name);
    });
    // From every starting order: reversed, and as given.
    std::vector<FolderEntry> reversed(entries.rbegin(), entries.rend());
    // Sorts in place, so the reversed copy has to be taken before this call; afterwards the order
    // as given is lost.
    SortEntries(entries);
    SortEntries(reversed);
    EXPECT_EQ(Names(entries), Names(expected));
    EXPECT_EQ(Names(reversed), Names(expected));
}

TEST(FolderListing, FoldedNames) {
    // The literals are split before "d" because a hex escape takes in every hex digit that
    // follows, and "d" is one. The × sign sits among the Latin-1 capitals, where adding 0x20 would
    // wrongly turn it into ÷. In the last case the stray byte passes through and the letters on
    // both sides still fold.
    const std::pair<std::string, std::string> cases[] = {
        {"MiXeD.TxT", "mixed.txt"},
        {"\xc3\x84\xc3\x96\xc3\x9c", "\xc3\xa4\xc3\xb6\xc3\xbc"},  // ÄÖÜ
        {"\xc3\x97", "\xc3\x97"},                                  // × stays
        {"\xc5\x81\xc3\xb3" "d\xc5\xba", "\xc5\x82\xc3\xb3" "d\xc5\xba"},  // Łódź
        {"\xce\xa3", "\xcf\x83"},                                  // Σ
        {"A\xffZ", "a\xffz"},
    };
    for (const auto& [name, folded] : cases)
        EXPECT_EQ(FoldedName(name), folded) << name;
}

#ifndef _WIN32
// POSIX paths; the Windows forms are tested with the drives (TreeLayoutTest).
TEST(FolderListing, ChildPathDoesNotDoubleTheSeparator) {
    // A separator is added only where the folder does not end in one: "/media/usb/" takes "Games"
    // directly, "/home/u" gets a slash first.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"/", "usr", "/usr"},
        {"/home/u", "x.cfg", "/home/u/x.cfg"},
        {"/media/usb/", "Games", "/media/usb/Games"},
    };
    for (const auto& [folder, name, path] : cases)
        EXPECT_EQ(ChildPath(folder, name), path);
}
#endif

TEST(FolderListing, PathComponents) {
    // Leading, trailing and repeated slashes produce no empty parts, so "/" and "" both give an
    // empty list and cannot be told apart by their parts. Spaces and newlines belong to the name.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"/", {}},
        {"", {}},
        {"/a/b", {"a", "b"}},
        {"//a///b/", {"a", "b"}},
        {"/a b/c\nd", {"a b", "c\nd"}},
    };
    for (const auto& [path, parts] : cases)
        EXPECT_EQ(PathComponents(path), parts) << path;
}

TEST(FolderListing, DisplayTextIsValidUtf8) {
    // U+FFFD, the Unicode replacement character, encoded as UTF-8.
    const std::string replacement = "\xef\xbf\xbd";
    // Each byte that cannot be decoded gets its own replacement, so the cut sequence E2 82 gives
    // two and the surrogate ED A0 80 three. Newline and tab are valid UTF-8 but are replaced as
    // well. The result is for showing only: different names can end up with the same text, so it
    // cannot serve as a path.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/user/Games", "/home/user/Games"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xf0\x9f\x8e\xae pad", "\xf0\x9f\x8e\xae pad"},
        {"caf\xe9", "caf" + replacement},
        {"line\nbreak", "line" + replacement + "break"},
        {"tab\there", "tab" + replacement + "here"},
        {"\xc0\xaf", replacement + replacement},      // overlong
        {"\xed\xa0\x80", replacement + replacement + replacement},  // surrogate
        {"cut\xe2\x82", "cut" + replacement + replacement},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(DisplayText(bytes), text) << bytes;
}
