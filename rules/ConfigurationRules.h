#pragma once
// Rules of the operations on configurations: which checks, in which order, which message, which
// command. The main window runs the result; nothing here shows anything or touches the disk
// beyond looking at what exists.
#include <optional>
#include <string>

#include "commands/CommandLine.h"
#include "platform/PathRules.h"
#include "rules/OperationKind.h"
#include "rules/Refusable.h"
#include "store/ProgramCollection.h"

namespace rules {

// Messages.
inline constexpr const char* kFilenameMissing = "Filename is missing.";
inline constexpr const char* kSourceHasNoData = "Source path had no data to be copied.";
inline constexpr const char* kDestinationHasNoData = "Destination path has no data to be copied.";
inline constexpr const char* kBackupGuard =
    "Restore and Save paths cannot be the same or the root directory of a drive.";
inline constexpr const char* kRestoreGuard =
    "Source and destination paths cannot be the same or the root directory of a drive.";
inline constexpr const char* kDirectoryToFile = "Cannot import a directory to a file.";
inline constexpr const char* kCreateInvalid = "Name is invalid please choose a different one.";
inline constexpr const char* kRenameInvalid = "Name is invalid or in use please choose a different one.";
inline constexpr const char* kNameTooLong =
    "The name is too long: a configuration name can hold at most 79 bytes.";
inline constexpr const char* kPathHasLineBreak =
    "This path holds a line break, which the configuration file cannot keep. Choose another folder or file.";
inline constexpr const char* kDeleteQuestion = "Are you sure you want to delete the config and all data from option ";

// The `what` texts of the commands.
inline constexpr const char* kWhatBackup = "Copy source to destination";
inline constexpr const char* kWhatRestore = "Copy destination to source";
inline constexpr const char* kWhatImport = "IMPORT";
inline constexpr const char* kWhatDelete = "Delete Current Item";
inline constexpr const char* kWhatRename = "Unable to rename directory.";

// What an operation decided: show a message, or run a command (or nothing at all). The kind says
// which operation it is, so that carrying it out needs no guess from the command.
struct Plan {
    explicit Plan(OperationKind kind_) : kind(kind_) {}

    OperationKind kind;
    std::optional<std::string> message;
    std::optional<CommandLine> command;
    std::string what;
    bool createSaveDirectory = false;   // create the save folder's last level first
};

// Where the program works (its configuration file, its own files and new save folders) and the
// user's home folder: what the folder guards judge paths against.
struct Places {
    std::string workingDirectory;
    std::string homeDirectory;
};
// The program's own folder and the user's home, for callers that run in the program's folder
// (the window, the command line after it went into its folder).
Places ProcessPlaces();

// The names of the program's own files and folders in its working folder: Brindlecast,
// Brindlecast.exe, Brindlecast.ini, Brindlecast_HELP.txt, Brindlecast.ico, Brindlecast.Read,
// Brindlecast.undo, Brindlecast.html, Brindlecast.share, Brindlecast.share.catalogue, Brindlecast.machine,
// Brindlecast.unsaved.
// On Windows without regard to case.
bool IsProgramFileName(const std::string& name, const platform::PathStyle& style);
// Why `name` cannot name a folder (nullopt when it can): empty, "." or "..", holding "/" or "\",
// or (Windows) a character or device name Windows does not allow, or a trailing blank or period.
std::optional<std::string> FolderNameRefusal(const std::string& name, const platform::PathStyle& style);
// Why a configuration may not be called `name` even though it can name a folder: one of the
// program's own files (nullopt otherwise). Used by Create, Rename and before BACKUP and RESTORE.
std::optional<std::string> ConfigurationNameRefusal(const std::string& name);
// Why BACKUP must not write into `savePath` (nullopt when it may): Brindlecast's own file or
// folder, an existing file or a path through one (a save path is a folder or does not exist
// yet), or a folder that Delete would refuse to remove (ProtectedFolderReason).
std::optional<std::string> BackupTargetRefusal(const std::string& savePath, const std::string& sourcePath,
                                               const Places& places);
// Why RESTORE or IMPORT (`operation`, named in the message) must not write over the record's live
// settings (nullopt when it may): for a folder, the root, a system folder, the home folder itself, or the working
// folder or a folder above it, judged by the real folder as ProtectedFolderReason judges; for
// one file, one of the program's own files.
std::optional<std::string> LiveSettingsRefusal(const CProgramElement& record, OperationKind operation,
                                               const Places& places);

// BACKUP and RESTORE, the check that comes before the save path is extended.
std::optional<std::string> MissingFileNameRefusal(const CProgramElement& record);
// BACKUP and RESTORE after the save path was extended and checked against the system folders:
// existence, root and sameness guard, then the copy command.
Plan PlanBackup(const CProgramElement& record);
Plan PlanRestore(const CProgramElement& record);
// BACKUP and RESTORE from the start, as the window and the command line both run them: the file
// name, a name that cannot name the save folder, the save path made to end in the name (kept in
// the record even when a later check refuses; `savePathChanged` then says so), the system
// folders, then PlanBackup or PlanRestore, then BackupTargetRefusal or LiveSettingsRefusal.
struct CopyPlan : Plan {
    using Plan::Plan;
    bool savePathChanged = false;
};
CopyPlan PlanCopyBetweenPaths(CProgramElement& record, bool backup, const Places& places);
CopyPlan PlanCopyBetweenPaths(CProgramElement& record, bool backup);   // ProcessPlaces()

// Where the picker starts for IMPORT: the source path, plus the single file when there is one.
// Refused when that does not fit a path field.
Refusable<std::string> PickerStartPath(const CProgramElement& record);
// Where the picker starts for ". . .", which always opens so that a source too long for its field
// (a hand-edited file) can be replaced by a shorter one: the source path plus the single file when
// that fits, else the source folder alone. Nothing when there is no source folder: the picker
// then starts where it starts by itself.
std::optional<std::string> SourcePickerStart(const CProgramElement& record);

// IMPORT of the chosen path over the configuration's live settings, LiveSettingsRefusal last.
Plan PlanImport(const CProgramElement& record, const std::string& chosen, bool chosenIsFolder,
                const Places& places);
Plan PlanImport(const CProgramElement& record, const std::string& chosen, bool chosenIsFolder);   // ProcessPlaces()

// Create and rename. The ten characters removed, then blanks at either end trimmed, so no name
// differs from another only by blanks the list cannot show.
std::string CleanConfigName(const std::string& typed);
// A name counts as in use when a configuration has it, ignoring ASCII case and blanks at either
// end of the stored name (a hand-edited file can hold "Team ").
bool NameInUse(ProgramCollection& collection, const std::string& name);
// nullopt when `name` may become a new configuration's name; else the message.
std::optional<std::string> CreateRefusal(ProgramCollection& collection, const std::string& name,
                                         const std::string& workingDirectory);
// The folder a configuration called `name` keeps its copy in.
std::string SaveFolderFor(const std::string& workingDirectory, const std::string& name);
std::optional<std::string> RenameRefusal(ProgramCollection& collection, const std::string& newName,
                                         const std::string& workingDirectory);
// The move of the old save folder, when there is one to move; a message when the move is refused.
// A folder another configuration uses is not moved either: the rename then goes ahead, keeps the
// folder (`keepSaveFolder`) and says so in the message.
struct RenameMovePlan : Plan {
    RenameMovePlan() : Plan(OperationKind::Rename) {}
    bool keepSaveFolder = false;
};
RenameMovePlan PlanRenameMove(ProgramCollection& collection, const CProgramElement& record,
                              const std::string& newName, const std::string& workingDirectory,
                              const std::string& homeDirectory);

// Delete: the removal of the save folder, a message when that folder must not be removed (a
// protected folder, or one another configuration uses: then only the record goes), or nothing
// when there is no folder.
Plan PlanDelete(ProgramCollection& collection, const CProgramElement& record, const std::string& workingDirectory,
                const std::string& homeDirectory);
// Why `record`'s save folder belongs to another configuration too (nullopt when it does not):
// that configuration's save folder or live settings are the folder or lie in it. Judged as text
// and by the real folders, relative paths taken in the working directory.
std::optional<std::string> OtherConfigurationUsing(ProgramCollection& collection, const CProgramElement& record,
                                                   const std::string& workingDirectory);
// Delete could not remove the save folder now (another copy of the program is copying there, or
// the removal failed): the configuration stays, and this says where its folder is.
std::string DeleteKeptMessage(const std::string& name, const std::string& saveFolder);
// Why a save folder must never be removed or moved (nullopt when it may): a root, a system
// folder, a shared parent folder such as /home itself, the working directory, the home folder or
// a folder above either, the source path or a folder above it. A relative path is taken in the
// working directory. Judged as text and then, when something is there, by the real folder it
// reaches through links, "..", bind mounts and the like; one that exists but cannot be reached is
// refused too.
std::optional<std::string> ProtectedFolderReason(const std::string& savePath, const std::string& sourcePath,
                                                 const std::string& workingDirectory,
                                                 const std::string& homeDirectory);

// ". . .": the record's new source, from the picked path.
struct SourceChoice {
    std::string restorePath;
    std::string singleFileName;
    bool isDirectory = false;
    std::optional<std::string> savePath;   // set when a file (or a non-folder node) was picked
};
Refusable<SourceChoice> PlanSourceChoice(const std::string& picked, bool pickedIsFolder,
                                        const std::string& name, const std::string& workingDirectory);

} // namespace rules
