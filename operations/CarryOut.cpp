/*
 * Turns a decided plan into action and into one message and one Outcome. CarryOutPlan ends early
 * when there is a message or no command, then takes the folder locks and branches: a backup goes
 * to BackupBesideAndSwap, while other commands run directly, after a safety copy when they
 * overwrite the live settings. Both branches share one stop flag, set through the progress
 * callback, which later decides how a failure is worded. CarryOutUndo takes the lock of the folder
 * it writes into and hands over to one of two undo routines. The small helpers above them only
 * build text.
 */
#include "operations/CarryOut.h"

#include "operations/FolderLocks.h"
#include "operations/SafetyCopy.h"
#include "operations/SaveFolderSwap.h"
#include "platform/FileSystem.h"

namespace operations {
namespace {

// A path "a.sav" with cause "Access denied" gives "\"a.sav\": Access denied. ", and with neither
// known the result is empty. The trailing space lets a caller append another sentence;
// CarryOutPlan trims it when none follows.
std::string WhatStopped(const CommandReport& report) {
    if (report.failedPath.empty())
        return report.cause.empty() ? std::string() : report.cause + ". ";
    return "\"" + report.failedPath + "\"" + (report.cause.empty() ? "" : ": " + report.cause) + ". ";
}

std::string WithName(std::string text, const std::string& name) {
    // The search resumes behind the inserted name, so a configuration whose own name contains
    // "NAME" is not replaced again and the loop ends.
    for (std::size_t at = text.find("NAME"); at != std::string::npos; at = text.find("NAME", at + name.size()))
        text.replace(at, 4, name);
    return text;
}

void Report(const OperationContext& context, const std::string& message) {
    if (context.report)
        context.report(message);
}

constexpr const char* kStoppedMessage = "The copy was stopped before it finished.";

// The first lines of a failed copy's message: the command's error and what stopped it, or that
// the user stopped it.
std::string FailureLines(const CommandReport& report, const std::string& what, bool stoppedByUser) {
    // A stop by the user also surfaces as a nonzero status, so this test comes first and leaves
    // out the error number and the path.
    if (stoppedByUser)
        return std::string(kStoppedMessage) + "\n";
    return CommandFailureMessage(report.status, what) + "\n" + WhatStopped(report);
}

} // namespace

Outcome CarryOutPlan(const rules::Plan& plan, const CProgramElement& record, const OperationContext& context) {
    // A message wins over a command: a plan that carries both is refused and its command does not
    // run.
    if (plan.message) {
        Report(context, *plan.message);
        return Outcome::Refused;
    }
    if (!plan.command)
        return Outcome::Done;

    // Held until the function returns, so the safety copy, the command and the comparison after a
    // failure all run under the same locks.
    const FolderLocks locks(FoldersOf(*plan.command));
    if (!locks.Held()) {
        Report(context, BusyFolderMessage(locks.BusyFolder()));
        return Outcome::Refused;
    }
    // Done only after the locks are held, so a refusal for a busy folder does not create the save
    // folder.
    if (plan.createSaveDirectory && !platform::PathExists(record.GetSavePath()))
        platform::CreateOneDirectory(record.GetSavePath());
    // Once the user stopped a copy (the progress dialog's Cancel), every copy of this operation
    // stops, and the message says so instead of giving an error number.
    bool stoppedByUser = false;
    ProgressCallback progress;
    // Without a callback in the context, progress stays empty and stoppedByUser stays false.
    if (context.progress) {
        progress = [&](const CopyProgress& state) {
            // The flag is tested first, so after the first false answer the context's callback is
            // not called again. A stop during the safety copy therefore remains known when its
            // failure is reported below.
            if (!stoppedByUser && !context.progress(state))
                stoppedByUser = true;
            return !stoppedByUser;
        };
    }

    // Each path through this block returns, so the safety copy, the passBegins calls and the
    // comparison further down do not apply to a backup.
    if (plan.kind == rules::OperationKind::Backup) {
        const BackupOutcome backup =
            BackupBesideAndSwap(context.workingDirectory, record, *plan.command, progress);
        if (!backup.refusal.empty()) {
            Report(context, backup.refusal);
            // A refusal normally means nothing was touched; when the backup had already changed
            // something, the caller gets Failed instead.
            return backup.changed ? Outcome::Failed : Outcome::Refused;
        }
        if (backup.report.status == 0)
            return Outcome::Done;
        Report(context, FailureLines(backup.report, plan.what, stoppedByUser) +
                            (backup.report.changed ? "The save folder was changed in part. What it held before is "
                                                     "its newest safety copy; the next BACKUP finishes it."
                                                   : "The save folder was not changed."));
        return Outcome::Failed;
    }

    // RESTORE holds the save folder's lock too: what a killed BACKUP left there is dealt with first.
    if (plan.kind == rules::OperationKind::Restore)
        RecoverSaveFolder(context.workingDirectory, record);
    const LiveSettings live = LiveSettingsOf(record);
    const bool overwrites = rules::OverwritesLiveSettings(plan.kind);
    SafetyCopyResult aside;
    // The copy must succeed before the command starts: a failure here returns Refused while the
    // live settings are still untouched.
    if (overwrites) {
        if (context.passBegins)
            context.passBegins(true);
        aside = MakeSafetyCopy(context.workingDirectory, live, plan.kind, record.GetOptionName(), progress);
        if (!aside.ok) {
            Report(context, stoppedByUser ? std::string(kStoppedMessage) + "\nThe live settings were not changed."
                                          : aside.message);
            return Outcome::Refused;
        }
    }
    // Commands that made no safety copy are announced here too, so for them this is the first and
    // only pass.
    if (context.passBegins)
        context.passBegins(false);
    const CommandReport result = ExecuteCommandReporting(*plan.command, progress);
    if (result.status == 0)
        return Outcome::Done;

    std::string message = FailureLines(result, plan.what, stoppedByUser);
    if (overwrites) {
        // The copy that protects the state before this command: the new one, or the newest when
        // that held the same already.
        std::string protecting = aside.folder;
        if (protecting.empty()) {
            const auto copies = ListSafetyCopies(context.workingDirectory, live);
            if (!copies.empty())
                protecting = copies.front().folder;
        }
        // The command's own report is not enough: the live settings must also match the protecting
        // copy. With no copy to compare against, the else branch is taken.
        const bool unchanged = !result.changed && !protecting.empty() && LiveSettingsMatchCopy(protecting, live);
        if (unchanged) {
            // A copy made for a command that wrote nothing protects nothing.
            if (!aside.folder.empty())
                DropUnusedSafetyCopy(context.workingDirectory, live, aside.folder);
            message += "The live settings were not changed.";
        } else {
            message += "The live settings were changed in part.";
            // The undo hint is given only when a copy exists that an undo could use.
            if (!protecting.empty() && !context.undoHint.empty())
                message += " " + WithName(context.undoHint, record.GetOptionName());
        }
    }
    // Without a closing sentence the text ends in the newline or space left by FailureLines.
    // FailureLines puts in at least a newline, so back() has a character to read.
    if (message.back() == '\n' || message.back() == ' ')
        message.pop_back();
    Report(context, message);
    return Outcome::Failed;
}

UndoResult CarryOutUndo(const CProgramElement& record, UndoTarget target, const std::string& workingDirectory,
                        const ProgressCallback& progress) {
    // The target picks both the folder to lock and the routine to run, so the two have to stay in
    // step: locking one place and undoing the other would leave the written folder unprotected.
    const bool saveFolder = target == UndoTarget::SaveFolder;
    const LiveSettings place = saveFolder ? SaveFolderOf(record) : LiveSettingsOf(record);
    const FolderLocks locks({place.folder});
    if (!locks.Held())
        return {false, BusyFolderMessage(locks.BusyFolder())};
    return saveFolder ? UndoLastBackup(workingDirectory, record, progress)
                      : UndoLastOverwrite(workingDirectory, place, record.GetOptionName(), progress);
}

} // namespace operations
