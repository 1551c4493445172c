#include "operations/OperationService.h"

#include <chrono>
#include <thread>
#include <utility>

#include "operations/DeletedConfigurations.h"
#include "platform/FileSystem.h"
#include "rules/ConfigurationEdits.h"
#include "platform/InstanceLock.h"
#include "store/ConfigFile.h"
#include "store/IniFile.h"

namespace operations {
namespace {

OperationResult Refusal(std::string message) {
    return {ResultKind::Refused, std::move(message)};
}

} // namespace

ResultKind KindOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done: break;
    case Outcome::Refused: return ResultKind::Refused;
    case Outcome::Failed: return ResultKind::FailedPartWay;
    }
    return ResultKind::Done;
}

OperationRequest BackupRequest(const std::string& configuration) {
    OperationRequest request;
    request.kind = rules::OperationKind::Backup;
    request.configuration = configuration;
    return request;
}

OperationRequest RestoreRequest(const std::string& configuration) {
    OperationRequest request = BackupRequest(configuration);
    request.kind = rules::OperationKind::Restore;
    return request;
}

OperationRequest ImportRequest(const std::string& configuration, const std::string& chosen, bool chosenIsFolder) {
    OperationRequest request = BackupRequest(configuration);
    request.kind = rules::OperationKind::Import;
    request.chosen = chosen;
    request.chosenIsFolder = chosenIsFolder;
    return request;
}

OperationRequest UndoRequest(const std::string& configuration, UndoTarget target) {
    OperationRequest request = BackupRequest(configuration);
    request.kind = rules::OperationKind::Undo;
    request.undo = target;
    return request;
}

OperationRequest DeleteRequest(const std::string& configuration) {
    OperationRequest request = BackupRequest(configuration);
    request.kind = rules::OperationKind::Delete;
    return request;
}

OperationRequest RenameRequest(const std::string& configuration, const std::string& newName) {
    OperationRequest request = BackupRequest(configuration);
    request.kind = rules::OperationKind::Rename;
    request.newName = newName;
    return request;
}

OperationService::OperationService(ProgramCollection& collection, ServiceSetting setting)
    : m_Collection(collection), m_Setting(std::move(setting)) {}

CProgramElement* OperationService::FindExact(const std::string& name) {
    const auto index = ExactIndexOf(m_Collection, name);
    return index ? static_cast<CProgramElement*>(m_Collection.GetAt(static_cast<unsigned>(*index))) : nullptr;
}

CProgramElement* OperationService::Find(const OperationRequest& request, OperationResult& refusal) {
    if (request.sharedRecord)
        return request.sharedRecord;
    CProgramElement* record = FindExact(request.configuration);
    if (!record) {
        refusal = Refusal("There is no configuration called \"" + request.configuration + "\" in " +
                          m_Setting.iniPath + ".");
        return nullptr;
    }
    // A record one of whose values had to be cut is never acted on: a cut path can name another folder.
    for (const CutConfiguration& cut : m_Setting.cut) {
        if (cut.name == request.configuration) {
            refusal = Refusal(cut.message);
            return nullptr;
        }
    }
    return record;
}

std::optional<OperationResult> OperationService::LookupRefusal(const OperationRequest& request) {
    OperationResult refusal;
    if (Find(request, refusal))
        return std::nullopt;
    return refusal;
}

OperationResult OperationService::Backup(const OperationRequest& request, Reporter& reporter) {
    if (request.kind != rules::OperationKind::Backup)
        return Refusal("Not a BACKUP.");
    return CopyBetweenPaths(request, reporter);
}

OperationResult OperationService::Restore(const OperationRequest& request, Reporter& reporter) {
    if (request.kind != rules::OperationKind::Restore)
        return Refusal("Not a RESTORE.");
    return CopyBetweenPaths(request, reporter);
}

OperationResult OperationService::Carry(const OperationRequest& request, Reporter& reporter) {
    switch (request.kind) {
    case rules::OperationKind::Backup: return Backup(request, reporter);
    case rules::OperationKind::Restore: return Restore(request, reporter);
    case rules::OperationKind::Import: return Import(request, reporter);
    case rules::OperationKind::Undo: return Undo(request, reporter);
    case rules::OperationKind::Delete: return Delete(request, reporter);
    case rules::OperationKind::Rename: return Rename(request, reporter);
    }
    return Refusal(std::string(rules::OperationName(request.kind)) + " is not carried out here.");
}

OperationResult OperationService::CopyBetweenPaths(const OperationRequest& request, Reporter& reporter) {
    OperationResult refusal;
    CProgramElement* record = Find(request, refusal);
    if (!record)
        return refusal;
    const bool backup = request.kind == rules::OperationKind::Backup;
    const std::string before = record->GetSavePath();
    const rules::CopyPlan plan = rules::PlanCopyBetweenPaths(*record, backup, m_Setting.places);
    if (plan.savePathChanged) {
        // A shared configuration's save path lives in the catalogue, never in Brindlecast.ini.
        if (!request.sharedRecord)
            StoreSavePath(*record, before, reporter);
        reporter.SavePathChanged(*record);
    }
    return CarryOut(plan, *record, reporter);
}

OperationResult OperationService::Import(const OperationRequest& request, Reporter& reporter) {
    if (request.kind != rules::OperationKind::Import)
        return Refusal("Not an IMPORT.");
    OperationResult refusal;
    CProgramElement* record = Find(request, refusal);
    if (!record)
        return refusal;
    // What the picker would have offered: something that exists.
    if (!platform::PathExists(request.chosen))
        return Refusal("\"" + request.chosen + "\" does not exist.");
    const rules::Plan plan = rules::PlanImport(*record, request.chosen, request.chosenIsFolder, m_Setting.places);
    return CarryOut(plan, *record, reporter);
}

OperationResult OperationService::Undo(const OperationRequest& request, Reporter& reporter) {
    if (request.kind != rules::OperationKind::Undo)
        return Refusal("Not an undo.");
    OperationResult refusal;
    CProgramElement* record = Find(request, refusal);
    if (!record)
        return refusal;
    reporter.CarryingOut(request.kind, *record);
    UndoResult undone = CarryOutUndo(*record, request.undo, m_Setting.workingDirectory, reporter.Progress());
    if (undone.ok)
        return {ResultKind::Done, std::move(undone.message)};
    return {undone.partWay ? ResultKind::FailedPartWay : ResultKind::Refused, std::move(undone.message)};
}

OperationResult OperationService::Delete(const OperationRequest& request, Reporter&) {
    if (request.kind != rules::OperationKind::Delete)
        return Refusal("Not a DELETE.");
    if (m_Setting.writeEntriesUnderLock || request.sharedRecord)
        return Refusal("DELETE of " + request.configuration + " is not carried out here.");
    OperationResult refusal;
    CProgramElement* record = Find(request, refusal);
    if (!record)
        return refusal;
    const rules::Plan plan =
        rules::PlanDelete(m_Collection, *record, m_Setting.workingDirectory, m_Setting.places.homeDirectory);
    // The save folder is kept as a safety copy rather than removed, and the record beside it. A
    // folder that must not be removed (the plan's message) stays where it is; only the record is
    // kept then.
    const KeepDeletedResult kept = KeepDeletedConfiguration(m_Setting.workingDirectory, *record, plan.command.has_value());
    // A folder that another copy of the program is copying into, or that could not be kept
    // whole, keeps its configuration: nothing is left behind that no configuration names.
    if (!kept.ok)
        return Refusal(kept.message + "\n\n" + rules::DeleteKeptMessage(record->GetOptionName(), record->GetSavePath()));
    m_Collection.Remove(m_Collection.IndexOf(record), true);
    return {ResultKind::Done, plan.message.value_or(std::string())};
}

OperationResult OperationService::Rename(const OperationRequest& request, Reporter& reporter) {
    if (request.kind != rules::OperationKind::Rename)
        return Refusal("Not a RENAME.");
    if (m_Setting.writeEntriesUnderLock || request.sharedRecord)
        return Refusal("RENAME of " + request.configuration + " is not carried out here.");
    OperationResult refusal;
    CProgramElement* record = Find(request, refusal);
    if (!record)
        return refusal;
    const auto planned = rules::PlanRename(m_Collection, *record, request.newName, m_Setting.workingDirectory,
                                           m_Setting.places.homeDirectory);
    if (planned.IsRefused())
        return Refusal(planned.Refusal());
    const rules::RenamePlan& plan = planned.Result();
    // A folder that may not be moved keeps the whole configuration as it was; one that another
    // configuration uses stays, and the rename goes ahead after saying so.
    if (plan.message && !plan.keepSaveFolder)
        return Refusal(*plan.message);
    if (plan.message)
        reporter.Note(*plan.message);
    OperationResult result;
    const auto runMove = [&result](const CommandLine& command, const std::string& what) {
        return RunCommand(command, what, [&result](const std::string& message) {
            result.message += (result.message.empty() ? "" : "\n") + message;
        });
    };
    const LiveSettings savedBefore = SaveFolderOf(*record);
    if (!rules::CarryOutRename(*record, plan, m_Setting.workingDirectory, runMove)) {
        result.kind = ResultKind::FailedPartWay;
        return result;
    }
    // The safety copies of the save folder follow it, so the undo still reaches them.
    FollowRename(m_Setting.workingDirectory, savedBefore, SaveFolderOf(*record));
    result.kind = ResultKind::Done;
    return result;
}

OperationResult OperationService::CarryOut(const rules::Plan& plan, const CProgramElement& record, Reporter& reporter) {
    reporter.CarryingOut(plan.kind, record);
    OperationResult result;
    OperationContext context{m_Setting.workingDirectory,
                             [&result](const std::string& message) {
                                 // The plan reports one message at most; should that change, none is lost.
                                 result.message += (result.message.empty() ? "" : "\n") + message;
                             },
                             reporter.Progress(), reporter.UndoHint(plan.kind)};
    context.passBegins = [&reporter](bool safetyCopy) { reporter.PassBegins(safetyCopy); };
    result.kind = KindOf(CarryOutPlan(plan, record, context));
    if (result.kind == ResultKind::Done && !plan.command)
        result.kind = ResultKind::NothingToDo;
    return result;
}

// The window keeps the configurations in memory while it is open and writes them all back as it
// closes, so a change written meanwhile would be lost: the file is written only while no window
// is open. The window's own lock tells; holding it for the moment of the write also keeps a
// window from opening (and reading the file) half-way, and other command lines from writing at
// the same time. Another command line holds it only for such a moment, so a lock still taken
// after a second is a window. Only the one entry changes; everything else in the file stays.
void OperationService::StoreSavePath(const CProgramElement& record, const std::string& before, Reporter& reporter) {
    if (!m_Setting.writeEntriesUnderLock)
        return;
    const std::string& iniPath = m_Setting.iniPath;
    const std::string name = record.GetOptionName();
    const std::string kept = "the save path of " + name + " was used as \"" + record.GetSavePath() +
                             "\" but stays \"" + before + "\" there.";
    for (int attempt = 0; attempt < 10; ++attempt) {
        CInstanceLock lock(*m_Setting.writeEntriesUnderLock);
        if (lock.AlreadyExists()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (!platform::PathExists(iniPath))
            return;
        ProgramCollection current;
        const ConfigFileReading reading = ReadConfigFileReporting(current, iniPath);
        if (reading.problem) {
            reporter.Note("The configuration file " + iniPath + " cannot be read now (" + *reading.problem +
                          "), so it was left as it is: " + kept);
            return;
        }
        const auto index = ExactIndexOf(current, name);
        if (!index)
            return;
        // Changed in the file since this run read it: that change wins.
        const auto* stored = static_cast<const CProgramElement*>(current.GetAt(static_cast<unsigned>(*index)));
        if (stored->GetSavePath() != before)
            return;
        if (!WriteProfileString(ConfigSectionOf(*index), kSavePathKey, record.GetSavePath(), iniPath))
            reporter.Note("The configuration file " + iniPath + " could not be written, so " + kept);
        return;
    }
    reporter.Note("Brindlecast's window is open, so the configuration file was left as it is: " + kept);
}

std::optional<std::size_t> ExactIndexOf(ProgramCollection& collection, const std::string& name) {
    std::size_t index = 0;
    for (CElement* e = collection.GetFirst(); e && collection.GetStatus() == 1; e = collection.GetNext(e), ++index) {
        if (static_cast<CProgramElement*>(e)->GetOptionName() == name)
            return index;
    }
    return std::nullopt;
}

} // namespace operations
