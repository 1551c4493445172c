#include "rules/ConfigurationEdits.h"

#include <memory>

#include "platform/FileSystem.h"

namespace rules {

Refusable<NewConfiguration> CreateConfiguration(ProgramCollection& collection, const std::string& typedName,
                                                const std::string& workingDirectory) {
    NewConfiguration created;
    created.name = CleanConfigName(typedName);
    if (auto refusal = CreateRefusal(collection, created.name, workingDirectory))
        return Refusable<NewConfiguration>::Refused(*refusal);

    auto record = std::make_unique<CProgramElement>();
    record->SetRestorePath(workingDirectory);
    record->SetSavePath(SaveFolderFor(workingDirectory, created.name));
    record->SetOptionName(created.name);
    record->SetIsDirectory(1);
    collection.Add(record.get());
    // The collection owns the record only when it took it.
    if (collection.GetStatus() != 0)
        created.record = record.release();
    return created;
}

Refusable<RenamePlan> PlanRename(ProgramCollection& collection, const CProgramElement& record,
                                 const std::string& typedName, const std::string& workingDirectory,
                                 const std::string& homeDirectory) {
    const std::string newName = CleanConfigName(typedName);
    if (auto refusal = RenameRefusal(collection, newName, workingDirectory))
        return Refusable<RenamePlan>::Refused(*refusal);
    RenamePlan plan;
    static_cast<RenameMovePlan&>(plan) = PlanRenameMove(collection, record, newName, workingDirectory, homeDirectory);
    plan.newName = newName;
    return plan;
}

bool CarryOutRename(CProgramElement& record, const RenamePlan& plan, const std::string& workingDirectory,
                    const MoveRunner& runMove) {
    // A folder another configuration uses stays where it is, and the configuration with it.
    // Otherwise a folder that may not or cannot be moved keeps the whole configuration as it
    // was, or the next BACKUP would save beside the old copy.
    if (!plan.keepSaveFolder) {
        if (plan.message)
            return false;
        if (plan.command && runMove(*plan.command, plan.what) != 0)
            return false;
    }
    record.SetOptionName(plan.newName);
    if (!plan.keepSaveFolder)
        record.SetSavePath(SaveFolderFor(workingDirectory, plan.newName));
    return true;
}

void ApplySourceChoice(const SourceChoice& choice, CProgramElement& record) {
    if (choice.savePath)
        record.SetSavePath(*choice.savePath);
    record.SetSingleFileName(choice.singleFileName);
    record.SetIsDirectory(choice.isDirectory ? 1 : 0);
    record.SetRestorePath(choice.restorePath);
}

bool DeleteKeepsConfiguration(const Plan& plan, bool removalDone, const std::string& saveFolder) {
    return plan.command && !removalDone && platform::PathExists(saveFolder);
}

} // namespace rules
