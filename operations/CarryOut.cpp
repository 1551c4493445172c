#include "operations/CarryOut.h"

#include "operations/FolderLocks.h"
#include "operations/SafetyCopy.h"
#include "platform/FileSystem.h"

namespace operations {

Outcome CarryOutPlan(const rules::Plan& plan, const CProgramElement& record, const std::string& overwrites,
                     const OperationContext& context) {
    if (plan.message) {
        if (context.report)
            context.report(*plan.message);
        return Outcome::Refused;
    }
    if (!plan.command)
        return Outcome::Done;

    const FolderLocks locks(FoldersOf(*plan.command));
    if (!locks.Held()) {
        if (context.report)
            context.report(BusyFolderMessage(locks.BusyFolder()));
        return Outcome::Refused;
    }
    if (plan.createSaveDirectory && !platform::PathExists(record.GetSavePath()))
        platform::CreateOneDirectory(record.GetSavePath());
    if (!overwrites.empty()) {
        const SafetyCopyResult aside = MakeSafetyCopy(context.workingDirectory, LiveSettingsOf(record), overwrites,
                                                      record.GetOptionName(), context.progress);
        if (!aside.ok) {
            if (context.report)
                context.report(aside.message);
            return Outcome::Refused;
        }
    }
    return RunCommand(*plan.command, plan.what, context.report, context.progress) == 0 ? Outcome::Done
                                                                                       : Outcome::Failed;
}

} // namespace operations
