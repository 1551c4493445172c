#pragma once
// The one place where an operation on a configuration is decided and carried out, for the window
// and the command line alike: find the record, refuse one whose values were cut when read, plan
// through the rules, carry the plan out under the folder locks, and write a changed save path
// back into Brindlecast.ini. The front ends only ask, show progress and show the result.
#include <optional>
#include <string>
#include <vector>

#include "commands/Interpreter.h"
#include "operations/CarryOut.h"
#include "rules/ConfigurationRules.h"
#include "rules/OperationKind.h"
#include "store/ProgramCollection.h"

namespace operations {

// How an operation ended, as the command line turns it into its exit status and the window into
// its message's icon.
enum class ResultKind {
    Done,           // carried out
    NothingToDo,    // the plan had nothing to run
    Refused,        // a check said no, or another copy of the program holds a folder: nothing changed
    FailedPartWay,  // the operation began and failed; the message says what changed and where to undo
};

// The kind of a carried-out plan's outcome.
ResultKind KindOf(Outcome outcome);

// What an operation tells the user at its end. `message` is written for the user and may be
// empty (a BACKUP, RESTORE or IMPORT that was done says nothing).
struct OperationResult {
    ResultKind kind = ResultKind::Done;
    std::string message;

    bool Succeeded() const { return kind == ResultKind::Done || kind == ResultKind::NothingToDo; }
};

// What the front end is told while an operation runs. Every member has a default that shows
// nothing, so a front end overrides only what it can show.
class Reporter {
public:
    virtual ~Reporter() = default;
    // A note the user should read that does not end the operation (the configuration file could
    // not take the longer save path); the outcome follows in the result.
    virtual void Note(const std::string& message) = 0;
    // The record's save path was made to end in its name: the record holds it already.
    virtual void SavePathChanged(CProgramElement& record) { (void)record; }
    // The checks before the plan are passed; the plan (or its refusal) is carried out next.
    virtual void CarryingOut(rules::OperationKind kind, const CProgramElement& record) {
        (void)kind;
        (void)record;
    }
    // RESTORE and IMPORT first copy the live settings aside: each pass is told as it begins.
    virtual void PassBegins(bool safetyCopy) { (void)safetyCopy; }
    // Follows long copies; false from it stops the copy. Empty: nobody follows them.
    virtual ProgressCallback Progress() { return {}; }
    // Said after a copy that failed and changed the live settings in part, when a safety copy can
    // put them back; "NAME" stands for the configuration's name. Empty: nothing is said.
    virtual std::string UndoHint(rules::OperationKind kind) {
        (void)kind;
        return {};
    }
};

// A record one of whose values had to be cut when the file was read, and what to say about it:
// it is never acted on, as a cut path can name another folder.
struct CutConfiguration {
    std::string name;
    std::string message;
};

// Where and how the service works.
struct ServiceSetting {
    std::string workingDirectory;   // Brindlecast.undo
    rules::Places places;           // what the folder guards judge paths against
    std::string iniPath;
    std::vector<CutConfiguration> cut;
    // Empty when the front end keeps the list in memory and writes it whole itself (the window,
    // as it closes). Otherwise the window's single-copy lock: a save path that BACKUP or RESTORE
    // extended is written into its one entry of the file at once, while no window holds it.
    std::optional<std::string> writeEntriesUnderLock;
};

// One operation as the user asked for it.
struct OperationRequest {
    rules::OperationKind kind = rules::OperationKind::Backup;   // any
    std::string configuration;                                  // its name, exactly as stored
    // A shared configuration that the caller found in the catalogue: no lookup in the list, and its
    // save path is never written into Brindlecast.ini. Owned by the caller.
    CProgramElement* sharedRecord = nullptr;
    // IMPORT: the chosen folder or file, and whether it is a folder entry.
    std::string chosen;
    bool chosenIsFolder = false;
    // UNDO: what is put back.
    UndoTarget undo = UndoTarget::LiveSettings;
    // RENAME: the new name as typed.
    std::string newName;
};

class OperationService {
public:
    // The collection is the caller's and outlives the service.
    OperationService(ProgramCollection& collection, ServiceSetting setting);

    // One call per operation; each checks that the request is of its kind.
    OperationResult Backup(const OperationRequest& request, Reporter& reporter);
    OperationResult Restore(const OperationRequest& request, Reporter& reporter);
    OperationResult Import(const OperationRequest& request, Reporter& reporter);
    OperationResult Undo(const OperationRequest& request, Reporter& reporter);
    // Takes the configuration out of the list, its save folder and record kept in Brindlecast.undo
    // so that "Undo the last Delete" can bring both back; a folder that must not be removed stays
    // where it is (the result's message says so). Only for a front end that keeps the list and
    // writes it whole (the window): with `writeEntriesUnderLock` it is refused, as is a shared
    // configuration, which the catalogue deletes.
    OperationResult Delete(const OperationRequest& request, Reporter& reporter);
    // Renames the configuration in the list after moving its save folder to the new name (a
    // note says first when the folder stays), and lets the safety copies follow the folder. When
    // the move fails the configuration keeps its name. For a front end that keeps the list, as
    // Delete.
    OperationResult Rename(const OperationRequest& request, Reporter& reporter);
    // Whichever of the above the request's kind names.
    OperationResult Carry(const OperationRequest& request, Reporter& reporter);

    // The configuration of that exact name in the list ("dup" never stands for "Dup", which may
    // be another one), or nothing.
    CProgramElement* FindExact(const std::string& name);
    // Why the request's configuration cannot be acted on at all (not in the list, or a value of it
    // was cut as it was read); nothing when it can. What a front end asks before it opens a
    // dialog for the operation.
    std::optional<OperationResult> LookupRefusal(const OperationRequest& request);

private:
    // The record the request names, or the refusal that says why there is none to act on.
    CProgramElement* Find(const OperationRequest& request, OperationResult& refusal);
    OperationResult CopyBetweenPaths(const OperationRequest& request, Reporter& reporter);
    OperationResult CarryOut(const rules::Plan& plan, const CProgramElement& record, Reporter& reporter);
    void StoreSavePath(const CProgramElement& record, const std::string& before, Reporter& reporter);

    ProgramCollection& m_Collection;
    ServiceSetting m_Setting;
};

// The request of each operation.
OperationRequest BackupRequest(const std::string& configuration);
OperationRequest RestoreRequest(const std::string& configuration);
OperationRequest ImportRequest(const std::string& configuration, const std::string& chosen, bool chosenIsFolder);
OperationRequest UndoRequest(const std::string& configuration, UndoTarget target);
OperationRequest DeleteRequest(const std::string& configuration);
OperationRequest RenameRequest(const std::string& configuration, const std::string& newName);

// The position in `collection` of the first record named exactly `name` (case counts: "dup" never
// stands for "Dup", which may be another configuration).
std::optional<std::size_t> ExactIndexOf(ProgramCollection& collection, const std::string& name);

} // namespace operations
