#include "operations/SaveFolderSwap.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "operations/SafetyCopy.h"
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
// would have kept it: files as hard links (a copy where the disk has none), links as links,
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
            fs::create_hard_link(entry, target, error);
            if (error) {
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

bool WriteJournal(const std::string& journal, const std::string& ready) {
    const auto identity = platform::IdentityOf(ready);
    if (!identity)
        return false;
    CIniFile file;
    file.Set(kJournalSection, "Volume", std::to_string(identity->volume));
    file.Set(kJournalSection, "Index", std::to_string(identity->index));
    return file.SaveAtomically(journal);
}

// True when the folder now at `save` is the one the journal says was "ready": the swap happened.
bool JournalSaysSwapped(const std::string& journal, const std::string& save) {
    CIniFile file;
    if (!file.Load(journal))
        return false;
    const auto identity = platform::IdentityOf(save);
    return identity && file.Get(kJournalSection, "Volume").value_or("") == std::to_string(identity->volume) &&
           file.Get(kJournalSection, "Index").value_or("") == std::to_string(identity->index);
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
    const LiveSettings place = SaveFolderOf(record);
    if (!place.file.empty()) {
        Remove(NewFileOf(place));
        return;
    }
    const std::string save = Trimmed(place.folder);
    if (save.empty())
        return;
    const SaveSwapNames names = SwapNamesOf(save);
    Remove(names.building);
    if (Exists(names.ready)) {
        if (Exists(save) && JournalSaysSwapped(names.journal, save))
            Rename(names.ready, names.previous);   // the swap happened: "ready" holds the old state
        else if (!Exists(save))
            Rename(names.ready, save);             // complete, and nothing in its place yet
        else
            Remove(names.ready);                   // not swapped yet: the old state stays
    }
    Remove(names.journal);
    // A journal whose save was killed leaves its temporary file ("." + its name + "." + six
    // letters or digits); only a BACKUP holding this save folder's lock writes one.
    const fs::path journal = PathFromUtf8(names.journal);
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
    if (Exists(names.previous)) {
        if (!Exists(save))
            Rename(names.previous, save);
        else
            KeepAsSafetyCopy(workingDirectory, {save, ""}, names.previous, "BACKUP", record.GetOptionName());
    }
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
            const SafetyCopyResult aside = MakeSafetyCopy(workingDirectory, place, "BACKUP", record.GetOptionName());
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
        outcome.report = ExecuteCommandReporting(build, progress);
        if (outcome.report.status != 0) {
            Remove(fresh);
            outcome.report.changed = false;
            return outcome;
        }
        if (Exists(saved)) {
            const SafetyCopyResult aside = MakeSafetyCopy(workingDirectory, place, "BACKUP", record.GetOptionName());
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

    const std::string save = Trimmed(place.folder);
    const SaveSwapNames names = SwapNamesOf(save);
    const CommandLine build = BackupDirectoryCommand(live, names.building);
    const bool saveExists = Exists(save);
    if ((saveExists && !platform::IsDirectory(save)) || !FitsLineBuffer(build))
        return inPlace();

    outcome.report = ExecuteCommandReporting(build, progress);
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
        }
        return outcome;
    }
    // The journal tells a later run, after a kill, which side of the swap it is on.
    bool swapped = false;
    if (WriteJournal(names.journal, names.ready)) {
        swapped = platform::ExchangePaths(names.ready, save) && Rename(names.ready, names.previous);
        if (!swapped && !Exists(names.previous) && Exists(names.ready) && Exists(save) &&
            !JournalSaysSwapped(names.journal, save)) {
            // No swap in one step here: two renames, which a kill in between leaves for
            // RecoverSaveFolder to finish.
            swapped = Rename(save, names.previous) && Rename(names.ready, save);
        }
    }
    if (!swapped) {
        RecoverSaveFolder(workingDirectory, record);
        outcome.report = FailedStepReport(save, "could not be replaced");
        return outcome;
    }
    Remove(names.journal);
    KeepAsSafetyCopy(workingDirectory, {save, ""}, names.previous, "BACKUP", record.GetOptionName());
    return outcome;
}

} // namespace operations
