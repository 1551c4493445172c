/*
 * Remembers deleted configurations in an ini file beside the safety copies and brings them back on
 * request. ReadList and WriteList are the only two routines here that touch that file; the public
 * functions read the whole list, change it in memory and write it whole again. Entries are told
 * apart by a growing sequence number, and the highest number given out is stored with them. A kept
 * save folder is found again only through its entry's safetyCopy path. Keeping a folder and
 * bringing it back both run under the lock of the save path.
 */
#include "operations/DeletedConfigurations.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "commands/CommandLine.h"
#include "operations/FolderLocks.h"
#include "operations/SafetyCopy.h"
#include "platform/FileSystem.h"
#include "platform/PathRules.h"
#include "platform/Utf8.h"
#include "store/IniFile.h"
#include "store/TimeText.h"

namespace operations {
namespace {

namespace fs = std::filesystem;
using platform::PathFromUtf8;

constexpr const char* kListSection = "Deleted";
constexpr const char* kEntryPrefix = "DELETED";
constexpr const char* kSettingsFolder = "settings";   // where a safety copy holds the folder

std::string Join(const std::string& base, const std::string& leaf) {
    return platform::JoinPath(base, leaf, platform::HostPathStyle());
}

std::string ListPath(const std::string& workingDirectory) {
    return Join(UndoFolder(workingDirectory), kDeletedListName);
}

// The list oldest first, as it is stored.
std::vector<DeletedConfiguration> ReadList(const std::string& workingDirectory, std::uint64_t& last) {
    // Also hands back in `last` the highest number given out, which callers need for writing the
    // list again. A file that does not load gives an empty list and 0.
    std::vector<DeletedConfiguration> list;
    CIniFile file;
    last = 0;
    if (!file.Load(ListPath(workingDirectory)))
        return list;
    const std::string count = file.Get(kListSection, "Last").value_or("0");
    try {
        // Text that is not a number, or one too large for the type, throws and counts as 0, so the
        // loop below reads nothing.
        last = std::stoull(count);
    } catch (...) {
        last = 0;
    }
    // Only the newest 50 numbers are looked at: with last = 60 the loop covers 11 to 60, with last
    // = 3 it covers 1 to 3. The comparison comes first because the subtraction is unsigned and
    // would wrap below 50.
    const std::uint64_t first = last >= kRememberedDeletions ? last - kRememberedDeletions + 1 : 1;
    for (std::uint64_t sequence = first; sequence <= last; ++sequence) {
        const std::string section = kEntryPrefix + std::to_string(sequence);
        auto name = file.Get(section, "OptionName");
        // Gaps are normal, since an entry that was brought back leaves its number unused.
        if (!name || name->empty())
            continue;
        DeletedConfiguration entry;
        entry.sequence = sequence;
        entry.name = *name;
        entry.restorePath = file.Get(section, "RestorePath").value_or("");
        entry.savePath = file.Get(section, "SavePath").value_or("");
        entry.singleFileName = file.Get(section, "SingleFileName").value_or("");
        // Only an explicit "0" means a single file; a missing or odd value reads as a folder.
        entry.isDirectory = file.Get(section, "IsDirectory").value_or("1") == "0" ? 0 : 1;
        entry.safetyCopy = file.Get(section, "SafetyCopy").value_or("");
        entry.deleted = file.Get(section, "Deleted").value_or("");
        list.push_back(std::move(entry));
    }
    return list;
}

// Starts from an empty CIniFile, so entries absent from `list` vanish from the file. Returns false
// when a value could not be set or the file could not be saved.
bool WriteList(const std::string& workingDirectory, const std::vector<DeletedConfiguration>& list,
               std::uint64_t last) {
    CIniFile file;
    bool ok = file.Set(kListSection, "Last", std::to_string(last));
    // The list is oldest first, so the surplus is cut at the front: 51 entries give skip = 1 and
    // drop the oldest.
    const std::size_t skip = list.size() > kRememberedDeletions ? list.size() - kRememberedDeletions : 0;
    for (std::size_t i = skip; i < list.size(); ++i) {
        const DeletedConfiguration& entry = list[i];
        const std::string section = kEntryPrefix + std::to_string(entry.sequence);
        ok = ok && file.Set(section, "OptionName", entry.name) && file.Set(section, "RestorePath", entry.restorePath) &&
             file.Set(section, "SavePath", entry.savePath) && file.Set(section, "SingleFileName", entry.singleFileName) &&
             file.Set(section, "IsDirectory", entry.isDirectory ? "1" : "0") &&
             file.Set(section, "SafetyCopy", entry.safetyCopy) && file.Set(section, "Deleted", entry.deleted);
    }
    std::error_code error;
    fs::create_directories(PathFromUtf8(UndoFolder(workingDirectory)), error);
    // When a value was not accepted, the save is not attempted and the existing file stays as it
    // is.
    return ok && file.SaveAtomically(ListPath(workingDirectory));
}

bool SameName(const std::string& a, const std::string& b) {
    return CompareIgnoreAsciiCase(a, b) == 0;
}

// Moves the safety copy's folder to `target` in one step where the disk allows, else copies it
// and removes the copy only once the copy is whole. The text of the failure, empty on success.
std::string MoveBack(const std::string& kept, const std::string& target, const ProgressCallback& progress) {
    std::error_code error;
    const fs::path parent = PathFromUtf8(target).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, error);
    error.clear();
    // A rename fails across file systems, for instance, and then the copy below takes over. The
    // copy leaves `kept` in place; removing it is up to the caller.
    fs::rename(PathFromUtf8(kept), PathFromUtf8(target), error);
    if (!error)
        return {};
    // Reached for a rename failure of whatever kind, so the text returned describes the copy's
    // error, not the rename's.
    const CommandReport report = ExecuteCommandReporting(BackupDirectoryCommand(kept, target), progress);
    if (report.status != 0)
        return "Error #" + std::to_string(report.status) +
               (report.failedPath.empty() ? std::string() : ", \"" + report.failedPath + "\"") +
               (report.cause.empty() ? std::string() : ": " + report.cause);
    return {};
}

} // namespace

// Fills a record from the entry. For a folder configuration the record's single file name is left
// as it was.
void DeletedConfiguration::Into(CProgramElement& record) const {
    record.SetOptionName(name);
    record.SetRestorePath(restorePath);
    record.SetSavePath(savePath);
    record.SetIsDirectory(isDirectory);
    if (!isDirectory)
        record.SetSingleFileName(singleFileName);
}

std::vector<DeletedConfiguration> ListDeletedConfigurations(const std::string& workingDirectory) {
    std::uint64_t last = 0;
    std::vector<DeletedConfiguration> list = ReadList(workingDirectory, last);
    // The file's order is oldest first; callers such as FindDeletedConfiguration rely on the
    // newest coming first.
    std::reverse(list.begin(), list.end());
    return list;
}

std::optional<DeletedConfiguration> FindDeletedConfiguration(const std::string& workingDirectory,
                                                             const std::string& name) {
    // The first match is the newest, so when one name was deleted twice the later deletion is
    // found. Moving out of the entry is fine because the list is a temporary that ends with this
    // loop.
    for (DeletedConfiguration& entry : ListDeletedConfigurations(workingDirectory))
        if (name.empty() || SameName(entry.name, name))
            return std::move(entry);
    return std::nullopt;
}

KeepDeletedResult KeepDeletedConfiguration(const std::string& workingDirectory, const CProgramElement& record,
                                           bool keepSaveFolder) {
    KeepDeletedResult result;
    DeletedConfiguration entry;
    entry.name = record.GetOptionName();
    entry.restorePath = record.GetRestorePath();
    entry.savePath = record.GetSavePath();
    entry.singleFileName = record.GetSingleFileName();
    entry.isDirectory = record.GetIsDirectory() ? 1 : 0;
    entry.deleted = TimeNowText(TimeTextStyle::ForPeople);

    std::uint64_t last = 0;
    std::vector<DeletedConfiguration> list = ReadList(workingDirectory, last);
    // Counted from the stored number, not from the list's length, which is smaller once entries
    // were brought back or dropped.
    entry.sequence = last + 1;

    // When the save folder is not to be kept, or does not exist, only the record is listed and
    // safetyCopy stays empty. BringBackDeleted reads that as no folder to put back.
    if (keepSaveFolder && platform::PathExists(entry.savePath)) {
        // The lock lasts to the end of this block, so it covers the move into the safety copy and
        // the writing of the list.
        const FolderLocks locks({entry.savePath});
        if (!locks.Held()) {
            result.message = BusyFolderMessage(locks.BusyFolder());
            return result;
        }
        const SafetyCopyResult kept = KeepAsSafetyCopy(workingDirectory, LiveSettings{entry.savePath, {}},
                                                       entry.savePath, rules::OperationKind::Delete, entry.name);
        if (!kept.ok) {
            result.message = kept.message;
            return result;
        }
        // The path has to be in the entry before the list is written, as it is the only link from
        // the entry to the kept folder.
        entry.safetyCopy = kept.folder;
        list.push_back(entry);
        if (!WriteList(workingDirectory, list, entry.sequence)) {
            // Without its record the copy could not be found again: the folder goes back.
            MoveBack(Join(entry.safetyCopy, kSettingsFolder), entry.savePath, {});
            std::error_code error;
            fs::remove_all(PathFromUtf8(entry.safetyCopy), error);
            result.message = "\"" + ListPath(workingDirectory) + "\" could not be written, so the save folder \"" +
                             entry.savePath + "\" was left where it is.";
            return result;
        }
        result.ok = true;
        return result;
    }
    list.push_back(entry);
    // Nothing on the disk was moved on this path, so a failed write needs only the message.
    if (!WriteList(workingDirectory, list, entry.sequence)) {
        result.message = "\"" + ListPath(workingDirectory) + "\" could not be written.";
        return result;
    }
    result.ok = true;
    return result;
}

std::string NameTakenSinceMessage(const std::string& name) {
    return "A configuration named " + name +
           " exists again, so the deleted one was not brought back. Rename or delete that configuration first, "
           "then undo the Delete again.";
}

// The checks run before anything is moved, and the list is changed last, so a refusal or a failed
// move leaves the entry in place for another try.
BringBackResult BringBackDeleted(const std::string& workingDirectory, const DeletedConfiguration& deleted,
                                 const ProgressCallback& progress) {
    BringBackResult result;
    // The entry names the safety copy as a whole; the folder itself lies one level down, in
    // "settings".
    const std::string kept = deleted.safetyCopy.empty() ? std::string() : Join(deleted.safetyCopy, kSettingsFolder);
    if (!kept.empty()) {
        if (!platform::IsDirectory(kept)) {
            result.message = "The copy of the save folder of " + deleted.name + " kept at its Delete (\"" +
                             deleted.safetyCopy + "\") is no longer there, so nothing was brought back.";
            return result;
        }
        // An existing target is refused rather than merged into or replaced, whatever it is, a
        // file included.
        if (platform::PathExists(deleted.savePath)) {
            result.message = "Something is at the save folder of " + deleted.name + " again (\"" + deleted.savePath +
                             "\"), so nothing was brought back. Move or rename it, then undo the Delete again; the "
                             "deleted folder stays kept in \"" + deleted.safetyCopy + "\".";
            return result;
        }
        const FolderLocks locks({deleted.savePath});
        if (!locks.Held()) {
            result.message = BusyFolderMessage(locks.BusyFolder());
            return result;
        }
        // The entry and the safety copy are touched only after this succeeded; on failure the
        // message tells where the kept folder is.
        if (const std::string failed = MoveBack(kept, deleted.savePath, progress); !failed.empty()) {
            result.message = "The save folder of " + deleted.name + " could not be put back at \"" + deleted.savePath +
                             "\" (" + failed + "). The deleted folder stays kept in \"" + deleted.safetyCopy + "\".";
            return result;
        }
        std::error_code error;
        // After a rename this clears what remains around the moved folder; after a copy it also
        // removes the kept original.
        fs::remove_all(PathFromUtf8(deleted.safetyCopy), error);
        result.folderBack = true;
    }
    std::uint64_t last = 0;
    std::vector<DeletedConfiguration> list = ReadList(workingDirectory, last);
    // The list is read afresh and matched by number, because several entries may bear the same
    // name.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const DeletedConfiguration& entry) { return entry.sequence == deleted.sequence; }),
               list.end());
    // `last` goes back unchanged: after 5 is brought back the next deletion is 6, so a number is
    // not given out twice.
    WriteList(workingDirectory, list, last);
    result.ok = true;
    result.message = deleted.name + " was brought back" +
                     (result.folderBack ? " with its save folder \"" + deleted.savePath + "\"." : ".");
    return result;
}

} // namespace operations
