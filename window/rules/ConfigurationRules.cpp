#include "window/rules/ConfigurationRules.h"

#include <algorithm>
#include <vector>

#include "platform/FileIdentity.h"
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

std::optional<std::string> SourcePickerStart(const CProgramElement& record) {
    const std::string full = SourceDisplayText(record);
    if (FitsPathField(full))
        return full;
    // The file name makes it too long (each field holds at most 259 bytes): the folder alone.
    std::string folder = record.GetRestorePath();
    if (!folder.empty() && FitsPathField(folder))
        return folder;
    return std::nullopt;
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

namespace {

bool IsAbsolutePath(const std::string& path) {
    const auto& style = Host();
    return (!path.empty() && platform::IsSeparator(path.front(), style)) ||
           (style.driveLetters && path.size() >= 2 && path[1] == ':');
}

// The folder that holds `path`, as text; `path` itself at a root.
std::string ParentText(const std::string& path) {
    const platform::PathParts parts = platform::SplitPath(path, Host());
    std::string parent = parts.drive + parts.directory;
    while (parent.size() > parts.drive.size() + 1 && platform::IsSeparator(parent.back(), Host()))
        parent.pop_back();
    return parent;
}

// The real folder `path` names and every real folder above it; for a path that does not exist,
// those of the nearest folder above it that does (any folder above the path is one of them).
std::vector<platform::FileIdentity> ExistingFolderAndParents(std::string path) {
    while (!path.empty()) {
        auto chain = platform::IdentityAndParents(path);
        if (!chain.empty())
            return chain;
        std::string parent = ParentText(path);
        if (parent == path)
            break;
        path = std::move(parent);
    }
    return {};
}

bool Holds(const std::vector<platform::FileIdentity>& chain, const platform::FileIdentity& folder) {
    return std::find(chain.begin(), chain.end(), folder) != chain.end();
}

// The identities of the named folders that exist, with their names.
std::vector<std::pair<platform::FileIdentity, std::string>> Identities(const std::vector<std::string>& folders) {
    std::vector<std::pair<platform::FileIdentity, std::string>> found;
    for (const std::string& folder : folders) {
        if (auto id = platform::IdentityOf(folder))
            found.emplace_back(*id, folder);
    }
    return found;
}

const std::string* NameOf(const std::vector<std::pair<platform::FileIdentity, std::string>>& named,
                          const platform::FileIdentity& id) {
    for (const auto& [folderId, name] : named) {
        if (folderId == id)
            return &name;
    }
    return nullptr;
}

} // namespace

std::optional<std::string> ProtectedFolderReason(const std::string& savePath, const std::string& sourcePath,
                                                 const std::string& workingDirectory,
                                                 const std::string& homeDirectory) {
    const auto& style = Host();
    const std::string folder = "The save folder \"" + savePath + "\"";
    const std::string holdsWork = folder + " holds the program's own folder.";
    const std::string holdsHome = folder + " holds your home folder.";
    const std::string holdsSource = folder + " holds the configuration's live settings.";
    auto isSharedFolder = [&](const std::string& name) {
        return folder + " is the shared folder " + name + ", not a folder of this configuration.";
    };
    if (platform::IsRootOrShorter(savePath, style))
        return folder + " is the root of the file system.";
    // A relative save path is taken in the working folder, as the commands take it.
    if (!IsAbsolutePath(savePath) && workingDirectory.empty())
        return folder + " cannot be reached, so what it holds is not known.";
    auto inWorkingDirectory = [&](const std::string& given) {
        return given.empty() || IsAbsolutePath(given) ? given : platform::JoinPath(workingDirectory, given, style);
    };
    const std::string path = inWorkingDirectory(savePath);
    const std::string source = inWorkingDirectory(sourcePath);

    // First as text, which also judges a folder that does not exist yet.
    auto above = [&](const std::string& inner) {
        return !inner.empty() && platform::IsSameOrInside(inner, path, style);
    };
    if (above(style.driveLetters ? path.substr(0, 3) : "/"))
        return folder + " is the root of the file system.";
    if (auto system = platform::SystemFolderHolding(path))
        return folder + " lies in the system folder " + *system + ".";
    if (auto shared = platform::SharedParentFolderNamed(path))
        return isSharedFolder(*shared);
    if (above(workingDirectory))
        return holdsWork;
    if (above(homeDirectory))
        return holdsHome;
    if (above(source))
        return holdsSource;

    // Then the real folder, by identity: links (however written), "..", bind mounts and
    // /proc's views all lead to the folder that would really be removed or moved.
    if (!platform::PathExists(path))
        return std::nullopt;
    const std::vector<platform::FileIdentity> chain = platform::IdentityAndParents(path);
    if (chain.empty())
        return folder + " cannot be reached (a broken link, or a folder without access), so what it holds is not known.";
    const platform::FileIdentity& target = chain.front();
    if (chain.size() == 1)
        return folder + " is the root of the file system.";
    // Walking outwards, a folder that holds people's files (/run/media) ends the search before
    // the system folder around it (/run) is met.
    const auto userData = Identities(platform::UserDataFolders());
    const auto system = Identities(platform::SystemFolders());
    for (const platform::FileIdentity& id : chain) {
        if (NameOf(userData, id))
            break;
        if (const std::string* name = NameOf(system, id))
            return folder + " lies in the system folder " + *name + ".";
    }
    if (const std::string* shared = NameOf(Identities(platform::SharedParentFolders()), target))
        return isSharedFolder(*shared);
    if (Holds(ExistingFolderAndParents(workingDirectory), target))
        return holdsWork;
    if (Holds(ExistingFolderAndParents(homeDirectory), target))
        return holdsHome;
    if (Holds(ExistingFolderAndParents(source), target))
        return holdsSource;
    return std::nullopt;
}

Plan PlanRenameMove(const CProgramElement& record, const std::string& newName,
                    const std::string& workingDirectory, const std::string& homeDirectory) {
    const std::string oldSave = record.GetSavePath();
    if (!platform::PathExists(oldSave))
        return Plan{};
    // The target is a new name directly in the working folder (RenameRefusal saw that nothing is
    // there and the move never replaces anything), so only the folder that leaves needs judging.
    if (auto reason = ProtectedFolderReason(oldSave, record.GetRestorePath(), workingDirectory, homeDirectory))
        return Refuse(*reason + " It was not moved, and the configuration keeps its name.");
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
