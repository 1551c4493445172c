#include "window/rules/ConfigurationRules.h"

#include "platform/FileSystem.h"
#include "platform/PathRules.h"
#include "platform/SystemFolders.h"
#include "window/rules/MainWindowRules.h"

namespace rules {
namespace {

const platform::PathStyle& Host() { return platform::HostPathStyle(); }

Plan Refuse(std::string message) {
    Plan plan;
    plan.message = std::move(message);
    return plan;
}

Plan Run(CommandLine command, const char* what) {
    Plan plan;
    if (!FitsLineBuffer(command))
        return Refuse(kPathTooLongMessage);
    plan.command = std::move(command);
    plan.what = what;
    return plan;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The guard of BACKUP and RESTORE: a root (or less), or both paths the same.
bool RootOrSame(const std::string& source, const std::string& save) {
    return platform::IsRootOrShorter(source, Host()) || platform::IsRootOrShorter(save, Host()) ||
           platform::EqualsIgnoreAsciiCase(source, save);
}

} // namespace

std::optional<std::string> MissingFileNameRefusal(const CProgramElement& record) {
    if (!record.GetIsDirectory() && record.GetSingleFileName().empty())
        return std::string(kFilenameMissing);
    return std::nullopt;
}

Plan PlanBackup(const CProgramElement& record) {
    const std::string source = record.GetRestorePath();
    const std::string save = record.GetSavePath();
    // For one file the folder holding it is what must exist.
    if (!platform::PathExists(source))
        return Refuse(kSourceHasNoData);
    if (RootOrSame(source, save))
        return Refuse(kBackupGuard);
    if (record.GetIsDirectory())
        return Run(BackupDirectoryCommand(source, save), kWhatBackup);
    Plan plan = Run(BackupFileCommand(source, record.GetSingleFileName(), save, platform::HostSeparator()), kWhatBackup);
    plan.createSaveDirectory = plan.command.has_value();
    return plan;
}

Plan PlanRestore(const CProgramElement& record) {
    const std::string source = record.GetRestorePath();
    const std::string save = record.GetSavePath();
    if (!platform::PathExists(save))
        return Refuse(kDestinationHasNoData);
    if (RootOrSame(source, save))
        return Refuse(kRestoreGuard);
    if (record.GetIsDirectory())
        return Run(RestoreDirectoryCommand(save, source), kWhatRestore);
    return Run(RestoreFileCommand(save, record.GetSingleFileName(), source, platform::HostSeparator()), kWhatRestore);
}

Plan PlanCopyBetweenPaths(CProgramElement& record, bool backup, bool& savePathChanged) {
    if (auto refusal = MissingFileNameRefusal(record))
        return Refuse(*refusal);
    if (auto refusal = CheckOutsideSystemFolders(record, savePathChanged))
        return Refuse(*refusal);
    return backup ? PlanBackup(record) : PlanRestore(record);
}

std::variant<std::string, Plan> PickerStartPath(const CProgramElement& record) {
    std::string start = SourceDisplayText(record);
    if (!FitsPathField(start))
        return Refuse(kPathTooLongMessage);
    return start;
}

Plan PlanImport(const CProgramElement& record, const std::string& chosen, bool chosenIsFolder) {
    const std::string source = record.GetRestorePath();
    // An empty source path would make the target the file-system root: refused like a chosen
    // path inside the source.
    std::optional<std::string> named = platform::SystemFolderHolding(chosen);
    if (!named)
        named = platform::SystemFolderHolding(source);
    if (!named && (source.empty() || platform::IsSameOrInside(chosen, source, Host())))
        named = source;
    if (named)
        return Refuse("Directory names cannot include  " + *named + "  or Source Path");

    if (chosenIsFolder) {
        if (!record.GetIsDirectory())
            return Refuse(kDirectoryToFile);
        return Run(ImportDirectoryCommand(chosen, source), kWhatImport);
    }
    // A folder configuration has no single file: the target ends in a separator and the file
    // keeps its own name inside the source folder.
    const std::string target = platform::JoinPath(source, record.GetSingleFileName(), Host());
    if (!FitsPathField(target))
        return Refuse(kPathTooLongMessage);
    return Run(ImportFileCommand(chosen, target), kWhatImport);
}

std::string CleanConfigName(const std::string& typed) {
    // Every removed character is ASCII, so no byte of a multi-byte UTF-8 character is touched.
    std::string name = typed;
    for (char removed : std::string_view("/\\:*?\".<>|")) {
        std::erase(name, removed);
    }
    return name;
}

std::string SaveFolderFor(const std::string& workingDirectory, const std::string& name) {
    return platform::JoinPath(workingDirectory, name, Host());
}

std::optional<std::string> CreateRefusal(ProgramCollection& collection, const std::string& name,
                                         const std::string& workingDirectory) {
    if (name.empty() || HasLineBreak(name) || collection.FindByName(name))
        return std::string(kCreateInvalid);
    if (name.size() >= kNameCapacity)
        return std::string(kNameTooLong);
    if (!FitsPathField(SaveFolderFor(workingDirectory, name)))
        return std::string(kPathTooLongMessage);
    return std::nullopt;
}

std::optional<std::string> RenameRefusal(ProgramCollection& collection, const std::string& newName,
                                         const std::string& workingDirectory) {
    const std::string target = SaveFolderFor(workingDirectory, newName);
    if (newName.empty() || HasLineBreak(newName) || collection.FindByName(newName) || platform::PathExists(target))
        return std::string(kRenameInvalid);
    if (newName.size() >= kNameCapacity)
        return std::string(kNameTooLong);
    if (!FitsPathField(target))
        return std::string(kPathTooLongMessage);
    return std::nullopt;
}

std::optional<std::string> ProtectedFolderReason(const std::string& savePath, const std::string& sourcePath,
                                                 const std::string& workingDirectory,
                                                 const std::string& homeDirectory) {
    const auto& style = Host();
    auto above = [&](const std::string& inner) {
        return !inner.empty() && platform::IsSameOrInside(inner, savePath, style);
    };
    if (platform::IsRootOrShorter(savePath, style))
        return "The save folder \"" + savePath + "\" is the root of the file system.";
    if (auto folder = platform::SystemFolderHolding(savePath))
        return "The save folder \"" + savePath + "\" lies in the system folder " + *folder + ".";
    if (above(workingDirectory))
        return "The save folder \"" + savePath + "\" holds the program's own folder.";
    if (above(homeDirectory))
        return "The save folder \"" + savePath + "\" holds your home folder.";
    if (above(sourcePath))
        return "The save folder \"" + savePath + "\" holds the configuration's live settings.";
    return std::nullopt;
}

Plan PlanRenameMove(const CProgramElement& record, const std::string& newName,
                    const std::string& workingDirectory, const std::string& homeDirectory) {
    const std::string oldSave = record.GetSavePath();
    if (!platform::PathExists(oldSave))
        return Plan{};
    if (auto reason = ProtectedFolderReason(oldSave, record.GetRestorePath(), workingDirectory, homeDirectory))
        return Refuse(*reason + " It was not moved, and the configuration keeps it as its save folder.");
    return Run(RenameCommand(oldSave, workingDirectory, newName, platform::HostSeparator()), kWhatRename);
}

Plan PlanDelete(const CProgramElement& record, const std::string& workingDirectory,
                const std::string& homeDirectory) {
    const std::string save = record.GetSavePath();
    if (!platform::PathExists(save))
        return Plan{};
    if (auto reason = ProtectedFolderReason(save, record.GetRestorePath(), workingDirectory, homeDirectory))
        return Refuse(*reason + " It was not removed; only the configuration was deleted.");
    return Run(DeleteCommand(save), kWhatDelete);
}

std::variant<SourceChoice, std::string> PlanSourceChoice(const std::string& picked, bool pickedIsFolder,
                                                         const std::string& name,
                                                         const std::string& workingDirectory) {
    if (HasLineBreak(picked))
        return std::string(kPathHasLineBreak);
    if (!FitsPathField(picked))
        return std::string(kPathTooLongMessage);

    const platform::PathParts parts = platform::SplitPath(picked, Host());
    const std::string leaf = parts.baseName + parts.extension;
    std::string location = parts.drive + parts.directory;

    SourceChoice choice;
    choice.isDirectory = pickedIsFolder;
    if (pickedIsFolder) {
        choice.restorePath = location + leaf;
        return choice;
    }
    if (location.size() > 1 && platform::IsSeparator(location.back(), Host()))
        location.pop_back();
    choice.restorePath = location;
    choice.singleFileName = leaf;
    choice.savePath = SaveFolderFor(workingDirectory, name);
    if (!FitsPathField(*choice.savePath) || !FitsPathField(platform::JoinPath(location, leaf, Host())))
        return std::string(kPathTooLongMessage);
    return choice;
}

} // namespace rules
