#include "rules/ConfigurationRules.h"
#include "rules/PortableNames.h"

#include <algorithm>
#include <vector>

#include "platform/FileIdentity.h"
#include "platform/FileSystem.h"
#include "platform/PathRules.h"
#include "platform/SystemFolders.h"
#include "rules/MainWindowRules.h"

namespace rules {
namespace {

const platform::PathStyle& Host() { return platform::HostPathStyle(); }

Plan Refuse(OperationKind kind, std::string message) {
    Plan plan(kind);
    plan.message = std::move(message);
    return plan;
}

Plan Run(OperationKind kind, CommandLine command, const char* what) {
    Plan plan(kind);
    if (!FitsLineBuffer(command))
        return Refuse(kind, kPathTooLongMessage);
    plan.command = std::move(command);
    plan.what = what;
    return plan;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

Plan PlanImportCommand(const CProgramElement& record, const std::string& chosen, bool chosenIsFolder);
std::optional<std::string> BackupSourceRefusal(const CProgramElement& record, const Places& places);

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(std::string text) {
    while (!text.empty() && IsBlank(text.back()))
        text.pop_back();
    const auto first = std::find_if(text.begin(), text.end(), [](char c) { return !IsBlank(c); });
    text.erase(text.begin(), first);
    return text;
}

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
        return Refuse(OperationKind::Backup, kSourceHasNoData);
    if (RootOrSame(source, save))
        return Refuse(OperationKind::Backup, kBackupGuard);
    if (record.GetIsDirectory())
        return Run(OperationKind::Backup, BackupDirectoryCommand(source, save), kWhatBackup);
    Plan plan = Run(OperationKind::Backup, BackupFileCommand(source, record.GetSingleFileName(), save, platform::HostSeparator()), kWhatBackup);
    plan.createSaveDirectory = plan.command.has_value();
    return plan;
}

Plan PlanRestore(const CProgramElement& record) {
    const std::string source = record.GetRestorePath();
    const std::string save = record.GetSavePath();
    if (!platform::PathExists(save))
        return Refuse(OperationKind::Restore, kDestinationHasNoData);
    if (RootOrSame(source, save))
        return Refuse(OperationKind::Restore, kRestoreGuard);
    if (record.GetIsDirectory())
        return Run(OperationKind::Restore, RestoreDirectoryCommand(save, source), kWhatRestore);
    return Run(OperationKind::Restore, RestoreFileCommand(save, record.GetSingleFileName(), source, platform::HostSeparator()), kWhatRestore);
}

Places ProcessPlaces() {
    return {platform::CurrentDirectory(), platform::HomeDirectory()};
}

CopyPlan PlanCopyBetweenPaths(CProgramElement& record, bool backup, const Places& places) {
    CopyPlan plan(backup ? OperationKind::Backup : OperationKind::Restore);
    const auto refuse = [&plan](const std::string& message) {
        static_cast<Plan&>(plan) = Refuse(plan.kind, message);
        return plan;
    };
    if (auto refusal = MissingFileNameRefusal(record))
        return refuse(*refusal);
    // The name becomes the last folder of the save path: one that is no folder name, or one of
    // the program's own files, would lead the copy out of its folder or over the program.
    const std::string name = record.GetOptionName();
    if (auto refusal = FolderNameRefusal(name, Host()))
        return refuse(*refusal);
    if (auto refusal = ConfigurationNameRefusal(name))
        return refuse(*refusal);
    const SystemFolderCheck outside = CheckOutsideSystemFolders(record);
    plan.savePathChanged = outside.savePathChanged;
    if (outside.refusal)
        return refuse(*outside.refusal);
    static_cast<Plan&>(plan) = backup ? PlanBackup(record) : PlanRestore(record);
    if (plan.message || !plan.command)
        return plan;
    if (auto refusal = backup ? BackupSourceRefusal(record, places) : std::nullopt)
        return refuse(*refusal);
    if (auto refusal = backup ? BackupTargetRefusal(record.GetSavePath(), record.GetRestorePath(), places)
                              : LiveSettingsRefusal(record, OperationKind::Restore, places))
        return refuse(*refusal);
    return plan;
}

CopyPlan PlanCopyBetweenPaths(CProgramElement& record, bool backup) {
    return PlanCopyBetweenPaths(record, backup, ProcessPlaces());
}

Refusable<std::string> PickerStartPath(const CProgramElement& record) {
    std::string start = SourceDisplayText(record);
    if (!FitsPathField(start))
        return Refusable<std::string>::Refused(kPathTooLongMessage);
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
    return PlanImport(record, chosen, chosenIsFolder, ProcessPlaces());
}

Plan PlanImport(const CProgramElement& record, const std::string& chosen, bool chosenIsFolder,
                const Places& places) {
    Plan plan = PlanImportCommand(record, chosen, chosenIsFolder);
    if (plan.message || !plan.command)
        return plan;
    if (auto refusal = LiveSettingsRefusal(record, OperationKind::Import, places))
        return Refuse(OperationKind::Import, *refusal);
    return plan;
}

namespace {

Plan PlanImportCommand(const CProgramElement& record, const std::string& chosen, bool chosenIsFolder) {
    const std::string source = record.GetRestorePath();
    // An empty source path would make the target the file-system root: refused like a chosen
    // path inside the source.
    std::optional<std::string> named = platform::SystemFolderHolding(chosen);
    if (!named)
        named = platform::SystemFolderHolding(source);
    if (!named && (source.empty() || platform::IsSameOrInside(chosen, source, Host())))
        named = source;
    if (named)
        return Refuse(OperationKind::Import, "Directory names cannot include  " + *named + "  or Source Path");

    if (chosenIsFolder) {
        if (!record.GetIsDirectory())
            return Refuse(OperationKind::Import, kDirectoryToFile);
        return Run(OperationKind::Import, ImportDirectoryCommand(chosen, source), kWhatImport);
    }
    // A folder configuration has no single file: the target ends in a separator and the file
    // keeps its own name inside the source folder.
    const std::string target = platform::JoinPath(source, record.GetSingleFileName(), Host());
    if (!FitsPathField(target))
        return Refuse(OperationKind::Import, kPathTooLongMessage);
    return Run(OperationKind::Import, ImportFileCommand(chosen, target), kWhatImport);
}

} // namespace

std::string CleanConfigName(const std::string& typed) {
    // Every removed character is ASCII, so no byte of a multi-byte UTF-8 character is touched.
    std::string name = typed;
    for (char removed : std::string_view("/\\:*?\".<>|")) {
        std::erase(name, removed);
    }
    return TrimBlanks(std::move(name));
}

bool NameInUse(ProgramCollection& collection, const std::string& name) {
    if (collection.FindByName(name))
        return true;
    for (CElement* e = collection.GetFirst(); e && collection.GetStatus() == 1; e = collection.GetNext(e)) {
        if (CompareIgnoreAsciiCase(TrimBlanks(static_cast<CProgramElement*>(e)->GetOptionName()), TrimBlanks(name)) == 0)
            return true;
    }
    return false;
}

std::string SaveFolderFor(const std::string& workingDirectory, const std::string& name) {
    return platform::JoinPath(workingDirectory, name, Host());
}

std::optional<std::string> CreateRefusal(ProgramCollection& collection, const std::string& name,
                                         const std::string& workingDirectory) {
    if (name.empty() || HasLineBreak(name) || NameInUse(collection, name))
        return std::string(kCreateInvalid);
    if (auto refusal = FolderNameRefusal(name, Host()))
        return refusal;
    if (auto refusal = ConfigurationNameRefusal(name))
        return refusal;
    if (name.size() >= kNameCapacity)
        return std::string(kNameTooLong);
    if (!FitsPathField(SaveFolderFor(workingDirectory, name)))
        return std::string(kPathTooLongMessage);
    return std::nullopt;
}

std::optional<std::string> RenameRefusal(ProgramCollection& collection, const std::string& newName,
                                         const std::string& workingDirectory) {
    const std::string target = SaveFolderFor(workingDirectory, newName);
    if (newName.empty() || HasLineBreak(newName) || NameInUse(collection, newName))
        return std::string(kRenameInvalid);
    if (auto refusal = FolderNameRefusal(newName, Host()))
        return refusal;
    if (auto refusal = ConfigurationNameRefusal(newName))
        return refusal;
    if (platform::PathExists(target))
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

// A BACKUP of a folder that holds its own save folder would copy the folder into itself. A new
// configuration starts with the program's folder as its source, so that case is said in the
// user's terms: the source still needs choosing.
std::optional<std::string> BackupSourceRefusal(const CProgramElement& record, const Places& places) {
    if (!record.GetIsDirectory())
        return std::nullopt;
    const auto& style = Host();
    const std::string& work = places.workingDirectory;
    auto inWorkingDirectory = [&](const std::string& given) {
        return given.empty() || IsAbsolutePath(given) || work.empty() ? given : platform::JoinPath(work, given, style);
    };
    const std::string source = inWorkingDirectory(record.GetRestorePath());
    const std::string save = inWorkingDirectory(record.GetSavePath());
    if (source.empty() || save.empty())
        return std::nullopt;
    const auto sourceId = platform::IdentityOf(source);
    const bool holdsProgram = !work.empty() && (platform::IsSameOrInside(work, source, style) ||
                                                (sourceId && Holds(platform::IdentityAndParents(work), *sourceId)));
    if (holdsProgram)
        return "The source path of " + record.GetOptionName() + " is still Brindlecast's own folder \"" +
               record.GetRestorePath() +
               "\", where every new configuration starts. Choose the folder that holds the settings with \". . .\" "
               "beside the source path, then BACKUP again.";
    if (platform::IsSameOrInside(save, source, style) ||
        (sourceId && Holds(ExistingFolderAndParents(save), *sourceId)))
        return "The save path \"" + record.GetSavePath() + "\" lies inside the source folder \"" +
               record.GetRestorePath() + "\", so BACKUP would copy the folder into itself. Choose another source "
               "folder with \". . .\", or rename the configuration so that its save folder lies elsewhere.";
    return std::nullopt;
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

namespace {

constexpr const char* kProgramFileNames[] = {
    "Brindlecast",      "Brindlecast.exe",  "Brindlecast.ini",  "Brindlecast_HELP.txt",
    "Brindlecast.ico",  "Brindlecast.Read", "Brindlecast.undo", "Brindlecast.html",
    "Brindlecast.share",   // this machine's sharing settings
    "Brindlecast.share.catalogue", // the shared catalogue as this machine last wrote it
    "Brindlecast.machine", // this machine's id among those that share a folder
    "Brindlecast.unsaved", // the window's changes not yet saved
};

// The leaf of a path, without separators at its end.
std::string LeafOf(std::string path) {
    while (path.size() > 1 && platform::IsSeparator(path.back(), Host()))
        path.pop_back();
    const platform::PathParts parts = platform::SplitPath(path, Host());
    return parts.baseName + parts.extension;
}

bool SameFolder(const std::string& a, const std::string& b) {
    if (platform::IsSameOrInside(a, b, Host()) && platform::IsSameOrInside(b, a, Host()))
        return true;
    const auto first = platform::IdentityOf(a);
    return first && first == platform::IdentityOf(b);
}

// Whether `path` is one of the program's own files or folders in its working folder.
bool IsProgramFile(const std::string& path, const std::string& workingDirectory) {
    return IsProgramFileName(LeafOf(path), Host()) && !workingDirectory.empty() &&
           SameFolder(ParentText(path), workingDirectory);
}

} // namespace

bool IsProgramFileName(const std::string& name, const platform::PathStyle& style) {
    for (const char* own : kProgramFileNames) {
        if (style.ignoreCase ? platform::EqualsIgnoreAsciiCase(name, own) : name == own)
            return true;
    }
    return false;
}

std::optional<std::string> FolderNameRefusal(const std::string& name, const platform::PathStyle& style) {
    const std::string refusal =
        "\"" + name + "\" cannot be the name of a folder, so it cannot name a save folder. Choose a different name.";
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
        name.find('\0') != std::string::npos)
        return refusal;
    // What Windows cannot hold: the rule for names every system can hold.
    if (style.driveLetters && PortableNameProblem(name))
        return refusal;
    return std::nullopt;
}

std::optional<std::string> ConfigurationNameRefusal(const std::string& name) {
    if (IsProgramFileName(name, Host()))
        return "\"" + name + "\" is the name of one of Brindlecast's own files. Choose a different name.";
    return std::nullopt;
}

std::optional<std::string> BackupTargetRefusal(const std::string& savePath, const std::string& sourcePath,
                                               const Places& places) {
    const std::string folder = "The save path \"" + savePath + "\"";
    const std::string notWritten = " BACKUP does not write there.";
    if (IsProgramFile(savePath, places.workingDirectory))
        return folder + " is Brindlecast's own \"" + LeafOf(savePath) + "\"." + notWritten;
    // A save path is a folder or nothing yet: never a file to write into, over or through.
    if (platform::PathExists(savePath) && !platform::IsDirectory(savePath))
        return folder + " is a file, not a folder." + notWritten;
    // A folder BACKUP makes the folders above the save path that are missing: none of them, nor
    // one that is there, may be the program's own, or its safety copies would take in a backup.
    bool reachedExisting = false;
    for (std::string above = ParentText(savePath); !above.empty();) {
        if (!reachedExisting && platform::PathExists(above)) {
            if (!platform::IsDirectory(above))
                return folder + " lies under \"" + above + "\", which is a file, not a folder." + notWritten;
            reachedExisting = true;
        }
        if (IsProgramFile(above, places.workingDirectory))
            return folder + " lies in Brindlecast's own \"" + LeafOf(above) + "\"." + notWritten;
        std::string parent = ParentText(above);
        if (parent == above)
            break;
        above = std::move(parent);
    }
    // Then by the real folder, which a link or ".." under another name leads to as well: the
    // nearest folder of the save path that is there may not be, nor lie in, one of the program's.
    const std::string& work = places.workingDirectory;
    std::string existing = IsAbsolutePath(savePath) || work.empty() ? savePath : platform::JoinPath(work, savePath, Host());
    while (!existing.empty() && !platform::PathExists(existing)) {
        std::string parent = ParentText(existing);
        if (parent == existing)
            break;
        existing = std::move(parent);
    }
    if (!work.empty() && !existing.empty() && platform::PathExists(existing)) {
        const std::vector<platform::FileIdentity> chain = platform::IdentityAndParents(existing);
        for (const char* own : kProgramFileNames) {
            const auto ownFolder = platform::IdentityOf(platform::JoinPath(work, own, Host()));
            if (ownFolder && std::find(chain.begin(), chain.end(), *ownFolder) != chain.end())
                return folder + " lies in Brindlecast's own \"" + own + "\"." + notWritten;
        }
    }
    if (auto reason = ProtectedFolderReason(savePath, sourcePath, places.workingDirectory, places.homeDirectory))
        return *reason + notWritten;
    return std::nullopt;
}

std::optional<std::string> LiveSettingsRefusal(const CProgramElement& record, OperationKind kind,
                                               const Places& places) {
    const auto& style = Host();
    const std::string operation = OperationName(kind);
    const std::string& work = places.workingDirectory;
    auto inWorkingDirectory = [&](const std::string& given) {
        return given.empty() || IsAbsolutePath(given) || work.empty() ? given : platform::JoinPath(work, given, style);
    };
    const std::string source = inWorkingDirectory(record.GetRestorePath());
    if (!record.GetIsDirectory()) {
        const std::string file = platform::JoinPath(source, record.GetSingleFileName(), style);
        if (IsProgramFile(file, work))
            return "The live settings \"" + file + "\" are Brindlecast's own file, so " + operation +
                   " does not write over them.";
        return std::nullopt;
    }
    const std::string folder = "The live settings folder \"" + record.GetRestorePath() + "\"";
    const std::string notWritten = ", so " + operation + " does not write over it.";
    const std::string isRoot = folder + " is the root of the file system" + notWritten;
    const std::string isHome = folder + " is your home folder itself" + notWritten;
    const std::string holdsWork = folder + " holds the program's own folder" + notWritten;
    if (platform::IsRootOrShorter(source, style))
        return isRoot;
    // First as text, then by the real folder: links, "..", bind mounts.
    if (auto system = platform::SystemFolderHolding(source))
        return folder + " lies in the system folder " + *system + notWritten;
    if (!places.homeDirectory.empty() && platform::IsSameOrInside(source, places.homeDirectory, style) &&
        platform::IsSameOrInside(places.homeDirectory, source, style))
        return isHome;
    if (!work.empty() && platform::IsSameOrInside(work, source, style))
        return holdsWork;
    if (!platform::PathExists(source))
        return std::nullopt;
    const std::vector<platform::FileIdentity> chain = platform::IdentityAndParents(source);
    if (chain.empty())
        return std::nullopt;   // cannot be reached: the copy itself then fails
    const platform::FileIdentity& target = chain.front();
    if (chain.size() == 1)
        return isRoot;
    const auto userData = Identities(platform::UserDataFolders());
    const auto system = Identities(platform::SystemFolders());
    for (const platform::FileIdentity& id : chain) {
        if (NameOf(userData, id))
            break;
        if (const std::string* name = NameOf(system, id))
            return folder + " lies in the system folder " + *name + notWritten;
    }
    if (!places.homeDirectory.empty() && platform::IdentityOf(places.homeDirectory) == target)
        return isHome;
    if (!work.empty() && Holds(ExistingFolderAndParents(work), target))
        return holdsWork;
    return std::nullopt;
}

RenameMovePlan PlanRenameMove(ProgramCollection& collection, const CProgramElement& record,
                              const std::string& newName, const std::string& workingDirectory,
                              const std::string& homeDirectory) {
    RenameMovePlan plan;
    const std::string oldSave = record.GetSavePath();
    if (!platform::PathExists(oldSave))
        return plan;
    // The target is a new name directly in the working folder (RenameRefusal saw that nothing is
    // there and the move never replaces anything), so only the folder that leaves needs judging.
    if (auto reason = ProtectedFolderReason(oldSave, record.GetRestorePath(), workingDirectory, homeDirectory)) {
        plan.message = *reason + " It was not moved, and the configuration keeps its name.";
        return plan;
    }
    // Moving it would take the other configuration's files away from under it.
    if (auto user = OtherConfigurationUsing(collection, record, workingDirectory)) {
        plan.message = *user + " It was not moved: the configuration takes its new name and keeps this save folder.";
        plan.keepSaveFolder = true;
        return plan;
    }
    static_cast<Plan&>(plan) =
        Run(OperationKind::Rename, RenameCommand(oldSave, workingDirectory, newName, platform::HostSeparator()), kWhatRename);
    return plan;
}

Plan PlanDelete(ProgramCollection& collection, const CProgramElement& record, const std::string& workingDirectory,
                const std::string& homeDirectory) {
    const std::string save = record.GetSavePath();
    if (!platform::PathExists(save))
        return Plan(OperationKind::Delete);
    if (auto reason = ProtectedFolderReason(save, record.GetRestorePath(), workingDirectory, homeDirectory))
        return Refuse(OperationKind::Delete, *reason + " It was not removed; only the configuration was deleted.");
    if (auto user = OtherConfigurationUsing(collection, record, workingDirectory))
        return Refuse(OperationKind::Delete, *user + " It was not removed; only the configuration was deleted.");
    return Run(OperationKind::Delete, DeleteCommand(save), kWhatDelete);
}

namespace {

// "Is `inner` the folder `outer` or inside it": as text, then by the real folder `outer` names
// and the real folders above `inner` (or above the nearest part of it that exists).
bool SameOrInsideFolder(const std::string& inner, const std::string& outer) {
    if (inner.empty() || outer.empty())
        return false;
    if (platform::IsSameOrInside(inner, outer, Host()))
        return true;
    const auto outerId = platform::IdentityOf(outer);
    return outerId && Holds(ExistingFolderAndParents(inner), *outerId);
}

} // namespace

std::optional<std::string> OtherConfigurationUsing(ProgramCollection& collection, const CProgramElement& record,
                                                   const std::string& workingDirectory) {
    auto inWorkingDirectory = [&](const std::string& given) {
        return given.empty() || IsAbsolutePath(given) || workingDirectory.empty()
                   ? given
                   : platform::JoinPath(workingDirectory, given, Host());
    };
    const std::string folder = inWorkingDirectory(record.GetSavePath());
    if (folder.empty())
        return std::nullopt;
    for (CElement* e = collection.GetFirst(); e && collection.GetStatus() == 1; e = collection.GetNext(e)) {
        const auto* other = static_cast<const CProgramElement*>(e);
        if (other == &record)
            continue;
        const std::string otherSave = inWorkingDirectory(other->GetSavePath());
        const std::string otherSource = inWorkingDirectory(other->GetRestorePath());
        const std::string otherLive = other->GetIsDirectory() || other->GetSingleFileName().empty()
                                          ? otherSource
                                          : platform::JoinPath(otherSource, other->GetSingleFileName(), Host());
        std::string what;
        if (SameOrInsideFolder(otherSave, folder))
            what = "its saved copy is there";
        else if (SameOrInsideFolder(otherLive, folder))
            what = "its live settings are there";
        else
            continue;
        return "The save folder \"" + record.GetSavePath() + "\" is still used by the configuration \"" +
               other->GetOptionName() + "\": " + what + ".";
    }
    return std::nullopt;
}

std::string DeleteKeptMessage(const std::string& name, const std::string& saveFolder) {
    return "The configuration \"" + name + "\" was not deleted: its save folder \"" + saveFolder +
           "\" could not be removed now and is still there. Delete the configuration again when nothing else is using that folder.";
}

Refusable<SourceChoice> PlanSourceChoice(const std::string& picked, bool pickedIsFolder, const std::string& name,
                                         const std::string& workingDirectory) {
    using Result = Refusable<SourceChoice>;
    if (HasLineBreak(picked))
        return Result::Refused(kPathHasLineBreak);
    if (!FitsPathField(picked))
        return Result::Refused(kPathTooLongMessage);

    const platform::PathParts parts = platform::SplitPath(picked, Host());
    const std::string leaf = parts.baseName + parts.extension;
    std::string location = parts.drive + parts.directory;

    // A picked file moves the save folder to one named after the configuration.
    if (!pickedIsFolder) {
        if (auto refusal = FolderNameRefusal(name, Host()))
            return Result::Refused(*refusal);
        if (auto refusal = ConfigurationNameRefusal(name))
            return Result::Refused(*refusal);
    }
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
        return Result::Refused(kPathTooLongMessage);
    return choice;
}

} // namespace rules
