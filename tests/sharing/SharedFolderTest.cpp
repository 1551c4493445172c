#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/AtomicFile.h"
#include "sharing/SharedFolder.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using sharing::Catalogue;
using sharing::CatalogueEntry;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

CatalogueEntry Made(std::string id, std::string name, std::string machine, std::string at) {
    CatalogueEntry entry;
    entry.id = std::move(id);
    entry.name = std::move(name);
    entry.saveFolder = entry.name;
    sharing::MarkChanged(entry, machine, machine, at);
    return entry;
}

TEST(SharedFolder, MergesConflictCopiesAndRemovesThemOnlyAfterWriting) {
    TempDir shared;
    const Catalogue mine{{Made("1", "Comp", "A", "2026-12-15T10:00:00Z")}};
    const Catalogue theirs{{Made("2", "Casual", "B", "2026-12-15T11:00:00Z")}};
    ASSERT_TRUE(sharing::WriteCatalogue(shared.str(), mine));
    const fs::path copy = shared / "Brindlecast.sync-conflict-20261215-110000-BBBBBBB.catalogue";
    WriteFile(copy, sharing::FormatCatalogue(theirs));
    // What is not ours, or not a catalogue, stays where it is.
    const fs::path temporary = shared / ".syncthing.Brindlecast.catalogue.tmp";
    WriteFile(temporary, sharing::FormatCatalogue(Catalogue{{Made("3", "Half", "C", "2026-12-15T12:00:00Z")}}));
    const fs::path broken = shared / "Brindlecast (conflicted copy 2026-12-15).catalogue";
    WriteFile(broken, "not a catalogue");

    std::string problem;
    const auto merged = sharing::SyncCatalogue(shared.str(), problem);
    ASSERT_TRUE(merged) << problem;
    EXPECT_TRUE(merged->FindLive("Comp"));
    EXPECT_TRUE(merged->FindLive("Casual"));
    EXPECT_FALSE(merged->FindLive("Half"));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(broken));
    const auto onDisk = sharing::ParseCatalogue(ReadFile(shared / "Brindlecast.catalogue"));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(sharing::FormatCatalogue(*onDisk), sharing::FormatCatalogue(*merged));
}

TEST(SharedFolder, ACopyStaysWhenTheMergedCatalogueCannotBeWritten) {
    TempDir shared;
    ASSERT_TRUE(sharing::WriteCatalogue(shared.str(), Catalogue{{Made("1", "Comp", "A", "2026-12-15T10:00:00Z")}}));
    const fs::path copy = shared / "Brindlecast.sync-conflict-20261215-110000-BBBBBBB.catalogue";
    WriteFile(copy, sharing::FormatCatalogue(Catalogue{{Made("2", "Casual", "B", "2026-12-15T11:00:00Z")}}));
    // A catalogue without write permission is left alone by the atomic writer.
    fs::permissions(shared / "Brindlecast.catalogue", fs::perms::owner_read | fs::perms::group_read);
    std::string problem;
    EXPECT_FALSE(sharing::SyncCatalogue(shared.str(), problem));
    EXPECT_NE(problem.find("cannot be written"), std::string::npos) << problem;
    EXPECT_TRUE(fs::exists(copy));
}

TEST(SharedFolder, AnUnreadableCatalogueIsNotReplaced) {
    TempDir shared;
    WriteFile(shared / "Brindlecast.catalogue", "something else");
    std::string problem;
    EXPECT_FALSE(sharing::SyncCatalogue(shared.str(), problem));
    EXPECT_EQ(ReadFile(shared / "Brindlecast.catalogue"), "something else");
}

// Changed on two machines since they last agreed, both keeping one save folder: the later
// change's new entry starts from the shared folder's files, not from an empty folder.
TEST(SharedFolder, ASplitEntryHasTheFilesOfTheFolderItSharedBefore) {
    TempDir shared;
    CatalogueEntry base = Made("1", "Comp", "A", "2026-12-15T10:00:00Z");
    CatalogueEntry onA = base, onB = base;
    onA.source = sharing::PortableSource{sharing::PortableSource::Kind::Known, 0, sharing::KnownFolder::Home, "a"};
    sharing::MarkChanged(onA, "A", "A", "2026-12-15T11:00:00Z");
    onB.source = sharing::PortableSource{sharing::PortableSource::Kind::Known, 0, sharing::KnownFolder::Home, "b"};
    sharing::MarkChanged(onB, "B", "B", "2026-12-15T12:00:00Z");
    WriteFile(shared / "Comp/settings.cfg", "saved");
    WriteFile(shared / "Comp/sub/keys.cfg", "keys");
    // A file the engine is still receiving would never be completed in the copy.
    WriteFile(shared / "Comp/.syncthing.video.cfg.tmp", "half");
    ASSERT_TRUE(sharing::WriteCatalogue(shared.str(), Catalogue{{onA}}));
    WriteFile(shared / "Brindlecast.sync-conflict-20261215-120000-BBBBBBB.catalogue",
              sharing::FormatCatalogue(Catalogue{{onB}}));
    std::string problem;
    const auto merged = sharing::SyncCatalogue(shared.str(), problem);
    ASSERT_TRUE(merged) << problem;
    ASSERT_EQ(merged->entries.size(), 2u);
    for (const CatalogueEntry& entry : merged->entries) {
        EXPECT_EQ(ReadFile(shared / entry.saveFolder / "settings.cfg"), "saved") << entry.name;
        EXPECT_EQ(ReadFile(shared / entry.saveFolder / "sub/keys.cfg"), "keys") << entry.name;
        if (entry.saveFolder != "Comp") {
            EXPECT_FALSE(fs::exists(shared / entry.saveFolder / ".syncthing.video.cfg.tmp")) << entry.name;
        }
    }
    // A second sync on the same files writes nothing.
    const auto written = fs::last_write_time(shared / "Brindlecast.catalogue");
    fs::last_write_time(shared / "Brindlecast.catalogue", written - std::chrono::hours(1));
    ASSERT_TRUE(sharing::SyncCatalogue(shared.str(), problem)) << problem;
    EXPECT_EQ(fs::last_write_time(shared / "Brindlecast.catalogue"), written - std::chrono::hours(1));
}

// The sync engine puts another machine's catalogue in place while this machine writes its own
// change (after this machine read the file, before its write takes the file's place): both
// changes must stay, on this machine and so on every other, for a plain overwrite would be synced
// everywhere as the newer version.
TEST(SharedFolder, ACatalogueTheEngineReplacesDuringAWriteIsMergedNotOverwritten) {
    struct Case {
        const char* what;
        bool theirsHasSeenOurs;   // the engine brings back what this machine already has
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a rename and a new entry from the Deck", false, {"Casual", "Deck-Tri", "Desk-Tri"}},
        {"an older copy of this machine's own file", true, {"Desk-Tri"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir shared;
        const CatalogueEntry base = Made("1", "Tri", "A", "2026-12-15T10:00:00Z");
        ASSERT_TRUE(sharing::WriteCatalogue(shared.str(), Catalogue{{base}}));
        std::string problem;
        auto ours = sharing::SyncCatalogue(shared.str(), problem);
        ASSERT_TRUE(ours) << problem;
        CatalogueEntry& mine = ours->entries.front();
        mine.name = mine.saveFolder = "Desk-Tri";
        sharing::MarkChanged(mine, "A", "A", "2026-12-15T11:00:00Z");

        Catalogue theirs{{base}};
        if (!c.theirsHasSeenOurs) {
            CatalogueEntry& renamed = theirs.entries.front();
            renamed.name = renamed.saveFolder = "Deck-Tri";
            sharing::MarkChanged(renamed, "B", "B", "2026-12-15T11:00:01Z");
            theirs.entries.push_back(Made("2", "Casual", "B", "2026-12-15T11:00:02Z"));
        }
        // As the engine does it: its own temporary file renamed over the catalogue.
        bool replaced = false;
        platform::SetBeforeReplaceHookForTesting([&](const std::string&) {
            if (std::exchange(replaced, true))
                return;
            WriteFile(shared / ".syncthing.Brindlecast.catalogue.tmp", sharing::FormatCatalogue(theirs));
            fs::rename(shared / ".syncthing.Brindlecast.catalogue.tmp", shared / "Brindlecast.catalogue");
        });
        const bool written = sharing::WriteCatalogue(shared.str(), *ours);
        platform::SetBeforeReplaceHookForTesting(nullptr);
        ASSERT_TRUE(written);
        ASSERT_TRUE(replaced);

        const auto onDisk = sharing::ParseCatalogue(ReadFile(shared / "Brindlecast.catalogue"));
        ASSERT_TRUE(onDisk);
        std::vector<std::string> names;
        for (const CatalogueEntry& entry : onDisk->entries)
            if (!entry.deleted)
                names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
    }
}

// Syncthing keeps no conflict copy of a conflict copy: when two machines lose to one version in
// the same second, their two copies have one name and one of them is gone on every machine. The
// machine whose change that was still has it in its own copy, and brings it back; a machine that
// shares another folder never brings it there.
TEST(SharedFolder, AVersionTheEngineDroppedComesBackFromTheMachinesOwnCopy) {
    TempDir shared, other, working;
    const std::string own = (working / sharing::kOwnCatalogueFileName).string();
    const CatalogueEntry base = Made("1", "Tri", "A", "2026-12-15T10:00:00Z");
    ASSERT_TRUE(sharing::WriteCatalogue(shared.str(), Catalogue{{base}}, nullptr, own));
    std::string problem;
    auto ours = sharing::SyncCatalogue(shared.str(), problem, own);
    ASSERT_TRUE(ours) << problem;
    ours->entries.front().name = ours->entries.front().saveFolder = "Desk-Tri";
    sharing::MarkChanged(ours->entries.front(), "A", "A", "2026-12-15T11:00:00Z");
    ASSERT_TRUE(sharing::WriteCatalogue(shared.str(), *ours, nullptr, own));

    // The laptop's BACKUP of Tri, made without the rename, takes the file's place; the copy that
    // held the rename is gone.
    CatalogueEntry backedUp = base;
    sharing::MarkChanged(backedUp, "C", "C", "2026-12-15T11:00:01Z");
    WriteFile(shared / "Brindlecast.catalogue", sharing::FormatCatalogue(Catalogue{{backedUp}}));

    const auto merged = sharing::SyncCatalogue(shared.str(), problem, own);
    ASSERT_TRUE(merged) << problem;
    EXPECT_TRUE(merged->FindLive("Desk-Tri"));
    EXPECT_TRUE(merged->FindLive("Tri"));
    const auto onDisk = sharing::ParseCatalogue(ReadFile(shared / "Brindlecast.catalogue"));
    ASSERT_TRUE(onDisk);
    EXPECT_TRUE(onDisk->FindLive("Desk-Tri"));

    // Once the catalogue has it, the own copy adds nothing and nothing is written.
    const auto written = fs::last_write_time(shared / "Brindlecast.catalogue");
    fs::last_write_time(shared / "Brindlecast.catalogue", written - std::chrono::hours(1));
    ASSERT_TRUE(sharing::SyncCatalogue(shared.str(), problem, own)) << problem;
    EXPECT_EQ(fs::last_write_time(shared / "Brindlecast.catalogue"), written - std::chrono::hours(1));

    const auto elsewhere = sharing::SyncCatalogue(other.str(), problem, own);
    ASSERT_TRUE(elsewhere) << problem;
    EXPECT_TRUE(elsewhere->entries.empty());
}

TEST(SharedFolder, SettingsRoundTrip) {
    TempDir work;
    std::string problem;
    EXPECT_FALSE(sharing::LoadShareSettings(work.str(), problem));
    EXPECT_TRUE(problem.empty());
    sharing::ShareSettings settings{"/srv/shared", "Deck", {{"abc", "/home/deck/cfg"}}, "", {{"abc", 7}}, "", {}, {}};
    ASSERT_TRUE(sharing::SaveShareSettings(work.str(), settings));
    const auto read = sharing::LoadShareSettings(work.str(), problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(read->folder, "/srv/shared");
    EXPECT_EQ(read->machine, "Deck");
    EXPECT_EQ(read->sources.at("abc"), "/home/deck/cfg");
    EXPECT_EQ(read->backups.at("abc"), 7u);
}

TEST(SharedFolder, EachWorkingFolderHasItsOwnMachineIdMadeOnce) {
    TempDir work, other;
    std::string problem;
    const auto id = sharing::LoadMachineId(work.str(), problem);
    ASSERT_TRUE(id) << problem;
    EXPECT_EQ(id->size(), 32u);
    EXPECT_EQ(ReadFile(work / sharing::kMachineIdFileName), "id=" + *id + "\r\n");
    EXPECT_EQ(sharing::LoadMachineId(work.str(), problem), id);
    const auto second = sharing::LoadMachineId(other.str(), problem);
    ASSERT_TRUE(second) << problem;
    EXPECT_NE(*second, *id);
    // A file that holds no id is not replaced by a new one: the counts made under the old id
    // would no longer be this machine's.
    WriteFile(other / sharing::kMachineIdFileName, "garbage");
    EXPECT_FALSE(sharing::LoadMachineId(other.str(), problem));
    EXPECT_NE(problem.find(sharing::kMachineIdFileName), std::string::npos) << problem;
    EXPECT_EQ(ReadFile(other / sharing::kMachineIdFileName), "garbage");
}

TEST(SharedFolder, SaveFolderConflictsNameBothMachines) {
    TempDir shared;
    const sharing::ShareSettings a{shared.str(), "PC", {}, "1", {}, "", {}, {}}, b{shared.str(), "Deck", {}, "2", {}, "", {}, {}};
    WriteFile(shared / "Comp/config.cfg", "pc");
    WriteFile(shared / "Comp/sub/config.sync-conflict-20261215-110000-BBBBBBB.cfg", "deck");
    WriteFile(shared / "Comp/sub/config.cfg", "pc");
    ASSERT_TRUE(sharing::StampBackup(a, "Comp"));
    ASSERT_TRUE(sharing::StampBackup(b, "Comp"));
    ASSERT_TRUE(sharing::StampBackup(b, "Other"));
    const auto conflicts = sharing::SaveFolderConflicts(a, "Comp", true);
    ASSERT_EQ(conflicts.size(), 1u);
    const std::string file = fs::path("sub/config.cfg").make_preferred().string();
    EXPECT_EQ(conflicts[0].rfind(file + " has two versions, from ", 0), 0u) << conflicts[0];
    EXPECT_NE(conflicts[0].find("PC at "), std::string::npos) << conflicts[0];
    EXPECT_NE(conflicts[0].find("Deck at "), std::string::npos) << conflicts[0];
    // Nothing of either is removed by looking.
    EXPECT_EQ(ReadFile(shared / "Comp/sub/config.sync-conflict-20261215-110000-BBBBBBB.cfg"), "deck");
    EXPECT_TRUE(sharing::SaveFolderConflicts(a, "Other", true).empty());

    // The engine's temporary files matter only to a copy of the whole folder.
    WriteFile(shared / "Other/~syncthing~config.cfg.tmp", "half");
    EXPECT_EQ(sharing::SaveFolderConflicts(a, "Other", true).size(), 1u);
    EXPECT_TRUE(sharing::SaveFolderConflicts(a, "Other", false).empty());
}

} // namespace
