// The steps that change a configuration (create, rename, a new source, delete), the selector's
// order, and the shape every rule hands back: a refusal or a result.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/PathRules.h"
#include "rules/ConfigurationEdits.h"
#include "rules/MainWindowRules.h"
#include "rules/SelectorOrder.h"
#include "tests/support/TempDir.h"

using namespace rules;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// A string, not a char, so that it can be joined to a literal: "/saves" + kSep gives a
// std::string, while adding a char to a literal would move the pointer.
const std::string kSep(1, platform::HostSeparator());

// Makes a configuration whose source is a folder and adds it to the collection. The returned
// pointer is for looking at the record later; the tests do not delete it.
CProgramElement* AddRecord(ProgramCollection& collection, const std::string& name, const std::string& source,
                           const std::string& save) {
    auto* record = new CProgramElement;
    record->SetOptionName(name);
    record->SetRestorePath(source);
    record->SetSavePath(save);
    record->SetIsDirectory(1);
    collection.Add(record);
    return record;
}

} // namespace

TEST(Refusable, TellsARefusalFromAResultWhateverTheResultIs) {
    // Result and refusal are both strings here, so the type of the content cannot tell them apart;
    // the kind has to be stored separately.
    const Refusable<std::string> result(std::string("/games"));
    EXPECT_FALSE(result.IsRefused());
    EXPECT_EQ(result.Result(), "/games");
    const auto refused = Refusable<std::string>::Refused("No.");
    EXPECT_TRUE(refused.IsRefused());
    EXPECT_EQ(refused.Refusal(), "No.");
    // A result that is itself false is still a result.
    EXPECT_FALSE(Refusable<bool>(false).IsRefused());
}

TEST(CreateConfiguration, AddsACleanedNameOrRefusesWithoutAddingAnything) {
    TempDir work;
    ProgramCollection collection;
    AddRecord(collection, "Team", work.str(), work.str() + kSep + "Team");
    // A null `name` expects a refusal. If `refusal` is null as well, the row checks that there was
    // a refusal but not its wording.
    struct Row {
        const char* typed;
        const char* name;      // the configuration made; null: refused
        const char* refusal;
    };
    // The rows share one collection, so Clan is still there when Clan2 is added, and "team"
    // collides with the Team added above. "Cl*an2? " loses * and ?, then its trailing blank, which
    // leaves "Clan2".
    const Row rows[] = {
        {"  Clan  ", "Clan", nullptr},
        {"Cl*an2? ", "Clan2", nullptr},        // the removed characters go, blanks are trimmed
        {"team", nullptr, kCreateInvalid},     // in use, ignoring case
        {"   ", nullptr, kCreateInvalid},
        {"Brindlecast", nullptr, nullptr},     // one of the program's own files: its own message
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // Taken anew in each row because earlier rows may have added a record.
        const std::size_t before = collection.GetCount();
        const auto created = CreateConfiguration(collection, row.typed, work.str());
        if (!row.name) {
            ASSERT_TRUE(created.IsRefused());
            if (row.refusal) {
                EXPECT_EQ(created.Refusal(), row.refusal);
            }
            EXPECT_EQ(collection.GetCount(), before);
            continue;
        }
        // ASSERT, because the lines below read a result that a refusal would not have.
        ASSERT_FALSE(created.IsRefused()) << created.Refusal();
        ASSERT_NE(created.Result().record, nullptr);
        EXPECT_EQ(created.Result().name, row.name);
        EXPECT_EQ(collection.GetCount(), before + 1);
        // Looking the record up by name shows that it really is in the collection and that the
        // returned pointer refers to that entry, not to a copy.
        CProgramElement* record = collection.FindByName(row.name);
        ASSERT_EQ(record, created.Result().record);
        EXPECT_EQ(record->GetOptionName(), row.name);
        EXPECT_EQ(record->GetRestorePath(), work.str());
        // The save folder is the work folder plus the cleaned name, so "  Clan  " must not leave
        // blanks in the path.
        EXPECT_EQ(record->GetSavePath(), work.str() + kSep + row.name);
        EXPECT_EQ(record->GetIsDirectory(), 1);
    }
}

// The save folder moves first; only when it moved (or stays, or there is none) does the record
// take its new name and folder.
TEST(Rename, TheRecordChangesOnlyAfterItsFolderMoved) {
    struct Row {
        const char* what;
        bool hasFolder;      // the old save folder exists
        bool sharedFolder;   // another configuration keeps its copy in it
        int moveLevel;       // what the move returns
        bool renamed;
        bool moveRuns;
    };
    // A move level of 0 means success and 1 a failure. In the last two rows nothing has to move,
    // so the level is not used, yet the rename goes through.
    const Row rows[] = {
        {"a folder that moves", true, false, 0, true, true},
        {"a folder whose move fails", true, false, 1, false, true},
        {"no folder yet", false, false, 0, true, false},
        {"a folder another configuration uses", true, true, 0, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir work, home;
        const std::string oldSave = (work / "saves" / "Old").string();
        if (row.hasFolder)
            WriteFile(work / "saves" / "Old" / "a.cfg", "saved");
        ProgramCollection collection;
        CProgramElement* record = AddRecord(collection, "Old", (home / "game").string(), oldSave);
        if (row.sharedFolder)
            AddRecord(collection, "Other", (home / "other").string(), oldSave);

        // Planning leaves the record alone. It cleans the name and decides whether the save folder
        // must stay because another configuration points to it.
        const auto planned = PlanRename(collection, *record, " New* ", work.str(), home.str());
        ASSERT_FALSE(planned.IsRefused()) << planned.Refusal();
        EXPECT_EQ(planned.Result().newName, "New");
        EXPECT_EQ(planned.Result().keepSaveFolder, row.sharedFolder);
        int runs = 0;
        // The callback stands in for the real move: it touches no files and just returns the row's
        // level. CarryOutRename therefore has to decide by that number alone whether to update the
        // record.
        const bool renamed = CarryOutRename(*record, planned.Result(), work.str(),
                                            [&](const CommandLine& command, const std::string& what) {
                                                ++runs;
                                                EXPECT_EQ(command.op, CommandOp::Move);
                                                EXPECT_EQ(what, kWhatRename);
                                                // The record is still as it was while its folder moves.
                                                EXPECT_EQ(record->GetOptionName(), "Old");
                                                return row.moveLevel;
                                            });
        EXPECT_EQ(renamed, row.renamed);
        EXPECT_EQ(runs, row.moveRuns ? 1 : 0);
        EXPECT_EQ(record->GetOptionName(), row.renamed ? "New" : "Old");
        // A shared folder keeps its old path even though the name changes, since moving it would
        // take away the other configuration's copy. A missing folder still gets the new path:
        // there is nothing to move, but a later save should go to "New".
        const bool newFolder = row.renamed && !row.sharedFolder;
        EXPECT_EQ(record->GetSavePath(), newFolder ? work.str() + kSep + "New" : oldSave);
    }
}

TEST(Rename, ARefusedNameOrARefusedMoveChangesNothing) {
    TempDir work, home;
    ProgramCollection collection;
    // The save path is the home folder itself, which sets up the second half of the test.
    CProgramElement* record = AddRecord(collection, "Old", (home / "game").string(), home.str());
    AddRecord(collection, "Taken", (home / "x").string(), (work / "Taken").string());

    // Differs from "Taken" in case alone, so the name check has to ignore case.
    const auto taken = PlanRename(collection, *record, "taken", work.str(), home.str());
    ASSERT_TRUE(taken.IsRefused());
    EXPECT_EQ(taken.Refusal(), kRenameInvalid);

    // The save path is the home folder: it is never moved, and the name stays with it.
    const auto planned = PlanRename(collection, *record, "New", work.str(), home.str());
    // The name is acceptable, so the plan is a result and not a refusal. The objection to moving
    // the folder travels in the plan's message, and CarryOutRename must heed it there.
    ASSERT_FALSE(planned.IsRefused());
    ASSERT_TRUE(planned.Result().message.has_value());
    bool ran = false;
    EXPECT_FALSE(CarryOutRename(*record, planned.Result(), work.str(), [&](const CommandLine&, const std::string&) {
        // The callback would report success, so if it were called the rename would go through and
        // the checks below would fail.
        ran = true;
        return 0;
    }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(record->GetOptionName(), "Old");
    EXPECT_EQ(record->GetSavePath(), home.str());
}

// The four fields of a chosen source, whichever kind the configuration was before.
TEST(ApplySourceChoice, SwitchesBetweenFolderAndSingleFile) {
    struct Row {
        const char* what;
        bool wasFolder;
        SourceChoice choice;
        std::string save;
        std::string file;
    };
    // A file choice brings its own save path, which replaces /saves/Team. A folder choice leaves
    // it empty (nullopt), and the record keeps the save path it had. The folder rows also expect
    // an empty file name, so a leftover "old.cfg" has to be cleared.
    const Row rows[] = {
        {"a file over a folder", true, {"/games/cfg", "player.cfg", false, std::string("/work/Team")}, "/work/Team", "player.cfg"},
        {"a file over a file", false, {"/games/cfg", "other.cfg", false, std::string("/work/Team")}, "/work/Team", "other.cfg"},
        {"a folder over a file", false, {"/games/profiles", "", true, std::nullopt}, "/saves/Team", ""},
        {"a folder over a folder", true, {"/games/profiles", "", true, std::nullopt}, "/saves/Team", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CProgramElement record;
        record.SetOptionName("Team");
        record.SetRestorePath("/old");
        record.SetSavePath("/saves/Team");
        // The record starts as the kind the row names, with a file name just for the single-file
        // kind, so stale fields from the earlier kind would show.
        record.SetSingleFileName(row.wasFolder ? "" : "old.cfg");
        record.SetIsDirectory(row.wasFolder ? 1 : 0);
        ApplySourceChoice(row.choice, record);
        EXPECT_EQ(record.GetRestorePath(), row.choice.restorePath);
        EXPECT_EQ(record.GetIsDirectory(), row.choice.isDirectory ? 1 : 0);
        EXPECT_EQ(record.GetSingleFileName(), row.file);
        EXPECT_EQ(record.GetSavePath(), row.save);
        EXPECT_EQ(record.GetOptionName(), "Team");
    }
}

TEST(DeleteKeepsConfiguration, OnlyWhenTheFolderToRemoveIsStillThere) {
    TempDir work;
    WriteFile(work / "Team" / "a.cfg", "saved");
    const std::string there = (work / "Team").string(), gone = (work / "Gone").string();
    // Two kinds of plan: `removal` has a command to run, while `refused` has a message and no
    // command. DeleteKeepsConfiguration has to tell them apart, because both can come with `done`
    // false and a folder that exists.
    Plan removal(OperationKind::Delete);
    removal.command = CommandLine{};
    Plan refused(OperationKind::Delete);
    refused.message = "It was not removed.";
    struct Row {
        const char* what;
        const Plan* plan;
        bool done;
        const std::string* folder;
        bool keeps;
    };
    // The second and fourth rows differ in the plan alone. After a failed removal the record is
    // kept, since it still leads to the folder; after a refused one the folder stays but the
    // record goes. The third row shows that a failure does not matter once the folder is gone.
    const Row rows[] = {
        {"removed", &removal, true, &gone, false},
        {"removal failed, folder there", &removal, false, &there, true},
        {"removal failed, folder gone", &removal, false, &gone, false},
        {"refused removal: only the record goes", &refused, false, &there, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(DeleteKeepsConfiguration(*row.plan, row.done, *row.folder), row.keeps);
    }
}

TEST(SelectorOrder, IgnoresAsciiCaseAndKeepsEqualNamesInTheirOrder) {
    // Bytes are compared one by one, so "10" precedes "9", and 0xE9 must count as 233 to put
    // "Caf\xe9" after "cafe"; as a signed char it would be negative and come first. The three
    // spellings of alpha keep the order they have here.
    std::vector<std::string> names = {"beta", "Alpha", "_under", "ALPHA", "Caf\xe9", "alpha", "Zed", "cafe", "10", "9"};
    std::stable_sort(names.begin(), names.end(), ListedBefore);
    // A-Z are compared as a-z, so "_" comes before the letters.
    const std::vector<std::string> expected = {"10", "9", "_under", "Alpha", "ALPHA", "alpha", "beta",
                                               "cafe", "Caf\xe9", "Zed"};
    EXPECT_EQ(names, expected);
    // Neither may come before the other: that is what makes them equal for the sort. If both calls
    // returned true, the comparison would break the strict weak ordering that std::stable_sort
    // requires.
    EXPECT_FALSE(ListedBefore("alpha", "ALPHA"));
    EXPECT_FALSE(ListedBefore("ALPHA", "alpha"));
}

// The window's selector lists names through ListingOrder: the order of the stable sort above.
TEST(SelectorOrder, ListingOrderIsTheStableSortByListedBefore) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
    };
    // Small cases for single rules come first. The six characters from [ to ` separate folding to
    // lower case from folding to upper case: as lower case, Z is 0x7A and sorts after them; as
    // upper case, it would be 0x5A and sort before.
    std::vector<Case> cases = {
        {"none", {}},
        {"one", {"Solo"}},
        {"case, '_', digits and bytes above 127",
         {"beta", "Alpha", "_under", "ALPHA", "Caf\xe9", "alpha", "Zed", "cafe", "10", "9"}},
        {"prefixes: the shorter first", {"abc", "ab", "ABCD", "a", "", "AB"}},
        {"names equal but for case keep their order", {"x", "X", "x", "X"}},
        {"'[' to '`' lie between upper and lower case", {"b", "[", "B", "`", "a", "^", "Z", "z"}},
        {"high bytes, UTF-8 and not", {"\xC3\xA9t\xC3\xA9", "\xFF", "\x80", "\xC3\x89T\xC3\x89", "e"}},
    };
    // Thousands of names with many ties, as a large configuration file has.
    std::mt19937 random(4242);
    Case many{"thousands", {}};
    // C3 and A9 are drawn as separate bytes, so many names are not valid UTF-8, and the order must
    // not depend on that.
    const char alphabet[] = "aAbB_ Zz09\xC3\xA9";
    for (int i = 0; i < 5000; ++i) {
        // Lengths run from 0 to 5, so empty names and many duplicates appear among the 5000.
        std::string name(random() % 6, ' ');
        for (char& c : name)
            c = alphabet[random() % (sizeof alphabet - 1)];
        many.names.push_back(name);
    }
    cases.push_back(many);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds positions, not names: expected[k] is the index in `names` of the entry shown at
        // place k. For {"b", "a"} that is {1, 0}. Indices also reveal a swap between equal names,
        // which a list of identical strings would hide.
        std::vector<std::size_t> expected(c.names.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](std::size_t a, std::size_t b) { return ListedBefore(c.names[a], c.names[b]); });
        EXPECT_EQ(rules::ListingOrder(c.names), expected);
    }
}

TEST(ExtendSavePathWithName, SaysWhetherItChangedOrWhyNot) {
    CProgramElement record;
    record.SetOptionName("Team");
    record.SetSavePath("/saves");
    const auto first = ExtendSavePathWithName(record);
    ASSERT_FALSE(first.IsRefused());
    EXPECT_TRUE(first.Result());
    EXPECT_EQ(record.GetSavePath(), "/saves" + kSep + "Team");
    // The path now ends in the name, so a second call must leave it alone and report false;
    // otherwise repeated calls would grow it to /saves/Team/Team.
    const auto again = ExtendSavePathWithName(record);
    ASSERT_FALSE(again.IsRefused());
    EXPECT_FALSE(again.Result());

    // Two bytes below the limit: the separator and "Team" add five, which ends three bytes over
    // it.
    const std::string full(kMaxPathBytes - 2, 's');
    record.SetSavePath(full);
    const auto tooLong = ExtendSavePathWithName(record);
    ASSERT_TRUE(tooLong.IsRefused());
    EXPECT_EQ(tooLong.Refusal(), kPathTooLongMessage);
    // A refusal must leave the record as it was, without a shortened or half-extended path.
    EXPECT_EQ(record.GetSavePath(), full);
}

TEST(PickerStartPath, IsTheSourceOrWhyItCannotBe) {
    CProgramElement record;
    record.SetRestorePath("/games");
    record.SetSingleFileName("player.cfg");
    record.SetIsDirectory(0);
    const auto start = PickerStartPath(record);
    ASSERT_FALSE(start.IsRefused());
    EXPECT_EQ(start.Result(), "/games" + kSep + "player.cfg");
    // Three bytes below the limit, so the folder alone fits; the separator and the 10 bytes of
    // "player.cfg" bring it to eight over. The length check has to cover the joined path.
    record.SetRestorePath(std::string(kMaxPathBytes - 3, 'g'));
    const auto tooLong = PickerStartPath(record);
    ASSERT_TRUE(tooLong.IsRefused());
    EXPECT_EQ(tooLong.Refusal(), kPathTooLongMessage);
}

// BACKUP keeps the save path it made to end in the name even when a later check refuses, and
// says it changed.
TEST(CopyPlans, SayWhenTheSavePathChangedEvenWhenRefused) {
    TempDir work, home;
    const Places places{work.str(), home.str()};
    struct Row {
        const char* what;
        std::string save;
        bool changed;
        bool refused;
    };
    // `changed` and `refused` are independent: the last row expects both, so the flag cannot be
    // derived from whether there is a command.
    const Row rows[] = {
        {"extended, then allowed", (work / "saves").string(), true, false},
        {"already ends in the name", (work / "saves" / "Team").string(), false, false},
        {"extended, then refused: the extended path is a file", (work / "blocker").string(), true, true},
    };
    // Creates the folder `blocker` with a file called Team in it. The save path blocker is then
    // extended to blocker/Team, where a folder would be needed but a file stands.
    WriteFile(work / "blocker" / "Team", "a file");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WriteFile(home / "game" / "a.cfg", "live");
        CProgramElement record;
        record.SetOptionName("Team");
        record.SetRestorePath((home / "game").string());
        record.SetSavePath(row.save);
        record.SetIsDirectory(1);
        const CopyPlan plan = PlanCopyBetweenPaths(record, true, places);
        // Checked in the refused row too: a caller that looked at the flag just after success
        // would miss that the record now holds another path.
        EXPECT_EQ(plan.savePathChanged, row.changed);
        EXPECT_EQ(plan.message.has_value(), row.refused) << plan.message.value_or("");
        // A plan carries either a message or a command, so a refused copy leaves nothing to run.
        EXPECT_EQ(plan.command.has_value(), !row.refused);
    }
}
