#pragma once
// The steps that change a configuration once the user has said what they want: create, rename,
// a new source, delete. Each returns what the window shows and applies; nothing here shows
// anything.
#include <functional>
#include <string>

#include "rules/ConfigurationRules.h"
#include "rules/Refusable.h"
#include "store/ProgramCollection.h"

namespace rules {

// Create: the typed name cleaned and checked, then a new configuration whose source is the
// working directory and whose save folder is named after it, added to the collection. The
// refusal keeps the name dialog open; a result without a record means the collection could not
// take it (the record is freed again and nothing changes).
struct NewConfiguration {
    std::string name;
    CProgramElement* record = nullptr;   // owned by the collection
};
Refusable<NewConfiguration> CreateConfiguration(ProgramCollection& collection, const std::string& typedName,
                                                const std::string& workingDirectory);

// Rename, first step: the typed name cleaned and checked, then the move of the save folder.
// The plan's message is shown before anything runs.
struct RenamePlan : RenameMovePlan {
    std::string newName;
};
Refusable<RenamePlan> PlanRename(ProgramCollection& collection, const CProgramElement& record,
                                 const std::string& typedName, const std::string& workingDirectory,
                                 const std::string& homeDirectory);
// Rename, second step: the save folder moves first (through `runMove`, which returns the
// command's error level), and only when it moved (or stays, or there was none) does the record
// take its new name and save folder. False when the rename did not happen: the record is as it was.
using MoveRunner = std::function<int(const CommandLine& command, const std::string& what)>;
bool CarryOutRename(CProgramElement& record, const RenamePlan& plan, const std::string& workingDirectory,
                    const MoveRunner& runMove);

// ". . .": the chosen source into the record. The save path comes first and the folder flag
// after the file name, because a folder flag empties the stored file name.
void ApplySourceChoice(const SourceChoice& choice, CProgramElement& record);

// Delete, after its plan was carried out: true when the configuration must stay, because its
// save folder was to be removed and is still there (the removal was refused or failed). Then
// DeleteKeptMessage says where the folder is.
bool DeleteKeepsConfiguration(const Plan& plan, bool removalDone, const std::string& saveFolder);

} // namespace rules
