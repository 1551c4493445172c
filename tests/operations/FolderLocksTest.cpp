// Folder locks between copies: a folder is held by one copy at a time, and so is every folder
// that holds it or that it holds.
#include <gtest/gtest.h>

#include <string>

#include "operations/FolderLocks.h"
#include "tests/support/TempDir.h"

using testing_support::TempDir;

TEST(FolderLocksTest, AFolderHeldElsewhereIsBusyAndFreedWithItsHolder) {
    TempDir dir;
    const std::string a = (dir / "a").string(), b = (dir / "b").string();
    {
        operations::FolderLocks first({a, a + "/"});   // one folder named twice is one lock
        ASSERT_TRUE(first.Held());
        operations::FolderLocks second({b, a});
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(second.BusyFolder(), a);
        // The refused one let go of what it had taken.
        EXPECT_TRUE(operations::FolderLocks({b}).Held());
    }
    EXPECT_TRUE(operations::FolderLocks({a, b}).Held());
}

// Windows names the busy folder in the lock's own spelling (lower case, forward slashes), which
// this table does not spell out; the command line's tests ran it on Linux only, as it still is.
#ifndef _WIN32
TEST(FolderLocksTest, OverlappingFoldersAreRefusedInEitherOrderAndSideBySideAreNot) {
    TempDir dir;
    const std::string outer = (dir / "L").string(), inner = (dir / "L" / "dir01").string();
    const std::string sibling = (dir / "M").string(), innerSibling = (dir / "L" / "dir02").string();
    struct Case {
        std::string first, second;
        bool together;
        std::string busy;   // what the second is told
    };
    const Case cases[] = {
        {outer, inner, false, outer},
        {inner, outer, false, outer},
        {outer, outer + "/dir01/deeper/still", false, outer},
        {inner, sibling, true, ""},
        {inner, innerSibling, true, ""},
        {outer, sibling, true, ""},
        {outer + "x", outer, true, ""},   // "Lx" does not hold "L"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " then " + c.second);
        const operations::FolderLocks first({c.first});
        ASSERT_TRUE(first.Held());
        const operations::FolderLocks second({c.second});
        EXPECT_EQ(second.Held(), c.together);
        EXPECT_EQ(second.BusyFolder(), c.busy);
    }
    // A copy whose own folders hold one another is not in its own way; nothing stays taken.
    EXPECT_TRUE(operations::FolderLocks({outer, inner}).Held());
    EXPECT_TRUE(operations::FolderLocks({inner}).Held());
}
#endif
