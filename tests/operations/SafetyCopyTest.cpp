// Where safety copies and folder locks belong: one place per real folder, however it is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "operations/FolderLocks.h"
#include "operations/SafetyCopy.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(FolderIdentityTest, EverySpellingOfAFolderIsOneFolder) {
    TempDir dir;
    WriteFile(dir / "live" / "sub" / "a.cfg", "a");
    ScopedWorkingDirectory cwd(dir.path());
    const std::string live = (dir / "live").string();
    std::vector<std::string> spellings = {live, live + "/", live + "/sub/..", "live", "./live/"};
    // A link to it too, where links can be made.
    if (testing_support::TryCreateSymlink(dir / "live", dir / "link", true))
        spellings.insert(spellings.end(), {(dir / "link").string(), (dir / "link").string() + "/"});
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(operations::FolderLockName(spelling), operations::FolderLockName(live));
        EXPECT_EQ(operations::SafetyCopyFolder(dir.str(), {spelling, ""}),
                  operations::SafetyCopyFolder(dir.str(), {live, ""}));
    }
    // Neighbours and the folder inside are other folders; so is a file in the folder.
    for (const std::string& other : {live + "r", live + "/sub", (dir / "liv").string(), (dir / "not-yet").string()}) {
        SCOPED_TRACE(other);
        EXPECT_NE(operations::FolderLockName(other), operations::FolderLockName(live));
    }
    EXPECT_NE(operations::SafetyCopyFolder(dir.str(), {live, "a.cfg"}),
              operations::SafetyCopyFolder(dir.str(), {live, ""}));
    // The copies of a location sit in a folder of Brindlecast.undo named so one can tell.
    const fs::path location = operations::SafetyCopyFolder(dir.str(), {live, ""});
    EXPECT_EQ(location.parent_path(), dir / "Brindlecast.undo");
    const std::string name = location.filename().string();
    ASSERT_GT(name.size(), 21u);
    EXPECT_EQ(name.substr(name.size() - 21, 5), "live-") << name;
}

TEST(SafetyCopyTest, LiveSettingsThatHoldTheWorkingFolderAreRefused) {
    TempDir dir;
    WriteFile(dir / "settings.cfg", "x");
    const auto result = operations::MakeSafetyCopy(dir.str(), {dir.str(), ""}, rules::OperationKind::Restore, "Fresh");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "The live settings \"" + dir.str() +
                                  "\" hold Brindlecast's own folder, where the safety copies are kept, so no safety "
                                  "copy can be made of them. RESTORE was stopped and nothing was overwritten. Choose "
                                  "the folder of the live settings with \". . .\" first.");
    EXPECT_FALSE(fs::exists(dir / "Brindlecast.undo" / "x"));
    // One file of that folder is no folder inside itself.
    EXPECT_TRUE(operations::MakeSafetyCopy(dir.str(), {dir.str(), "settings.cfg"}, rules::OperationKind::Restore, "Fresh").ok);
}

