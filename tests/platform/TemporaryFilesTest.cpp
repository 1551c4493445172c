// The names copies write under before a file takes its own, and the removal of killed copies'
// leftovers, on real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/TemporaryFiles.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

// The whole name has to match: the prefix in lower case, sixteen lower-case hex digits and ".tmp",
// with nothing before or after. The near misses matter because RemoveLeftoverTemporaryFiles()
// deletes by name, and a looser match would take files of the user.
TEST(TemporaryFiles, OnlyTheExactPatternIsOurs) {
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {".brindlecast-0123456789abcdef.tmp", true},
        {".brindlecast-ffffffffffffffff.tmp", true},
        {".brindlecast-0123456789ABCDEF.tmp", false},
        {".brindlecast-0123456789abcde.tmp", false},
        {".brindlecast-0123456789abcdef0.tmp", false},
        {".brindlecast-0123456789abcdeg.tmp", false},
        {".brindlecast-0123456789abcdef.tmpx", false},
        {".brindlecast-0123456789abcdef.TMP", false},
        {"brindlecast-0123456789abcdef.tmp", false},
        {"x.brindlecast-0123456789abcdef.tmp", false},
        {".Brindlecast-0123456789abcdef.tmp", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::IsTemporaryFileName(c.name), c.ours) << c.name;

    // The set drops duplicates, so a size of 100 below means that no name was handed out twice.
    std::set<std::string> names;
    for (int i = 0; i < 100; ++i) {
        const std::string name = platform::NewTemporaryFileName();
        EXPECT_TRUE(platform::IsTemporaryFileName(name)) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 100u);
}

TEST(TemporaryFiles, LeftoversAreRemovedThroughoutTheTreeAndNothingElse) {
    TempDir dir;
    // The tree to clean is a subfolder, which leaves room beside it for the folder that must stay
    // untouched.
    const fs::path root = dir / "live";
    const char* leftover = ".brindlecast-00000000deadbeef.tmp";
    const char* lookalike = ".brindlecast-0000000deadbeef.tmp";   // one digit short
    // Nothing is written into a/b itself, so the removal has to pass through a folder without
    // leftovers to reach c.
    for (const fs::path& folder : {root, root / "a", root / "a" / "b" / "c"}) {
        WriteFile(folder / leftover, "left by a killed copy");
        WriteFile(folder / lookalike, "the user's");
        WriteFile(folder / "settings.ini", "kept");
    }
    // A folder of that name is no file of ours; what is inside is looked at as usual.
    WriteFile(root / ".brindlecast-1111111111111111.tmp" / leftover, "left by a killed copy");
    // Nothing outside the tree is touched, not even through a link.
    WriteFile(dir / "outside" / leftover, "outside");
    // Where the link cannot be made, the rest of the test still runs and only the check of the
    // link is left out.
    const bool links = testing_support::TryCreateSymlink(dir / "outside", root / "link", true);

    std::string failed;
    EXPECT_TRUE(platform::RemoveLeftoverTemporaryFiles(root.string(), &failed)) << failed;

    for (const fs::path& folder : {root, root / "a", root / "a" / "b" / "c"}) {
        EXPECT_FALSE(fs::exists(folder / leftover)) << folder;
        EXPECT_TRUE(fs::exists(folder / lookalike)) << folder;
        EXPECT_TRUE(fs::exists(folder / "settings.ini")) << folder;
    }
    // The folder stays although its name fits the pattern, while the leftover file inside it goes.
    EXPECT_TRUE(fs::is_directory(root / ".brindlecast-1111111111111111.tmp"));
    EXPECT_FALSE(fs::exists(root / ".brindlecast-1111111111111111.tmp" / leftover));
    // Following root/link would have deleted this file, whose name fits the pattern.
    EXPECT_TRUE(fs::exists(dir / "outside" / leftover));
    if (links) {
        EXPECT_TRUE(fs::is_symlink(root / "link"));
    }

    // A missing folder has no leftovers, so this counts as success. The second argument, which
    // receives text for a failure message above, may be left out.
    EXPECT_TRUE(platform::RemoveLeftoverTemporaryFiles((dir / "missing").string()));
}

} // namespace
