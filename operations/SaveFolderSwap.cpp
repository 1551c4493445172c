#include "operations/SaveFolderSwap.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "operations/SafetyCopy.h"
#include "operations/SaveManifest.h"
#include "platform/FileClone.h"
#include "platform/FileIdentity.h"
#include "platform/FileSystem.h"
#include "platform/PathExchange.h"
#include "platform/PathRules.h"
#include "platform/Utf8.h"
#include "store/IniFile.h"

namespace operations {
namespace {

namespace fs = std::filesystem;
using platform::PathFromUtf8;
using platform::Utf8FromPath;

constexpr const char* kJournalSection = "Swap";
constexpr const char* kNewFileSuffix = ".brindlecast-new";

std::string Trimmed(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == platform::HostSeparator()))
        path.pop_back();
    return path;
}

bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(PathFromUtf8(path), error));
}

void Remove(const std::string& path) {
    if (!Exists(path))
        return;
    if (platform::IsDirectory(path)) {
        ExecuteCommand(DeleteCommand(path));
    } else {
        std::error_code error;
        fs::remove(PathFromUtf8(path), error);
    }
}

bool Rename(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(PathFromUtf8(from), PathFromUtf8(to), error);
    return !error;
}

std::string NewFileOf(const LiveSettings& place) {
    return platform::JoinPath(place.folder, "." + place.file + kNewFileSuffix, platform::HostPathStyle());
}

// Adds to `built` what `old` holds and `built` does not, as the copy over the old save folder
// would have kept it: files as clones (a copy where the disk has none), links as links,
// folders with their modes and times. What both hold is the new one's.
bool AddWhatOnlyTheOldHolds(const fs::path& old, const fs::path& built, std::string& failed) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(old, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) {
        failed = Utf8FromPath(old);
        return false;
    }
    bool added = false;
    const fs::file_time_type builtTime = fs::last_write_time(built, error);
    for (const fs::path& entry : entries) {
        const fs::path target = built / entry.filename();
        const fs::file_status status = fs::symlink_status(entry, error);
        const fs::file_status there = fs::symlink_status(target, error);
        if (fs::exists(there)) {
            if (fs::is_directory(status) && fs::is_directory(there) && !AddWhatOnlyTheOldHolds(entry, target, failed))
                return false;
            continue;
        }
        error.clear();
        if (fs::is_directory(status)) {
            fs::create_directory(target, entry, error);
            if (!error && !AddWhatOnlyTheOldHolds(entry, target, failed))
                return false;
            if (!error)
                fs::last_write_time(target, fs::last_write_time(entry, error), error);
        } else if (fs::is_symlink(status)) {
            fs::copy_symlink(entry, target, error);
        } else if (fs::is_regular_file(status)) {
            // A clone or a copy, never a hard link: editing the save folder in place must not
            // change its safety copy.
            if (!platform::CloneFile(Utf8FromPath(entry), Utf8FromPath(target))) {
                CommandLine copy = BackupFileCommand(Utf8FromPath(old), Utf8FromPath(entry.filename()), Utf8FromPath(target),
                                                     platform::HostSeparator());
                error.clear();
                if (ExecuteCommand(copy) != 0)
                    error = std::make_error_code(std::errc::io_error);
            }
        } else {
            continue;   // pipes, sockets, devices: nothing a copy keeps
        }
        if (error) {
            failed = Utf8FromPath(entry);
            return false;
        }
        added = true;
    }
    // Adding entries changed the folder's time; it keeps the one the copy gave it.
    if (added)
        fs::last_write_time(built, builtTime, error);
    return true;
}

bool WriteJournal(const std::string& journal, const std::string& ready, bool contents) {
    const auto identity = platform::IdentityOf(ready);
    if (!identity)
        return false;
    CIniFile file;
    file.Set(kJournalSection, "Volume", std::to_string(identity->volume));
    file.Set(kJournalSection, "Index", std::to_string(identity->index));
    if (contents)
        file.Set(kJournalSection, "Mode", "contents");
    return file.SaveAtomically(journal);
}

struct Journal {
    std::optional<platform::FileIdentity> fresh;   // the folder that holds the new state
    bool contents = false;                         // the save folder's contents are being replaced
};

Journal ReadJournal(const std::string& journal) {
    Journal read;
    CIniFile file;
    if (!file.Load(journal))
        return read;
    const std::string volume = file.Get(kJournalSection, "Volume").value_or("");
    const std::string index = file.Get(kJournalSection, "Index").value_or("");
    if (!volume.empty() && !index.empty()) {
        try {
            read.fresh = platform::FileIdentity{std::stoull(volume), std::stoull(index)};
        } catch (const std::exception&) {
        }
    }
    read.contents = file.Get(kJournalSection, "Mode").value_or("") == "contents";
    return read;
}

void RemoveJournal(const std::string& journalPath) {
    Remove(journalPath);
    // A journal whose save was killed leaves its temporary file ("." + its name + "." + six
    // letters or digits); only a BACKUP holding this save folder's lock writes one.
    const fs::path journal = PathFromUtf8(journalPath);
    const std::string temporary = "." + Utf8FromPath(journal.filename()) + ".";
    std::error_code error;
    for (fs::directory_iterator it(journal.parent_path(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = Utf8FromPath(it->path().filename());
        if (name.size() == temporary.size() + 6 && name.compare(0, temporary.size(), temporary) == 0 &&
            it->is_regular_file(error)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

// The folder a BACKUP really replaces: a save folder that is a link stays a link, and the folder
// it points to takes the new state.
std::string RealSaveFolder(const std::string& save) {
    std::error_code error;
    const fs::path path = PathFromUtf8(save);
    if (!fs::is_symlink(fs::symlink_status(path, error)))
        return save;
    const fs::path target = fs::canonical(path, error);
    return error ? save : Utf8FromPath(target);
}

std::string ManifestFileOf(const std::string& workingDirectory, const std::string& save) {
    return platform::JoinPath(SafetyCopyFolder(workingDirectory, {save, ""}), kSaveManifestFile, platform::HostPathStyle());
}

// Written where the save folder's safety copies are; a save folder that has none yet makes no
// Brindlecast.undo for it (its first unchanged BACKUP reads it whole instead).
void StoreManifest(const std::string& workingDirectory, const std::string& save, const Manifest& manifest) {
    const std::string file = ManifestFileOf(workingDirectory, save);
    if (platform::IsDirectory(Utf8FromPath(PathFromUtf8(file).parent_path())))
        WriteManifest(file, manifest);
}

void RecordManifest(const std::string& workingDirectory, const std::string& save) {
    const auto manifest = ManifestOf(save);
    if (manifest)
        StoreManifest(workingDirectory, save, *manifest);
}

bool SameFileContents(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    const fs::path pa = PathFromUtf8(a), pb = PathFromUtf8(b);
    const fs::file_status sa = fs::symlink_status(pa, ea), sb = fs::symlink_status(pb, eb);
    if (ea || eb || !fs::is_regular_file(sa) || !fs::is_regular_file(sb) || sa.permissions() != sb.permissions() ||
        fs::file_size(pa, ea) != fs::file_size(pb, eb) || fs::last_write_time(pa, ea) != fs::last_write_time(pb, eb) ||
        ea || eb)
        return false;
    return SameFileBytes(pa, pb);
}

// Finishes or takes back what a killed BACKUP left beside the save folder. Whatever holds a
// state that may exist nowhere else is kept, never removed: the old state goes into the safety
// copies, the new one into the save folder.
void RecoverSwap(const std::string& workingDirectory, const CProgramElement& record) {
    const LiveSettings place = SaveFolderOf(record);
    if (!place.file.empty()) {
        Remove(NewFileOf(place));
        return;
    }
    const std::string named = Trimmed(place.folder);
    if (named.empty())
        return;
    const std::string save = RealSaveFolder(named);
    const SaveSwapNames names = SwapNamesOf(save);
    Remove(names.building);
    Remove(DiscardNameOf(names.previous));
    const Journal journal = ReadJournal(names.journal);
    auto holdsNew = [&](const std::string& path) {
        const auto identity = platform::IdentityOf(path);
        return journal.fresh && identity && *identity == *journal.fresh;
    };
    if (journal.contents && Exists(names.ready) && Exists(save)) {
        // The save folder's contents were being replaced (it cannot be replaced whole): finished,
        // from the new state beside it; the old one is a safety copy already.
        if (ReplaceFolderContents(names.ready, save).empty()) {
            Remove(names.ready);
            RecordManifest(workingDirectory, save);
        }
    }
    if (Exists(names.previous) && holdsNew(names.previous))
        Remove(names.previous);   // the swap was taken back: the new state is in the live settings
    if (Exists(names.ready) && !journal.contents) {
        if (!Exists(save))
            Rename(names.ready, save);          // complete, and nothing in its place
        else if (holdsNew(names.ready) || !journal.fresh)
            Remove(names.ready);                // not swapped: the save folder holds the old state
        else if (!Exists(names.previous))
            Rename(names.ready, names.previous);   // swapped: "ready" holds the old state
    }
    if (Exists(names.previous) && !Exists(save))
        Rename(names.previous, save);
    if (Exists(names.previous))
        KeepAsSafetyCopy(workingDirectory, {named, ""}, names.previous, rules::OperationKind::Backup, record.GetOptionName());
    if (!Exists(names.ready) && !Exists(names.previous))
        RemoveJournal(names.journal);
}

} // namespace

SaveSwapNames SwapNamesOf(const std::string& save) {
    const fs::path path = PathFromUtf8(Trimmed(save));
    const fs::path parent = path.parent_path();
    const std::string leaf = "." + Utf8FromPath(path.filename()) + ".brindlecast-";
    auto beside = [&](const char* suffix) { return Utf8FromPath(parent / PathFromUtf8(leaf + suffix)); };
    return {beside("new"), beside("ready"), beside("old"), beside("swap")};
}

void RecoverSaveFolder(const std::string& workingDirectory, const CProgramElement& record) {
    RecoverSwap(workingDirectory, record);
    // An undo of this save folder that was stopped is finished before anything reads it.
    std::string message;
    FinishStoppedUndo(workingDirectory, SaveFolderOf(record), record.GetOptionName(), message);
}

void RecoverSaveFolderForUndo(const std::string& workingDirectory, const CProgramElement& record) {
    RecoverSwap(workingDirectory, record);
}

BackupOutcome BackupBesideAndSwap(const std::string& workingDirectory, const CProgramElement& record,
                                  const CommandLine& command, const ProgressCallback& progress) {
    BackupOutcome outcome;
    RecoverSaveFolder(workingDirectory, record);
    const LiveSettings place = SaveFolderOf(record);
    const std::string live = record.GetRestorePath();
    const char sep = platform::HostSeparator();

    // Where the new state cannot be built beside (the longer line does not fit, something other
    // than a folder is in the way): the copy as it is, after a safety copy of what it replaces.
    auto inPlace = [&]() {
        if (Exists(place.Path())) {
            const SafetyCopyResult aside = MakeSafetyCopy(workingDirectory, place, rules::OperationKind::Backup, record.GetOptionName());
            if (!aside.ok) {
                outcome.refusal = aside.message;
                return outcome;
            }
        }
        outcome.report = ExecuteCommandReporting(command, progress);
        return outcome;
    };

    if (!place.file.empty()) {
        const std::string saved = place.Path();
        const std::string fresh = NewFileOf(place);
        const CommandLine build = BackupFileCommand(live, place.file, fresh, sep);
        if (!platform::IsDirectory(place.folder) || platform::IsDirectory(saved) || !FitsLineBuffer(build))
            return inPlace();
        // The saved file holds the live one already: nothing to write, no older state pushed out.
        if (SameFileContents(platform::JoinPath(live, place.file, platform::HostPathStyle()), saved))
            return outcome;
        outcome.report = ExecuteCommandReporting(build, progress);
        if (outcome.report.status != 0) {
            Remove(fresh);
            outcome.report.changed = false;
            return outcome;
        }
        if (Exists(saved)) {
            const SafetyCopyResult aside = MakeSafetyCopy(workingDirectory, place, rules::OperationKind::Backup, record.GetOptionName());
            if (!aside.ok) {
                Remove(fresh);
                outcome.refusal = aside.message;
                return outcome;
            }
        }
        std::error_code error;
        fs::rename(PathFromUtf8(fresh), PathFromUtf8(saved), error);
        if (error) {
            Remove(fresh);
            outcome.report = FailedStepReport(saved, error.message());
        }
        return outcome;
    }

    const std::string named = Trimmed(place.folder);
    const std::string save = RealSaveFolder(named);
    const SaveSwapNames names = SwapNamesOf(save);
    const CommandLine build = BackupDirectoryCommand(live, names.building);
    const bool saveExists = Exists(save);
    if ((saveExists && !platform::IsDirectory(save)) || !FitsLineBuffer(build))
        return inPlace();
    // A previous state that could not be kept yet is never pushed aside by a newer one.
    if (Exists(names.previous)) {
        const SafetyCopyResult kept =
            KeepAsSafetyCopy(workingDirectory, {named, ""}, names.previous, rules::OperationKind::Backup, record.GetOptionName());
        if (!kept.ok) {
            outcome.refusal = kept.message + " BACKUP was stopped and the save folder \"" + named +
                              "\" was not changed. Make room on that disk or let that folder be written to, then "
                              "try again.";
            return outcome;
        }
    }

    // A BACKUP that would write what the save folder holds already changes nothing, and keeps no
    // copy that would push an older state out. The save folder's side comes from its manifest,
    // read again only where a file changed since.
    if (saveExists) {
        const std::string manifestFile = ManifestFileOf(workingDirectory, named);
        const auto known = ReadManifest(manifestFile, save);
        const auto current = ManifestOf(save, known ? &*known : nullptr);
        const auto incoming = ManifestOf(live);
        if (current && incoming && CopyChangesNothing(*incoming, *current)) {
            if (!known || known->entries != current->entries)
                StoreManifest(workingDirectory, named, *current);
            return outcome;
        }
    }

    // Nobody reads the folder being built until it is swapped in (recovery removed any earlier
    // one), so its files need no temporary names of their own.
    outcome.report = ExecuteCommandReporting(build, progress, CommandOptions{.targetUnreadUntilDone = true});
    if (outcome.report.status != 0) {
        Remove(names.building);
        outcome.report.changed = false;
        return outcome;
    }
    std::string failed;
    if (saveExists && !AddWhatOnlyTheOldHolds(PathFromUtf8(save), PathFromUtf8(names.building), failed)) {
        Remove(names.building);
        outcome.report = FailedStepReport(failed, "could not be kept in the new save folder");
        return outcome;
    }
    if (!Rename(names.building, names.ready)) {
        Remove(names.building);
        outcome.report = FailedStepReport(names.building, "could not be renamed");
        return outcome;
    }
    if (!saveExists) {
        if (!Rename(names.ready, save)) {
            Remove(names.ready);
            outcome.report = FailedStepReport(save, "could not be made");
            return outcome;
        }
        RecordManifest(workingDirectory, named);
        return outcome;
    }
    // The journal tells a later run, after a kill, which folder holds the new state.
    if (!WriteJournal(names.journal, names.ready, false)) {
        Remove(names.ready);
        outcome.report = FailedStepReport(names.journal, "could not be written");
        return outcome;
    }
    bool swapped = platform::ExchangePaths(names.ready, save);
    if (!swapped && Rename(save, names.previous)) {
        // No swap in one step here: two renames, which a kill in between leaves for the next run
        // to finish.
        swapped = Rename(names.ready, save);
        if (!swapped)
            Rename(names.previous, save);
    } else if (swapped && !Rename(names.ready, names.previous)) {
        platform::ExchangePaths(names.ready, save);
        swapped = false;
    }
    if (!swapped) {
        // A folder that cannot be replaced whole (a mount point): its contents are, after a safety
        // copy of them.
        const SafetyCopyResult aside = MakeSafetyCopy(workingDirectory, {named, ""}, rules::OperationKind::Backup, record.GetOptionName());
        if (!aside.ok) {
            RecoverSwap(workingDirectory, record);
            outcome.refusal = aside.message;
            return outcome;
        }
        if (!WriteJournal(names.journal, names.ready, true)) {
            RecoverSwap(workingDirectory, record);
            outcome.report = FailedStepReport(save, "could not be replaced");
            return outcome;
        }
        const std::string replaced = ReplaceFolderContents(names.ready, save);
        if (!replaced.empty()) {
            outcome.report = FailedStepReport(save, "could not all be replaced (" + replaced + ")");
            outcome.report.changed = true;
            return outcome;
        }
        Remove(names.ready);
        RemoveJournal(names.journal);
        RecordManifest(workingDirectory, named);
        return outcome;
    }
    const SafetyCopyResult kept =
        KeepAsSafetyCopy(workingDirectory, {named, ""}, names.previous, rules::OperationKind::Backup, record.GetOptionName());
    if (!kept.ok) {
        // The previous state could not be kept: the swap is taken back, so it stays the save folder.
        bool back = platform::ExchangePaths(names.previous, save);
        if (!back && Rename(save, names.ready)) {
            back = Rename(names.previous, save);
            if (!back)
                Rename(names.ready, save);
        }
        if (back) {
            RecoverSwap(workingDirectory, record);
            outcome.refusal = kept.message + " BACKUP was stopped and the save folder \"" + named +
                              "\" was not changed. Make room on that disk or let that folder be written to, then "
                              "try again.";
            return outcome;
        }
        outcome.refusal = kept.message + " The save folder \"" + named +
                          "\" holds the new BACKUP; what it held before is in \"" + names.previous +
                          "\" and is kept as a safety copy by the next command on this configuration.";
        outcome.changed = true;
        return outcome;
    }
    RemoveJournal(names.journal);
    RecordManifest(workingDirectory, named);
    return outcome;
}

UndoResult UndoLastBackup(const std::string& workingDirectory, const CProgramElement& record,
                          const ProgressCallback& progress) {
    RecoverSaveFolderForUndo(workingDirectory, record);
    return UndoLastSaveFolderCopy(workingDirectory, SaveFolderOf(record), record.GetOptionName(), progress);
}

} // namespace operations
