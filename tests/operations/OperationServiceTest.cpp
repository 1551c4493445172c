// The operation service on real files: which request is refused, done or has nothing to do, with
// which message, what reaches the disk and what reaches Brindlecast.ini.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "operations/DeletedConfigurations.h"
#include "operations/OperationService.h"
#include "operations/SafetyCopy.h"
#include "platform/InstanceLock.h"
#include "store/ConfigFile.h"
#include "tests/support/ConfigFileText.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using operations::OperationRequest;
using operations::OperationResult;
using operations::ResultKind;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Keeps what the service said along the way.
class RecordingReporter : public operations::Reporter {
public:
    void Note(const std::string& message) override { notes.push_back(message); }
    // Copies the path at the moment of the call; the optional stays empty when the service never
    // reported a change.
    void SavePathChanged(CProgramElement& record) override { shownSavePath = record.GetSavePath(); }
    // An empty list afterwards means that the request was turned away before it reached its plan.
    void CarryingOut(rules::OperationKind kind, const CProgramElement&) override { carried.push_back(kind); }

    std::vector<std::string> notes;
    std::optional<std::string> shownSavePath;
    std::vector<rules::OperationKind> carried;
};

// The fixture writes a small Brindlecast.ini and the folders it names, reads the list from that
// file and sends requests to a service set up over it. The tests then check the result, what the
// reporter heard, the files on disk and the file's entries. Carry does all this with a new list
// and service for one request, so consecutive calls are linked by the disk alone. A test that
// looks at the list afterwards, or changes the file after it was read, calls Open itself.
class OperationServiceTest : public ::testing::Test {
protected:
    TempDir dir;    // the working folder
    TempDir home;   // stands for the user's home folder
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::string ini = (dir / kConfigFileName).string();
    // The fixture's address sets the name apart from that of another fixture alive in this
    // process. The service and the test that plays the open window must use the same string, or
    // they would not meet.
    std::string lock = "operation-service-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));

    // In the host's own separators: Windows' command interpreter takes "/Team" for a switch.
    std::string Path(const std::string& leaf) const { return (dir.path() / fs::path(leaf).make_preferred()).string(); }

    // "Team" covers the folder live/ (which holds config.cfg), saved into saves/Team; "Solo" one file
    // of solo/ whose save folder is missing; "Bare" a folder that is missing; "Short" a save path
    // still to be made to end in its name.
    void WriteConfigurations() {
        // Nothing is written below saves/ here, so a test can tell from that folder's absence that
        // no backup ran.
        WriteFile(dir / "live" / "config.cfg", "bind w forward");
        WriteFile(dir / "solo" / "player.cfg", "name solo");
        WriteFile(ini, IniText({{"Team", Path("live"), Path("saves/Team")},
                                {"Solo", Path("solo"), Path("saves/Solo"), false, "player.cfg"},
                                {"Bare", Path("missing"), Path("saves/Bare")},
                                {"Short", Path("live"), Path("keep")}}));
    }

    // The service as a front end sets it up: the list read from the file.
    struct Front {
        // Declared before the service so that it is destroyed after it: the service works on this
        // very list, which the Delete test counts once the call is over.
        ProgramCollection collection;
        std::optional<operations::OperationService> service;
    };
    // gtest's ASSERT macros need a function that returns void, so the service is handed out
    // through front. With writeEntries the service gets the lock's name and may write a changed
    // save path into the file; without it, it gets none and the change stays in the list.
    void Open(Front& front, std::vector<operations::CutConfiguration> cut = {}, bool writeEntries = true) {
        ASSERT_FALSE(ReadConfigFileReporting(front.collection, ini).problem);
        front.service.emplace(front.collection,
                              operations::ServiceSetting{dir.str(), {dir.str(), home.str()}, ini, std::move(cut),
                                                         writeEntries ? std::optional<std::string>(lock) : std::nullopt});
    }
    OperationResult Carry(const OperationRequest& request, RecordingReporter& reporter,
                          std::vector<operations::CutConfiguration> cut = {}) {
        // The list and the service end with this call, so the next Carry sees what the file says
        // by then.
        Front front;
        Open(front, std::move(cut));
        return front.service->Carry(request, reporter);
    }
};

// Gives the kinds as words, so a failed comparison prints "Refused" rather than a bare number. The
// switch has no default, which lets a compiler warn when a kind is added but not named here; the
// last return covers a value outside the enum.
const char* KindName(ResultKind kind) {
    switch (kind) {
    case ResultKind::Done: return "Done";
    case ResultKind::NothingToDo: return "NothingToDo";
    case ResultKind::Refused: return "Refused";
    case ResultKind::FailedPartWay: return "FailedPartWay";
    }
    return "?";
}

TEST_F(OperationServiceTest, EachRequestIsRefusedOrDoneWithItsMessage) {
    WriteConfigurations();
    const std::string cutMessage = "A value of Cut was cut.";
    WriteFile(dir / "pack" / "keys.cfg", "bind s back");
    struct Case {
        const char* label;
        OperationRequest request;
        ResultKind kind;
        std::string message;   // the whole message; "*" for one that only has to be there
        bool carriedOut;       // reached the plan (the progress display opens)
    };
    // The order matters, because the files the cases make stay on disk from one to the next. The
    // first undo, for example, expects no safety copy, so it must come before the import that
    // writes into Team's live folder.
    const std::vector<Case> cases = {
        // Before anything wrote over Team's live settings.
        {"undo with no safety copy", operations::UndoRequest("Team", operations::UndoTarget::LiveSettings),
         ResultKind::Refused, "*", true},
        {"backup of a folder", operations::BackupRequest("Team"), ResultKind::Done, "", true},
        {"names are exact", operations::BackupRequest("team"), ResultKind::Refused,
         "There is no configuration called \"team\" in " + ini + ".", false},
        {"a cut entry is never acted on", operations::BackupRequest("Cut"), ResultKind::Refused, cutMessage, false},
        {"backup of a missing source", operations::BackupRequest("Bare"), ResultKind::Refused,
         rules::kSourceHasNoData, true},
        {"restore from a missing save folder", operations::RestoreRequest("Solo"), ResultKind::Refused,
         rules::kDestinationHasNoData, true},
        {"import of nothing", operations::ImportRequest("Team", Path("nowhere"), false), ResultKind::Refused,
         "\"" + Path("nowhere") + "\" does not exist.", false},
        {"import of a folder into one file", operations::ImportRequest("Solo", Path("pack"), true),
         ResultKind::Refused, rules::kDirectoryToFile, true},
        {"import of a file into a folder", operations::ImportRequest("Team", Path("pack/keys.cfg"), false),
         ResultKind::Done, "", true},
        {"undo of a backup never made", operations::UndoRequest("Solo", operations::UndoTarget::SaveFolder),
         ResultKind::Refused, "*", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cut names a record that is in the list: only the service's own check keeps it out.
        WriteFile(ini, IniText({{"Team", Path("live"), Path("saves/Team")},
                                {"Solo", Path("solo"), Path("saves/Solo"), false, "player.cfg"},
                                {"Bare", Path("missing"), Path("saves/Bare")},
                                {"Cut", Path("live"), Path("saves/Cut")}}));
        RecordingReporter reporter;
        // The cut list goes along with every case, and the others must not be affected by it.
        const OperationResult result = Carry(c.request, reporter, {{"Cut", cutMessage}});
        EXPECT_STREQ(KindName(result.kind), KindName(c.kind));
        if (c.message == "*")
            EXPECT_FALSE(result.message.empty());
        else
            EXPECT_EQ(result.message, c.message);
        // Reaching the plan is not the same as success: the backup of Bare is announced to the
        // reporter and then refused because its source holds no data, while "team" in lower case
        // is refused with no announcement.
        EXPECT_EQ(!reporter.carried.empty(), c.carriedOut);
        EXPECT_TRUE(reporter.notes.empty());
    }
    // What the whole run left on disk: Team's backup, the file imported into its live folder, and
    // nothing for Cut.
    EXPECT_EQ(ReadFile(dir / "saves" / "Team" / "config.cfg"), "bind w forward");
    EXPECT_EQ(ReadFile(dir / "live" / "keys.cfg"), "bind s back");
    EXPECT_FALSE(fs::exists(dir / "saves" / "Cut"));
}

TEST_F(OperationServiceTest, EachCallTakesOnlyItsOwnKind) {
    WriteConfigurations();
    Front front;
    Open(front);
    RecordingReporter reporter;
    const OperationRequest restore = operations::RestoreRequest("Team");
    // The kind inside the request is checked against the method called. A mismatch is refused
    // before the reporter hears of an operation or a folder is made.
    EXPECT_EQ(front.service->Backup(restore, reporter).kind, ResultKind::Refused);
    EXPECT_EQ(front.service->Import(restore, reporter).kind, ResultKind::Refused);
    EXPECT_EQ(front.service->Undo(restore, reporter).kind, ResultKind::Refused);
    EXPECT_EQ(front.service->Restore(operations::BackupRequest("Team"), reporter).kind, ResultKind::Refused);
    EXPECT_TRUE(reporter.carried.empty());
    EXPECT_FALSE(fs::exists(dir / "saves"));
}

TEST_F(OperationServiceTest, RestoreThenUndoPutsTheLiveSettingsBack) {
    WriteConfigurations();
    RecordingReporter reporter;
    ASSERT_EQ(Carry(operations::BackupRequest("Team"), reporter).kind, ResultKind::Done);
    // The live file must differ from the saved one, or the undo would prove nothing. It goes from
    // "forward" to "jump" here, back to "forward" with the restore, and to "jump" again with the
    // undo.
    WriteFile(dir / "live" / "config.cfg", "bind w jump");
    ASSERT_EQ(Carry(operations::RestoreRequest("Team"), reporter).kind, ResultKind::Done);
    EXPECT_EQ(ReadFile(dir / "live" / "config.cfg"), "bind w forward");

    // This call runs on a new service, so the safety copy of the restore has to be found on disk.
    const OperationResult undone = Carry(operations::UndoRequest("Team", operations::UndoTarget::LiveSettings), reporter);
    EXPECT_EQ(undone.kind, ResultKind::Done);
    EXPECT_NE(undone.message.find("back as they were before the RESTORE of Team"), std::string::npos) << undone.message;
    EXPECT_EQ(ReadFile(dir / "live" / "config.cfg"), "bind w jump");
}

// The save path made to end in the name reaches the file's one entry when the service writes
// entries (the command line), not when the front end keeps the list (the window); either way the
// front end is told, and the record holds it.
TEST_F(OperationServiceTest, TheLongerSavePathIsWrittenIntoItsEntryOnlyWhenAsked) {
    for (const bool writeEntries : {true, false}) {
        SCOPED_TRACE(writeEntries ? "written at once" : "kept in the list");
        // Writes the entry of Short back to "keep"; otherwise the second round would start from
        // the longer path the first one stored.
        WriteConfigurations();
        Front front;
        Open(front, {}, writeEntries);
        RecordingReporter reporter;
        ASSERT_EQ(front.service->Backup(operations::BackupRequest("Short"), reporter).kind, ResultKind::Done);
        // The name is added as one more folder level: "keep" becomes "keep/Short", with the host's
        // own separator.
        const std::string longer = Path("keep") + static_cast<char>(fs::path::preferred_separator) + "Short";
        EXPECT_EQ(reporter.shownSavePath, longer);
        EXPECT_EQ(front.service->FindExact("Short")->GetSavePath(), longer);
        // Read into a second list, because the one in front holds the longer path in both rounds
        // and would hide whether the file was written.
        ProgramCollection stored;
        ASSERT_FALSE(ReadConfigFileReporting(stored, ini).problem);
        EXPECT_EQ(stored.FindByName("Short")->GetSavePath(), writeEntries ? longer : Path("keep"));
        // A neighbouring entry must come through the rewrite with its own path.
        EXPECT_EQ(stored.FindByName("Team")->GetSavePath(), Path("saves/Team"));
        EXPECT_TRUE(reporter.notes.empty());
    }
}

TEST_F(OperationServiceTest, TheEntryIsLeftAsItIsWhileAWindowHoldsTheListOrTheFileChanged) {
    WriteConfigurations();
    {
        SCOPED_TRACE("a window is open");
        Front front;
        Open(front);
        // Takes the lock under the name the service was given, which is how an open window looks
        // to it.
        CInstanceLock window(lock);
        ASSERT_FALSE(window.AlreadyExists());
        RecordingReporter reporter;
        // The backup itself still succeeds with the longer path; what the open window prevents is
        // the change to the file, and the note tells the user so.
        EXPECT_EQ(front.service->Backup(operations::BackupRequest("Short"), reporter).kind, ResultKind::Done);
        ASSERT_EQ(reporter.notes.size(), 1u);
        EXPECT_EQ(reporter.notes[0].rfind("Brindlecast's window is open, so the configuration file was left as it is: "
                                          "the save path of Short was used as \"",
                                          0),
                  0u)
            << reporter.notes[0];
    }
    {
        SCOPED_TRACE("the entry changed since it was read");
        Front front;
        Open(front);
        const std::string changed = IniText({{"Team", Path("live"), Path("saves/Team")},
                                             {"Solo", Path("solo"), Path("saves/Solo"), false, "player.cfg"},
                                             {"Bare", Path("missing"), Path("saves/Bare")},
                                             {"Short", Path("live"), Path("elsewhere")}});
        // Written after Open, so the service still has "keep" for Short while the file says
        // "elsewhere". The entry no longer matches what was read and must not be overwritten.
        WriteFile(ini, changed);
        RecordingReporter reporter;
        EXPECT_EQ(front.service->Backup(operations::BackupRequest("Short"), reporter).kind, ResultKind::Done);
        EXPECT_TRUE(reporter.notes.empty());
        // Compares the whole text, so a rewrite that merely kept the values but changed the layout
        // would fail as well.
        EXPECT_EQ(ReadFile(ini), changed);
    }
}

// Delete takes the configuration out of the list the window keeps and its save folder aside, so
// that "Undo the last Delete" finds both; a folder that must not go stays, with a message.
TEST_F(OperationServiceTest, DeleteKeepsTheSaveFolderAsideOrLeavesAProtectedOneWhereItIs) {
    struct Case {
        const char* label;
        std::string name;
        bool writeEntries;
        ResultKind kind;
        // Empty means that the result must carry no message; otherwise the message has to begin
        // with this text.
        std::string messageStart;
        bool leavesTheList;
        bool folderKeptAside;
    };
    const std::vector<Case> cases = {
        {"a save folder of its own", "Team", false, ResultKind::Done, "", true, true},
        {"a save folder that holds the live settings", "Over", false, ResultKind::Done,
         "The save folder \"" + Path("live") + "\"", true, false},
        {"no save folder yet", "Solo", false, ResultKind::Done, "", true, false},
        {"a cut entry", "Cut", false, ResultKind::Refused, "A value of Cut was cut.", false, false},
        {"not in the list", "Nobody", false, ResultKind::Refused, "There is no configuration called", false, false},
        {"a front end that writes entries", "Team", true, ResultKind::Refused, "DELETE of Team", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Drops what earlier cases kept aside. The last case deletes Team again and expects no
        // entry, but the one from the first case would be found.
        fs::remove_all(dir / "Brindlecast.undo");
        WriteFile(dir / "live" / "config.cfg", "bind w forward");
        WriteFile(dir / "saves" / "Team" / "config.cfg", "bind w saved");
        WriteFile(ini, IniText({{"Team", Path("live"), Path("saves/Team")},
                                {"Solo", Path("solo"), Path("saves/Solo"), false, "player.cfg"},
                                {"Over", Path("live/inner"), Path("live")},
                                {"Cut", Path("live"), Path("saves/Cut")}}));
        Front front;
        Open(front, {{"Cut", "A value of Cut was cut."}}, c.writeEntries);
        RecordingReporter reporter;
        const OperationResult result = front.service->Delete(operations::DeleteRequest(c.name), reporter);
        EXPECT_STREQ(KindName(result.kind), KindName(c.kind));
        EXPECT_EQ(result.message.rfind(c.messageStart, 0), 0u) << result.message;
        EXPECT_EQ(c.messageStart.empty(), result.message.empty()) << result.message;
        // The file has four entries, so a delete that is done leaves three and a refused one
        // leaves four.
        EXPECT_EQ(front.collection.GetCount(), c.leavesTheList ? 3u : 4u);
        // Nobody was never in the list, so not finding it says nothing about the delete.
        EXPECT_EQ(front.service->FindExact(c.name) == nullptr, c.leavesTheList || c.name == "Nobody");
        const auto deleted = operations::FindDeletedConfiguration(dir.str(), c.name);
        // An entry is kept even when no folder went aside: Over's folder stays in place and Solo
        // has none yet, but both records can still be brought back.
        EXPECT_EQ(deleted.has_value(), c.leavesTheList);
        // Gone in the first case alone. The last one names Team too, but is refused and must leave
        // the folder.
        EXPECT_EQ(fs::exists(dir / "saves" / "Team"), !(c.name == "Team" && c.folderKeptAside));
        if (c.folderKeptAside && deleted) {
            // Somewhere in its safety copy, whatever that copy's layout.
            bool found = false;
            // The name is tested first, so ReadFile is not called on folders or on other files in
            // the copy.
            for (const auto& entry : fs::recursive_directory_iterator(deleted->safetyCopy))
                found = found || (entry.path().filename() == "config.cfg" && ReadFile(entry.path()) == "bind w saved");
            EXPECT_TRUE(found) << deleted->safetyCopy;
        }
        // For Over this is the save folder itself, which must survive because the live settings
        // lie inside it.
        EXPECT_EQ(ReadFile(dir / "live" / "config.cfg"), "bind w forward");
        EXPECT_TRUE(reporter.carried.empty());
    }
}

// Rename moves the save folder to the new name first and renames only when it moved; a folder
// another configuration uses stays, after a note.
TEST_F(OperationServiceTest, RenameMovesTheSaveFolderFirstOrKeepsTheName) {
    struct Case {
        const char* label;
        std::string name, newName;
        bool writeEntries;
        ResultKind kind;
        std::string messageStart;
        // Empty means that no note may come; otherwise exactly one is expected, beginning with
        // this text.
        std::string noteStart;
        std::string nameAfter;
        std::string saveFolderAfter;   // relative to the working folder
    };
    // Over and Twin show the two ways a folder can be in use. Over's save folder holds its own
    // live settings, so the rename is refused, although a delete of the same entry goes through.
    // Twin's holds the live folder of Pair, so the name changes and the folder stays. Team's
    // folder moves from saves/Team to Squad directly in the working folder, not to saves/Squad.
    const std::vector<Case> cases = {
        {"its own save folder", "Team", "Squad", false, ResultKind::Done, "", "", "Squad", "Squad"},
        {"a name in use", "Team", "solo", false, ResultKind::Refused, rules::kRenameInvalid, "", "Team", "saves/Team"},
        {"a save folder that holds the live settings", "Over", "Above", false, ResultKind::Refused,
         "The save folder \"" + Path("live") + "\"", "", "Over", "live"},
        {"a save folder another one uses", "Twin", "Other", false, ResultKind::Done, "", "The save folder",
         "Other", "pair"},
        {"a cut entry", "Cut", "Mended", false, ResultKind::Refused, "A value of Cut was cut.", "", "Cut", "saves/Cut"},
        {"a front end that writes entries", "Team", "Squad", true, ResultKind::Refused, "RENAME of Team", "", "Team",
         "saves/Team"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The first case leaves this folder behind and the last one asks for the same new name, so
        // it has to start without it.
        fs::remove_all(dir / "Squad");
        WriteFile(dir / "live" / "config.cfg", "bind w forward");
        WriteFile(dir / "saves" / "Team" / "config.cfg", "bind w saved");
        WriteFile(ini, IniText({{"Team", Path("live"), Path("saves/Team")},
                                {"Solo", Path("solo"), Path("saves/Solo"), false, "player.cfg"},
                                {"Over", Path("live/inner"), Path("live")},
                                {"Twin", Path("twin"), Path("pair")},
                                {"Pair", Path("pair/inner"), Path("elsewhere")},
                                {"Cut", Path("live"), Path("saves/Cut")}}));
        WriteFile(dir / "pair" / "config.cfg", "bind w saved");
        Front front;
        Open(front, {{"Cut", "A value of Cut was cut."}}, c.writeEntries);
        RecordingReporter reporter;
        const OperationResult result =
            front.service->Carry(operations::RenameRequest(c.name, c.newName), reporter);
        EXPECT_STREQ(KindName(result.kind), KindName(c.kind));
        EXPECT_EQ(result.message.rfind(c.messageStart, 0), 0u) << result.message;
        EXPECT_EQ(c.messageStart.empty(), result.message.empty()) << result.message;
        // An ASSERT, because the first note is read right after and must exist.
        ASSERT_EQ(reporter.notes.size(), c.noteStart.empty() ? 0u : 1u);
        if (!c.noteStart.empty()) {
            EXPECT_EQ(reporter.notes[0].rfind(c.noteStart, 0), 0u) << reporter.notes[0];
        }
        // Looks under the name expected afterwards: the new one when the rename was done, the old
        // one when it was refused.
        const CProgramElement* record = front.service->FindExact(c.nameAfter);
        ASSERT_NE(record, nullptr);
        // Compared as paths, element by element, so a doubled separator makes no difference.
        EXPECT_EQ(fs::path(record->GetSavePath()), fs::path(Path(c.saveFolderAfter)));
        if (c.name != "Cut") {   // whose save folder was never made
            // The content shows that the files went along with the path: the live folder has its
            // own text, the saved folders have the other.
            EXPECT_EQ(ReadFile(fs::path(Path(c.saveFolderAfter)) / "config.cfg"),
                      c.saveFolderAfter == "live" ? "bind w forward" : "bind w saved");
        }
        // The old place is empty only when the folder moved; a copy left behind would fail here.
        EXPECT_EQ(fs::exists(dir / "saves" / "Team"), c.saveFolderAfter != "Squad");
    }
}

// A shared configuration is the caller's record: it is not looked for in the list, and its save
// path never reaches Brindlecast.ini.
TEST_F(OperationServiceTest, ASharedRecordIsActedOnWithoutTheList) {
    // The list has a Team as well, saved to another place, so where the files land tells which of
    // the two records was used.
    WriteConfigurations();
    const std::string before = ReadFile(ini);
    CProgramElement shared;
    shared.SetOptionName("Team");
    shared.SetIsDirectory(1);
    shared.SetRestorePath(Path("live"));
    shared.SetSavePath(Path("shared"));
    OperationRequest request = operations::BackupRequest("Team");
    // The request holds a pointer, so the record must stay alive until Carry returns.
    request.sharedRecord = &shared;
    RecordingReporter reporter;
    EXPECT_EQ(Carry(request, reporter).kind, ResultKind::Done);
    const std::string longer = Path("shared") + static_cast<char>(fs::path::preferred_separator) + "Team";
    // The longer path is written through that pointer into the caller's own record.
    EXPECT_EQ(shared.GetSavePath(), longer);
    EXPECT_EQ(ReadFile(fs::path(longer) / "config.cfg"), "bind w forward");
    EXPECT_FALSE(fs::exists(dir / "saves" / "Team"));
    // Carry sets the service up to write entries, so it is the shared record, not the setting,
    // that keeps the file unchanged.
    EXPECT_EQ(ReadFile(ini), before);
}

} // namespace
