// Sharing one of this machine's own configurations: the steps on real folders, a copy stopped
// part-way, and the same call again after each step it could have been stopped at.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "detect/WindowsEnvironment.h"
#include "platform/FileSystem.h"
#include "rules/ConfigurationRules.h"
#include "sharing/ShareExisting.h"
#include "sharing/SharedFolder.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

// A type of its own, so that EXPECT_THROW proves the exception came from the copy step and passed
// through ShareExisting, and was not some file system error.
struct CopyStopped : std::runtime_error {
    CopyStopped() : std::runtime_error("stopped") {}
};

// One local configuration "Comp" with a save folder of two files, and a shared folder for it to
// move to. Tests change local or the folders first, then call Share and look at what is left on
// both sides.
class ShareExistingTest : public ::testing::Test {
public:
    TempDir work, home, shared, elsewhere;
    // Must stay below the folders: homeVariable takes its value from home, and members are
    // constructed in the order they are declared.
    ScopedEnv homeVariable{"HOME", home.str().c_str()}, prefix{"WINEPREFIX", nullptr};
    CProgramElement local;
    // Counts the times the local record was really forgotten; a call that is told to fail returns
    // before the count.
    int forgotten = 0;

    // RefusalsChangeNothing calls this again for each of its cases, so it has to work on folders
    // that already hold these files and must set every field of local that a case changes.
    void SetUp() override {
        sharing::ShareSettings settings;
        settings.folder = shared.str();
        settings.machine = "A";
        ASSERT_TRUE(sharing::SaveShareSettings(work.str(), settings));
        // The live file and the saved one differ in content, so a copy made from the source
        // instead of the save folder would be noticed.
        WriteFile(home / ".config/game/live.cfg", "live");
        local.SetOptionName("Comp");
        local.SetRestorePath((home / ".config" / "game").string());
        local.SetIsDirectory(1);
        local.SetSavePath(rules::SaveFolderFor(work.str(), "Comp"));
        WriteFile(LocalSave() / "live.cfg", "saved");
        WriteFile(LocalSave() / "sub/deep.cfg", "saved deep");
    }
    fs::path LocalSave() const { return fs::path(local.GetSavePath()); }

    sharing::ExistingShared Share(const sharing::CopyStep& step = {},
                                  std::optional<std::string> forgetFails = std::nullopt) {
        // The callback stands for removing the local record: no value means it went well, a text
        // is the reason it failed. ShareExisting decides when to call it, which the tests read
        // from forgotten.
        return sharing::ShareExisting(work.str(), local, [&]() -> std::optional<std::string> {
            if (forgetFails)
                return forgetFails;
            ++forgotten;
            return std::nullopt;
        }, step);
    }
    // Reads through SyncCatalogue, as the program does, and not from the file directly. If that
    // fails the test is marked as failed and goes on with an empty catalogue.
    sharing::Catalogue Catalogue() const {
        std::string problem;
        auto catalogue = sharing::SyncCatalogue(shared.str(), problem);
        EXPECT_TRUE(catalogue) << problem;
        return catalogue.value_or(sharing::Catalogue{});
    }
    int Entries(const std::string& name) const {
        int count = 0;
        for (const auto& entry : Catalogue().entries)
            count += entry.name == name && !entry.deleted;
        return count;
    }
    void ExpectSharedWhole() const {
        EXPECT_EQ(ReadFile(shared / "Comp/live.cfg"), "saved");
        EXPECT_EQ(ReadFile(shared / "Comp/sub/deep.cfg"), "saved deep");
    }
    void ExpectLocalWhole() const {
        EXPECT_EQ(ReadFile(LocalSave() / "live.cfg"), "saved");
        EXPECT_EQ(ReadFile(LocalSave() / "sub/deep.cfg"), "saved deep");
    }
};

// The complete run. The local save folder may go only after the shared copy is whole and the
// catalogue names it, and the source must resolve to the path it started from.
TEST_F(ShareExistingTest, CopiesTheSaveFolderNamesItInTheCatalogueThenForgetsTheLocalRecord) {
    const auto result = Share();
    ASSERT_TRUE(result.ok()) << result.problem;
    ExpectSharedWhole();
    EXPECT_EQ(forgotten, 1);
    EXPECT_FALSE(fs::exists(LocalSave()));   // the working folder's own, once the shared one is whole
    ASSERT_EQ(Entries("Comp"), 1);
    // The check above has shown there is a live entry, so the result of FindLive can be
    // dereferenced.
    const auto entry = *Catalogue().FindLive("Comp");
    // Portable: a known folder and the rest, resolved back to the same place here.
    EXPECT_EQ(entry.source.kind, sharing::PortableSource::Kind::Known) << sharing::FormatSource(entry.source);
    std::string problem;
    const auto settings = sharing::LoadShareSettings(work.str(), problem);
    ASSERT_TRUE(settings);
    const auto environments = detect::FindWindowsEnvironments();
    // .config/game lies below HOME but in no Windows environment, so it is stored as Home and the
    // rest, and joined again with this machine's home.
    const auto resolved = sharing::ResolveSource(entry, *settings, environments,
                                                 sharing::KnownFoldersOf(environments, platform::HomeDirectory()));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, (home / ".config" / "game").string());
    EXPECT_EQ(entry.saveFolder, "Comp");
    EXPECT_TRUE(entry.isDirectory);
    EXPECT_FALSE(result.machineOnly);
    EXPECT_EQ(result.saveFolder, (shared / "Comp").string());
    EXPECT_TRUE(result.leftOver.empty());
}

TEST_F(ShareExistingTest, AFileOfOneMachineKeepsItsSourceHereAndItsFileName) {
#ifdef _WIN32
    GTEST_SKIP() << "temporary folders lie in the profile folder, a known folder of every machine";
#endif
    // elsewhere is a temporary folder outside home, so no known folder contains it and the source
    // can only be kept for this machine.
    WriteFile(elsewhere / "notes/x.ini", "notes");
    local.SetRestorePath((elsewhere / "notes").string());
    local.SetIsDirectory(0);
    local.SetSingleFileName("x.ini");
    const auto result = Share();
    ASSERT_TRUE(result.ok()) << result.problem;
    EXPECT_TRUE(result.machineOnly);
    const auto entry = *Catalogue().FindLive("Comp");
    EXPECT_EQ(entry.singleFileName, "x.ini");
    EXPECT_EQ(sharing::FormatSource(entry.source), "machine");
    std::string problem;
    const auto settings = sharing::LoadShareSettings(work.str(), problem);
    ASSERT_TRUE(settings);
    // The catalogue says just "machine"; the real path is in this machine's settings under the
    // entry's id, where the other machines do not see it.
    EXPECT_EQ(settings->sources.at(entry.id), (elsewhere / "notes").string());
}

// The save folder has two files, and the step throws on its second call, before the copy can be
// finished. The second Share passes no step and so runs to its end.
TEST_F(ShareExistingTest, ACopyStoppedPartWayKeepsTheLocalConfigurationAndTheSameCallFinishes) {
    int copied = 0;
    EXPECT_THROW(Share([&](const std::string&) {
                     if (++copied == 2)
                         throw CopyStopped();
                 }),
                 CopyStopped);
    // Nothing shared yet, nothing taken away: the local save folder and record are as they were.
    ExpectLocalWhole();
    EXPECT_EQ(forgotten, 0);
    // An unfinished copy must not stand under the final name, where other machines would take it
    // for a whole save folder.
    EXPECT_FALSE(fs::exists(shared / "Comp"));
    EXPECT_EQ(Entries("Comp"), 0);
    const auto result = Share();
    ASSERT_TRUE(result.ok()) << result.problem;
    ExpectSharedWhole();
    EXPECT_EQ(Entries("Comp"), 1);
    // The copy is built in a folder named after the machine, "A" from SetUp, and that folder has
    // to be gone once the copy has its place.
    EXPECT_FALSE(fs::exists(shared / "Brindlecast.copying-A"));
}

// The copy is made, but the local record cannot be removed. The next call meets its own finished
// copy, must not refuse it as a name already taken, and must not add a second entry.
TEST_F(ShareExistingTest, StoppedBeforeTheLocalRecordWentTheSameCallFinishesWithOneEntry) {
    const auto first = Share({}, std::string("the disk is full"));
    EXPECT_FALSE(first.ok());
    EXPECT_NE(first.problem.find("the disk is full"), std::string::npos) << first.problem;
    ExpectLocalWhole();   // kept while the local record is there
    ExpectSharedWhole();
    const auto again = Share();
    ASSERT_TRUE(again.ok()) << again.problem;
    // One and not two, since the failed attempt was not counted.
    EXPECT_EQ(forgotten, 1);
    EXPECT_EQ(Entries("Comp"), 1);
}

TEST_F(ShareExistingTest, StoppedAfterTheCopyTookItsPlaceTheSameCallUsesIt) {
    // What a call stopped between the copy's rename and the catalogue's write leaves.
    fs::copy(LocalSave(), shared / "Comp", fs::copy_options::recursive);
    const auto result = Share();
    ASSERT_TRUE(result.ok()) << result.problem;
    EXPECT_EQ(Entries("Comp"), 1);
    ExpectSharedWhole();
}

// Each refusal has to come before anything is written: the catalogue, the shared file, the local
// save folder and the local record are all compared with their state before the call.
TEST_F(ShareExistingTest, RefusalsChangeNothing) {
    struct Case {
        const char* title;
        std::function<void(ShareExistingTest&)> prepare;
        const char* says;
    };
    const Case cases[] = {
        {"a shared configuration has the name in another case",
         [](ShareExistingTest& t) {
             sharing::CatalogueEntry entry;
             entry.id = "b1";
             // Differs from "Comp" only in case. The two would be one folder on a file system that
             // ignores case, so the name counts as taken.
             entry.name = "COMP";
             entry.saveFolder = "COMP";
             sharing::MarkChanged(entry, "b0b0b0b0", "B", "2026-12-15T10:00:00Z");
             ASSERT_TRUE(sharing::WriteCatalogue(t.shared.str(), sharing::Catalogue{{entry}}));
         },
         "is a shared configuration already"},
        {"a folder of that name holds other settings",
         [](ShareExistingTest& t) { WriteFile(t.shared / "Comp/live.cfg", "someone else's"); }, "already"},
        {"no source yet", [](ShareExistingTest& t) { t.local.SetRestorePath(""); }, "has no source yet"},
        {"a name Windows cannot give a folder", [](ShareExistingTest& t) { t.local.SetOptionName("Comp?"); },
         "cannot be the name of a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Runs again for every case, as the one before may have emptied the source path or changed
        // the name.
        ShareExistingTest::SetUp();
        // Gives every case a catalogue file, so that the comparison below has contents to compare.
        ASSERT_TRUE(sharing::WriteCatalogue(shared.str(), sharing::Catalogue{}));
        c.prepare(*this);
        // Read after prepare, because what the case itself puts there is part of the state that
        // must be kept.
        const std::string catalogueBefore = ReadFile(shared / "Brindlecast.catalogue");
        const std::string sharedFileBefore = ReadFile(shared / "Comp/live.cfg");
        const auto result = Share();
        EXPECT_FALSE(result.ok());
        EXPECT_NE(result.problem.find(c.says), std::string::npos) << result.problem;
        EXPECT_EQ(forgotten, 0);
        ExpectLocalWhole();
        EXPECT_EQ(ReadFile(shared / "Brindlecast.catalogue"), catalogueBefore);
        EXPECT_EQ(ReadFile(shared / "Comp/live.cfg"), sharedFileBefore);
        // Takes away what the case put into the shared folder; a Comp with other contents or a
        // COMP entry would otherwise cause the refusal in the next case as well.
        fs::remove_all(shared / "Comp");
        fs::remove(shared / "Brindlecast.catalogue");
        local.SetOptionName("Comp");
    }
}

TEST_F(ShareExistingTest, AWorkingFolderThatSharesNothingIsToldSo) {
    // The settings file is what links a working folder to a shared one. Without it the refusal has
    // a value of its own, which a caller can tell apart without reading the message.
    fs::remove(work / sharing::kShareSettingsFileName);
    const auto result = Share();
    EXPECT_EQ(result.refused, sharing::ExistingShared::Refused::NothingShared);
    ExpectLocalWhole();
    EXPECT_EQ(forgotten, 0);
}

} // namespace
