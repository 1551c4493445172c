// The record each BACKUP of a shared configuration leaves of its files, and what a RESTORE makes
// of a save folder that a sync engine is still filling: real files in a temporary shared folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "sharing/CatalogueMerge.h"
#include "sharing/SavedStates.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFile;

// Desk backed up "Main": a.cfg and b.cfg changed, gone.cfg removed, new.cfg added, same.cfg kept.
struct Scene {
    TempDir shared;
    sharing::CatalogueEntry entry;

    // Plays one BACKUP through: the old files are listed, changed and listed again, and both lists
    // go into the record. Each list has four files: gone.cfg is only in the first, new.cfg only in
    // the second.
    Scene() {
        entry.id = "e1";
        entry.name = "Main";
        entry.saveFolder = "Main";
        WriteFile(shared / "Main/a.cfg", "old a");
        WriteFile(shared / "Main/sub/b.cfg", "old b");
        WriteFile(shared / "Main/gone.cfg", "old gone");
        WriteFile(shared / "Main/same.cfg", "same");
        // Has to be listed before the changes below. It becomes state.replaced, by which a file
        // still in its old state can be told from one the user wrote himself.
        const auto before = sharing::FilesOf((shared / "Main").string());
        fs::remove(shared / "Main/gone.cfg");
        // As long as "old a", five bytes each, so the size alone cannot tell the old file from the
        // new one.
        WriteFile(shared / "Main/a.cfg", "new a");
        WriteFile(shared / "Main/sub/b.cfg", "new b, longer");
        WriteFile(shared / "Main/new.cfg", "new");
        sharing::SavedState state;
        state.machine = "Desk";
        state.at = "2026-12-17T20:00:00Z";
        state.entryId = "e1";
        state.folder = "Main";
        state.files = *sharing::FilesOf((shared / "Main").string());
        state.replaced = *before;
        // EXPECT, because an ASSERT macro returns from its function and cannot be used in a
        // constructor.
        EXPECT_TRUE(sharing::WriteSavedState(shared.str(), state));
        // Ties the catalogue entry to this record. ArrivalProblem gets only the shared folder and
        // the entry, so this key is how it knows which BACKUP to wait for.
        sharing::SetSavedStateKey(entry, state);
        record = sharing::RecordId(state);
    }
    // The name of the record's file in Desk.saves. It is declared below the constructor but is
    // already constructed when the body assigns it.
    std::string record;
    // Empty when the save folder is whole, otherwise the message that says what is still to come.
    std::optional<std::string> Arrival() const { return sharing::ArrivalProblem(shared.str(), entry); }
};

TEST(SavedStatesTest, ARecordReadsBackAsWritten) {
    Scene scene;
    const auto state = sharing::ReadSavedState(scene.shared.str(), "Desk", scene.record);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->at, "2026-12-17T20:00:00Z");
    EXPECT_EQ(state->entryId, "e1");
    EXPECT_EQ(state->files.size(), 4u);
    // The length of "new b, longer"; the key is the path below the save folder, with a forward
    // slash.
    EXPECT_EQ(state->files.at("sub/b.cfg").size, 13u);
    EXPECT_EQ(state->replaced.size(), 4u);
    EXPECT_TRUE(state->replaced.count("gone.cfg"));
    EXPECT_EQ(sharing::SavedStateKey(scene.entry), "2026-12-17T20:00:00Z " + scene.record + " Desk");
    // Records are looked up by the save folder they were made of, so a name without a BACKUP gives
    // an empty list.
    EXPECT_EQ(sharing::SavedStatesOf(scene.shared.str(), "Main").size(), 1u);
    EXPECT_TRUE(sharing::SavedStatesOf(scene.shared.str(), "Other").empty());
    // A record cut short is no record.
    const fs::path file = scene.shared / "Brindlecast.machines/Desk.saves" / scene.record;
    std::string text = testing_support::ReadFile(file);
    // Five bytes off the end stand for a file synced only in part. It must be refused as a whole,
    // since a shorter list of files would make a save folder look complete too early.
    WriteFile(file, text.substr(0, text.size() - 5));
    EXPECT_FALSE(sharing::ReadSavedState(scene.shared.str(), "Desk", scene.record));
}

// Each case changes a fresh Scene and then asks for the arrival problem. A file counts as missing
// or late only if it is absent or still matches the replaced list; other contents are taken as the
// user's own.
TEST(SavedStatesTest, ASaveFolderIsWholeOnlyWhenTheBackupTheCatalogueNamesHasCome) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        const char* problem;   // part of the message; nullptr: whole
    };
    const Case cases[] = {
        {"everything has come", [](Scene&) {}, nullptr},
        {"a file the user wrote himself (a version kept of two)",
         [](Scene& s) { WriteFile(s.shared / "Main/a.cfg", "kept by hand"); }, nullptr},
        {"a file of the user's own beside them", [](Scene& s) { WriteFile(s.shared / "Main/notes.txt", "x"); },
         nullptr},
        {"the engine's temporary and conflict copies are not files of the save folder",
         [](Scene& s) {
             // One name starts with ".syncthing." and the other holds ".sync-conflict-"; neither
             // may count as a file of the folder or as a late one.
             WriteFile(s.shared / "Main/.syncthing.x.tmp", "half");
             WriteFile(s.shared / "Main/a.sync-conflict-20261217-200000-ABCDEFG.cfg", "other");
         },
         nullptr},
        {"one changed file still as it was", [](Scene& s) { WriteFile(s.shared / "Main/a.cfg", "old a"); },
         "(3 of its 4 files are here, 1 still as they were before it)"},
        {"a new file not here yet", [](Scene& s) { fs::remove(s.shared / "Main/new.cfg"); },
         "(3 of its 4 files are here, 1 not yet)"},
        {"a removed file still there", [](Scene& s) { WriteFile(s.shared / "Main/gone.cfg", "old gone"); },
         "(4 of its 4 files are here, and 1 file it removed is still there)"},
        {"the record of its files not here yet",
         [](Scene& s) { fs::remove(s.shared / "Brindlecast.machines/Desk.saves" / s.record); },
         "(the record of its files has not come yet)"},
        {"a later BACKUP of the same machine whose record has not come",
         [](Scene& s) {
             // Only the key of this state goes into the entry and no record is written, so the
             // entry names a BACKUP whose record is not there. The older record must not be used
             // in its place.
             sharing::SavedState later;
             later.machine = "Desk";
             later.at = "2026-12-17T21:00:00Z";
             later.entryId = "e1";
             sharing::SetSavedStateKey(s.entry, later);
         },
         "the BACKUP from Desk at 2026-12-17 21:00:00 UTC is still arriving (the record"},
        {"renamed since: the record goes with the entry, not the folder",
         [](Scene& s) {
             // The record still says "Main" as its folder, so a search by the new folder name
             // would not find it; the key in the entry does.
             fs::rename(s.shared / "Main", s.shared / "Ranked");
             s.entry.saveFolder = "Ranked";
         },
         nullptr},
        {"the save folder not here at all", [](Scene& s) { fs::remove_all(s.shared / "Main"); }, "cannot be read whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        c.change(scene);
        const auto problem = scene.Arrival();
        if (!c.problem) {
            // The streamed message is evaluated only when the check fails, which is when problem
            // holds a text.
            EXPECT_FALSE(problem) << *problem;
            continue;
        }
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        // rfind from position 0 can match only at the start: the message has to open with the
        // machine and the time.
        EXPECT_EQ(problem->rfind("the BACKUP from Desk at ", 0), 0u) << *problem;
    }
    // No BACKUP recorded (a catalogue of an earlier version): nothing to wait for.
    Scene scene;
    // The key of the saved state is kept in otherKeys. Without it, the old a.cfg that is a problem
    // in the table above is none.
    scene.entry.otherKeys.clear();
    WriteFile(scene.shared / "Main/a.cfg", "old a");
    EXPECT_FALSE(scene.Arrival());
}

// A machine name becomes part of a folder name, so characters Windows forbids are dropped, as is a
// dot at the end. "aux" is a reserved device name there and gets an underscore; an empty name is
// replaced by "another machine".
TEST(SavedStatesTest, MergeMadeNamesAreNamesEverySystemCanHold) {
    sharing::CatalogueEntry entry;
    entry.name = "Main";
    EXPECT_EQ(sharing::SplitName(entry, "Deck: OLED"), "Main (from Deck OLED)");
    EXPECT_EQ(sharing::SplitName(entry, "what?*"), "Main (from what)");
    EXPECT_EQ(sharing::SplitName(entry, ""), "Main (from another machine)");
    EXPECT_EQ(sharing::CleanMachineName("Deck: OLED"), "Deck OLED");
    EXPECT_EQ(sharing::CleanMachineName("PC."), "PC");
    EXPECT_EQ(sharing::CleanMachineName("aux"), "aux_");
}

} // namespace
