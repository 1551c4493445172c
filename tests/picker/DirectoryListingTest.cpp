/*
 * Checks directory listing and path resolution against real files, folders and symbolic links made
 * in a fresh temporary folder for each test. The first test looks entries up by name, so it
 * doesn't depend on listing order. Tests that need links skip where none can be made, and the
 * permission test hands its verdict back from a child process as an exit code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/DirectoryListing.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The result points into the vector, so it holds only while that stays unchanged; null means no
// such name.
const platform::DirectoryEntry* Find(const std::vector<platform::DirectoryEntry>& entries,
                                     const std::string& name) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const platform::DirectoryEntry& e) { return e.name == name; });
    return it == entries.end() ? nullptr : &*it;
}

} // namespace

TEST(DirectoryListing, KindsOfEntries) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    WriteFile(dir / "file", "x");
    // Doubles as a probe: the create_symlink calls below throw on failure.
    if (!testing_support::TryCreateSymlink(dir / "folder", dir / "to-folder", true))
        GTEST_SKIP() << "symbolic links cannot be made here";
    fs::create_symlink(dir / "file", dir / "to-file");
    fs::create_symlink(dir / "nowhere", dir / "dangling");

    std::vector<platform::DirectoryEntry> entries;
    ASSERT_TRUE(platform::ListDirectory(dir.str(), entries));
    ASSERT_EQ(entries.size(), 5u);  // no "." or ".."
    struct Expected {
        const char* name;
        bool isFolder, isLink;
    };
    for (const Expected& e : {Expected{"folder", true, false}, Expected{"file", false, false},
                              Expected{"to-folder", true, true}, Expected{"to-file", false, true},
                              Expected{"dangling", false, true}}) {
        const platform::DirectoryEntry* entry = Find(entries, e.name);
        // Stops here on a missing entry, before the null pointer is read.
        ASSERT_NE(entry, nullptr) << e.name;
        EXPECT_EQ(entry->isFolder, e.isFolder) << e.name;
        EXPECT_EQ(entry->isLink, e.isLink) << e.name;
    }
}

TEST(DirectoryListing, RealPathResolvesLinks) {
    TempDir dir;
    fs::create_directories(dir / "a" / "b");
    if (!testing_support::TryCreateSymlink(dir / "a", dir / "link", true))
        GTEST_SKIP() << "symbolic links cannot be made here";
    // The temporary folder may itself lie behind a link, so the expected paths start from its
    // resolved form.
    const std::string real = fs::canonical(dir.path()).string();
    EXPECT_EQ(platform::RealPath((dir / "link" / "b").string()), (fs::path(real) / "a" / "b").string());
    EXPECT_EQ(platform::RealPath((dir / "a" / "b" / ".." / "..").string()), real);
    EXPECT_EQ(platform::RealPath((dir / "missing").string()), "");
}

#ifndef _WIN32
// Rights are dropped in a forked child, which only POSIX has.
TEST(DirectoryListing, FolderWithoutReadPermission) {
    TempDir dir;
    // Lets the child's account pass through the parent, so that only "locked" can refuse it.
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directory(dir / "locked");
    WriteFile(dir / "locked" / "inside", "x");
    fs::permissions(dir / "locked", fs::perms::none);
    const std::string locked = (dir / "locked").string();
    // Root reads every folder, so the check runs with an ordinary account's rights.
    const int result = testing_support::RunInChild([&] {
        if (!testing_support::DropRootRights())
            return 2;
        // Starts with a leftover entry to prove that a failed listing empties the vector.
        std::vector<platform::DirectoryEntry> entries{{"stale", false, false}};
        return (!platform::ListDirectory(locked, entries) && entries.empty()) ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}
#endif // _WIN32
