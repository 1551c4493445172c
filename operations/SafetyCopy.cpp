#include "operations/SafetyCopy.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "commands/CommandLine.h"
#include "operations/FolderLocks.h"
#include "platform/FileIdentity.h"
#include "platform/FileSystem.h"
#include "platform/PathRules.h"
#include "platform/Utf8.h"
#include "store/IniFile.h"
#include "store/TimeText.h"

namespace operations {
namespace {

namespace fs = std::filesystem;
using platform::PathFromUtf8;
using platform::Utf8FromPath;

constexpr const char* kInfoFile = "copy.ini";
// What an undo's own copy records as the operation that came after it.
constexpr const char* kUndoName = rules::OperationName(rules::OperationKind::Undo);
constexpr const char* kSettingsFolder = "settings";
constexpr const char* kInfoSection = "SafetyCopy";
constexpr std::size_t kReadableTail = 40;

const platform::PathStyle& Host() { return platform::HostPathStyle(); }

std::string Join(const std::string& base, const std::string& leaf) {
    return platform::JoinPath(base, leaf, Host());
}

constexpr const char* kSequenceFile = "sequence.ini";
constexpr const char* kPartialSuffix = ".partial";
constexpr const char* kRemovingSuffix = ".removing";

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A copy's own folder name: its sequence number, or the time it was made (copies of earlier
// versions of the program: digits and dashes).
bool IsCopyName(const std::string& name) {
    return !name.empty() && name.size() <= 30 && name[0] >= '0' && name[0] <= '9' &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

// Sequence numbers stay below this; past it the copies are numbered again from 1, in their order,
// so a longer name never sorts where it does not belong.
constexpr std::uint64_t kLargestSequence = 999999999999999ULL;

// A copy's sequence number; a number too long to hold counts as the largest there is.
std::uint64_t SequenceOf(const std::string& name) {
    if (!AllDigits(name))
        return 0;
    std::uint64_t value = 0;
    for (char c : name) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// What a killed run of ours leaves in a location: a copy still being written or being removed.
bool IsLeftoverName(const std::string& name) {
    for (const std::string suffix : {kPartialSuffix, kRemovingSuffix}) {
        if (name.size() > suffix.size() + 1 && name[0] == '.' && EndsWith(name, suffix) &&
            IsCopyName(name.substr(1, name.size() - 1 - suffix.size())))
            return true;
    }
    return false;
}

// Removes a folder this module made, through the same command as every removal of the program.
bool RemoveFolder(const std::string& folder) {
    if (!platform::PathExists(folder))
        return true;
    ExecuteCommand(DeleteCommand(folder));
    return !platform::PathExists(folder);
}

// Takes a copy out of the list in one step, then removes it: a removal that is stopped half-way
// never leaves something that looks like a copy.
void RemoveCopy(const std::string& location, const std::string& name) {
    const std::string removing = Join(location, "." + name + kRemovingSuffix);
    std::error_code error;
    fs::rename(PathFromUtf8(Join(location, name)), PathFromUtf8(removing), error);
    RemoveFolder(error ? Join(location, name) : removing);
}

// The copies' folder names of a location, oldest first; anything else in there is not a copy.
std::vector<std::string> CopyFolders(const std::string& location) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(PathFromUtf8(location), error), end; !error && it != end; it.increment(error)) {
        const std::string name = Utf8FromPath(it->path().filename());
        if (!IsCopyName(name) || !it->is_directory(error))
            continue;
        if (platform::PathExists(Join(Join(location, name), kInfoFile)))
            names.push_back(name);
    }
    // By sequence number; copies named by time are older than every numbered one.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::uint64_t sa = SequenceOf(a), sb = SequenceOf(b);
        return sa != sb ? sa < sb : a < b;
    });
    return names;
}

// A ".N.partial" folder that holds a whole copy: its copy.ini is written once the copy is
// complete, or, for a folder moved in by one rename ("Moved"), just before that rename, which
// then makes it whole.
bool IsWholePartial(const std::string& folder) {
    CIniFile info;
    const std::string file = Join(folder, kInfoFile);
    if (!platform::PathExists(file) || !info.Load(file) || !info.Get(kInfoSection, "Sequence"))
        return false;
    if (info.Get(kInfoSection, "Moved").value_or("0") != "1")
        return true;
    std::error_code error;
    return fs::is_directory(fs::symlink_status(PathFromUtf8(Join(folder, kSettingsFolder)), error));
}

std::uint64_t NextSequenceLocked(const std::string& location);
std::string CopyName(std::uint64_t sequence);

// Removes what killed runs left in a location; the caller holds the location's lock.
void RemoveLeftovers(const std::string& location) {
    std::vector<std::string> leftovers, whole;
    std::error_code error;
    for (fs::directory_iterator it(PathFromUtf8(location), error), end; !error && it != end; it.increment(error)) {
        const std::string name = Utf8FromPath(it->path().filename());
        // A killed save of the sequence file leaves its temporary file; only runs holding this
        // lock write that file.
        const std::string sequenceTemporary = std::string(".") + kSequenceFile + ".";
        if (name.size() == sequenceTemporary.size() + 6 && name.compare(0, sequenceTemporary.size(), sequenceTemporary) == 0 &&
            it->is_regular_file(error)) {
            fs::remove(it->path(), error);
            continue;
        }
        if (!it->is_directory(error) || error)
            continue;
        if (IsLeftoverName(name) && EndsWith(name, kPartialSuffix) && IsWholePartial(Join(location, name)))
            whole.push_back(name);
        else if (IsLeftoverName(name) || (IsCopyName(name) && !platform::PathExists(Join(Utf8FromPath(it->path()), kInfoFile))))
            leftovers.push_back(name);
    }
    // A whole copy may be the only place its state is left (a folder moved in, its source gone):
    // it takes its place among the copies instead of going.
    for (const std::string& name : whole) {
        const std::string copy = name.substr(1, name.size() - 1 - std::string(kPartialSuffix).size());
        std::error_code renamed;
        if (!platform::PathExists(Join(location, copy)))
            fs::rename(PathFromUtf8(Join(location, name)), PathFromUtf8(Join(location, copy)), renamed);
        else
            fs::rename(PathFromUtf8(Join(location, name)),
                       PathFromUtf8(Join(location, CopyName(NextSequenceLocked(location)))), renamed);
    }
    for (const std::string& name : leftovers)
        RemoveFolder(Join(location, name));
}

void KeepNewest(const std::string& location) {
    const std::vector<std::string> names = CopyFolders(location);
    for (std::size_t i = 0; i + kKeptSafetyCopies < names.size(); ++i)
        RemoveCopy(location, names[i]);
}

// The lock of one location's copies, beside the operation's own locks on the folders it copies:
// a lister cleaning up and an operation of another copy of the program never meet there. It is
// the location's own name only: the operation that asks for it may well hold a folder above it
// (a file imported from the working folder), which is no other copy's work.
class LocationLock {
public:
    LocationLock(const std::string& location, bool wait) {
        for (int attempt = 0;; ++attempt) {
            m_Lock = std::make_unique<CInstanceLock>(FolderLockName(location));
            if (!m_Lock->AlreadyExists() || !wait || attempt >= 100)
                return;
            m_Lock.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    bool Held() const { return m_Lock && !m_Lock->AlreadyExists(); }

private:
    std::unique_ptr<CInstanceLock> m_Lock;
};

bool StoreSequence(const std::string& location, std::uint64_t sequence);

// Numbers the copies again from 1, oldest first, with the names an unfinished undo refers to;
// returns the last number given.
std::uint64_t Renumber(const std::string& location) {
    const std::vector<std::string> names = CopyFolders(location);
    std::vector<std::pair<std::string, std::string>> renamed;
    std::uint64_t next = 0;
    for (const std::string& name : names) {
        if (SequenceOf(name) == 0)
            continue;   // named by time: older than every numbered copy already
        const std::string fresh = CopyName(++next);
        if (fresh == name)
            continue;
        std::error_code error;
        fs::rename(PathFromUtf8(Join(location, name)), PathFromUtf8(Join(location, fresh)), error);
        if (!error)
            renamed.emplace_back(name, fresh);
    }
    for (const std::string& name : CopyFolders(location)) {
        CIniFile info;
        const std::string file = Join(Join(location, name), kInfoFile);
        if (!info.Load(file))
            continue;
        const std::string undoes = info.Get(kInfoSection, "Undoes").value_or("");
        for (const auto& [from, to] : renamed) {
            if (!undoes.empty() && undoes == from) {
                info.Set(kInfoSection, "Undoes", to);
                info.SaveAtomically(file);
            }
        }
    }
    StoreSequence(location, next);
    return next;
}

// The caller holds the location's lock. A number in sequence.ini past the largest one kept is
// not taken: it would make names that sort before older ones.
std::uint64_t NextSequenceLocked(const std::string& location) {
    std::uint64_t last = 0;
    CIniFile file;
    if (file.Load(Join(location, kSequenceFile))) {
        const std::uint64_t stored = SequenceOf(file.Get(kInfoSection, "Last").value_or(""));
        if (stored < kLargestSequence)
            last = stored;
    }
    const std::vector<std::string> names = CopyFolders(location);
    if (!names.empty())
        last = std::max(last, SequenceOf(names.back()));
    if (last >= kLargestSequence)
        last = Renumber(location);
    return last + 1;
}

bool StoreSequence(const std::string& location, std::uint64_t sequence) {
    CIniFile file;
    file.Set(kInfoSection, "Last", std::to_string(sequence));
    return file.SaveAtomically(Join(location, kSequenceFile));
}

std::string CopyName(std::uint64_t sequence) {
    char name[24];
    std::snprintf(name, sizeof name, "%08llu", static_cast<unsigned long long>(sequence));
    return name;
}

SafetyCopyInfo ReadInfo(const std::string& location, const std::string& name) {
    SafetyCopyInfo info;
    info.folder = Join(location, name);
    CIniFile file;
    file.Load(Join(info.folder, kInfoFile));
    info.livePath = file.Get(kInfoSection, "LiveSettings").value_or("");
    info.existed = file.Get(kInfoSection, "Existed").value_or("1") == "1";
    info.operation = file.Get(kInfoSection, "Before").value_or("");
    info.configuration = file.Get(kInfoSection, "Configuration").value_or("");
    info.made = file.Get(kInfoSection, "Made").value_or(name);
    info.sequence = SequenceOf(name);
    info.undoes = file.Get(kInfoSection, "Undoes").value_or("");
    info.finished = file.Get(kInfoSection, "Finished").value_or("1") != "0";
    return info;
}

std::vector<SafetyCopyInfo> ReadCopies(const std::string& location) {
    const std::vector<std::string> names = CopyFolders(location);
    std::vector<SafetyCopyInfo> copies;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        copies.push_back(ReadInfo(location, *it));
    return copies;
}

std::string FailureMessage(const std::string& livePath, const std::string& location, const CommandReport& report,
                           const std::string& operation) {
    std::string detail = "Error #" + std::to_string(report.status);
    if (!report.failedPath.empty())
        detail += ": \"" + report.failedPath + "\"" + (report.cause.empty() ? "" : " " + report.cause);
    else if (!report.cause.empty())
        detail += ": " + report.cause;
    return "The safety copy of the live settings \"" + livePath + "\" could not be made in \"" + location + "\" (" +
           detail + "), so " + operation +
           " was stopped and nothing was overwritten. Make room on that disk or let that folder be "
           "written to, then try again.";
}

bool IsLink(const std::string& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(PathFromUtf8(path), error));
}

// Two trees hold the same: kinds, names, modes, sizes, times and bytes (the top folder's own
// time aside, which every copy into it changes).
bool SameEntry(const fs::path& a, const fs::path& b, bool top, std::vector<std::pair<fs::path, fs::path>>& files) {
    std::error_code ea, eb;
    const fs::file_status sa = fs::symlink_status(a, ea), sb = fs::symlink_status(b, eb);
    if (ea || eb || sa.type() != sb.type())
        return false;
    if (fs::is_symlink(sa))
        return fs::read_symlink(a, ea) == fs::read_symlink(b, eb) && !ea && !eb;
    if (sa.permissions() != sb.permissions())
        return false;
    if (fs::is_regular_file(sa)) {
        if (fs::file_size(a, ea) != fs::file_size(b, eb) || fs::last_write_time(a, ea) != fs::last_write_time(b, eb) ||
            ea || eb)
            return false;
        files.emplace_back(a, b);
        return true;
    }
    if (!fs::is_directory(sa))
        return false;
    if (!top && fs::last_write_time(a, ea) != fs::last_write_time(b, eb))
        return false;
    std::vector<std::string> na, nb;
    for (fs::directory_iterator it(a, ea), end; !ea && it != end; it.increment(ea))
        na.push_back(Utf8FromPath(it->path().filename()));
    for (fs::directory_iterator it(b, eb), end; !eb && it != end; it.increment(eb))
        nb.push_back(Utf8FromPath(it->path().filename()));
    if (ea || eb)
        return false;
    std::sort(na.begin(), na.end());
    std::sort(nb.begin(), nb.end());
    if (na != nb)
        return false;
    for (const std::string& name : na) {
        if (!SameEntry(a / PathFromUtf8(name), b / PathFromUtf8(name), false, files))
            return false;
    }
    return true;
}

bool SameState(const fs::path& a, const fs::path& b, bool top) {
    // Everything that costs little first; the bytes only when all else is the same.
    std::vector<std::pair<fs::path, fs::path>> files;
    if (!SameEntry(a, b, top, files))
        return false;
    return std::all_of(files.begin(), files.end(), [](const auto& pair) { return SameFileBytes(pair.first, pair.second); });
}

bool MatchesCopy(const SafetyCopyInfo& copy, const LiveSettings& live) {
    const std::string settings = Join(copy.folder, kSettingsFolder);
    const bool exists = platform::PathExists(live.Path()) || IsLink(live.Path());
    if (!copy.existed || !exists)
        return copy.existed == exists;
    if (live.file.empty())
        return SameState(PathFromUtf8(live.folder), PathFromUtf8(settings), true);
    return SameState(PathFromUtf8(live.Path()), PathFromUtf8(Join(settings, live.file)), false);
}

bool SameVolume(const std::string& a, const std::string& b) {
    const auto ia = platform::IdentityOf(a), ib = platform::IdentityOf(b);
    return ia && ib && ia->volume == ib->volume;
}

// Takes `folder` out of its place in one step and removes it, so a removal that is stopped never
// leaves a part of it under its own name. False when it is still there.
bool DiscardFolder(const std::string& folder) {
    const std::string aside = DiscardNameOf(folder);
    RemoveFolder(aside);
    std::error_code error;
    fs::rename(PathFromUtf8(folder), PathFromUtf8(aside), error);
    if (error)
        return false;
    RemoveFolder(aside);
    return true;
}

// Makes the folder `previous` a new copy; the caller holds the location's lock. At no moment is
// `previous` the only copy of its state and about to go: on one disk, copy.ini ("Moved") is
// written first and the folder moved in by one rename, which makes the copy whole; elsewhere the
// folder is copied, copy.ini written, the copy takes its name, and only then does `previous` go.
// When it fails, `previous` is where it was.
SafetyCopyResult KeepFolderLocked(const std::string& location, const LiveSettings& place, const std::string& previous,
                                  const std::string& operation, const std::string& configuration) {
    SafetyCopyResult result;
    const std::uint64_t sequence = NextSequenceLocked(location);
    const std::string name = CopyName(sequence);
    const std::string partial = Join(location, "." + name + kPartialSuffix);
    const std::string settings = Join(partial, kSettingsFolder);
    const std::string infoFile = Join(partial, kInfoFile);
    CIniFile info;
    info.Set(kInfoSection, "LiveSettings", place.Path());
    info.Set(kInfoSection, "Existed", "1");
    info.Set(kInfoSection, "Before", operation);
    info.Set(kInfoSection, "Configuration", configuration);
    info.Set(kInfoSection, "Made", TimeNowText(TimeTextStyle::ForPeople));
    info.Set(kInfoSection, "Sequence", std::to_string(sequence));

    bool moved = false;
    auto fail = [&](const CommandReport& report) {
        // What was moved in goes back first; a copy that cannot go back stays whole, and the next
        // run takes it among the copies.
        std::error_code back;
        if (moved)
            fs::rename(PathFromUtf8(settings), PathFromUtf8(previous), back);
        if (!moved || !back)
            RemoveFolder(partial);
        std::string detail = "Error #" + std::to_string(report.status == 0 ? 1 : report.status);
        if (!report.failedPath.empty())
            detail += ": \"" + report.failedPath + "\"" + (report.cause.empty() ? "" : " " + report.cause);
        result.message = "The previous state of \"" + place.Path() + "\" could not be kept as a safety copy in \"" +
                         location + "\" (" + detail + ").";
        return result;
    };

    RemoveFolder(partial);
    std::error_code error;
    if (!fs::create_directories(PathFromUtf8(partial), error) || error)
        return fail(FailedStepReport(partial, error.message()));
    if (SameVolume(Utf8FromPath(PathFromUtf8(previous).parent_path()), location)) {
        info.Set(kInfoSection, "Moved", "1");
        if (!info.SaveAtomically(infoFile))
            return fail(FailedStepReport(infoFile, "could not be written"));
        if (!StoreSequence(location, sequence))
            return fail(FailedStepReport(Join(location, kSequenceFile), "could not be written"));
        fs::rename(PathFromUtf8(previous), PathFromUtf8(settings), error);
        moved = !error;
        // Not moved after all (another mount of the same disk): copy.ini goes before the copy
        // begins, or a killed copy would pass for whole.
        if (!moved && (!fs::remove(PathFromUtf8(infoFile), error) || error))
            return fail(FailedStepReport(infoFile, "could not be removed"));
    }
    if (!moved) {
        const CommandReport copied = ExecuteCommandReporting(BackupDirectoryCommand(previous, settings), {});
        if (copied.status != 0)
            return fail(copied);
        info.Set(kInfoSection, "Moved", "0");
        if (!info.SaveAtomically(infoFile))
            return fail(FailedStepReport(infoFile, "could not be written"));
        if (!StoreSequence(location, sequence))
            return fail(FailedStepReport(Join(location, kSequenceFile), "could not be written"));
    }
    fs::rename(PathFromUtf8(partial), PathFromUtf8(Join(location, name)), error);
    if (error)
        return fail(FailedStepReport(Join(location, name), error.message()));
    if (!moved)
        DiscardFolder(previous);
    KeepNewest(location);
    result.ok = true;
    result.folder = Join(location, name);
    return result;
}

// Makes a new copy; the caller holds the location's lock. `extra` goes into copy.ini too.
SafetyCopyResult MakeCopyLocked(const std::string& workingDirectory, const std::string& location,
                                const LiveSettings& live, const std::string& operation,
                                const std::string& configuration, const ProgressCallback& progress,
                                const std::vector<std::pair<std::string, std::string>>& extra,
                                const std::string& moveFrom = {}) {
    if (!moveFrom.empty())
        return KeepFolderLocked(location, live, moveFrom, operation, configuration);
    SafetyCopyResult result;
    const bool wholeFolder = live.file.empty();
    const std::uint64_t sequence = NextSequenceLocked(location);
    const std::string name = CopyName(sequence);
    const std::string partial = Join(location, "." + name + kPartialSuffix);
    const std::string settings = Join(partial, kSettingsFolder);
    (void)workingDirectory;

    std::error_code error;
    RemoveFolder(partial);
    const bool made = fs::create_directories(PathFromUtf8(settings), error) && !error;
    if (!made) {
        result.message = FailureMessage(live.Path(), location, FailedStepReport(partial, error.message()), operation);
        RemoveFolder(partial);
        return result;
    }

    const bool existed = platform::PathExists(live.Path()) || IsLink(live.Path());
    CommandReport report;
    if (existed && !wholeFolder && IsLink(live.Path())) {
        // The link is what the user has, not the file it points to.
        fs::copy_symlink(PathFromUtf8(live.Path()), PathFromUtf8(Join(settings, live.file)), error);
        if (error)
            report = FailedStepReport(live.Path(), error.message());
    } else if (existed) {
        report = wholeFolder
                     ? ExecuteCommandReporting(BackupDirectoryCommand(live.folder, settings), progress)
                     : ExecuteCommandReporting(
                           BackupFileCommand(live.folder, live.file, settings, platform::HostSeparator()), progress);
    }
    CIniFile info;
    info.Set(kInfoSection, "LiveSettings", live.Path());
    info.Set(kInfoSection, "Existed", existed ? "1" : "0");
    info.Set(kInfoSection, "Before", operation);
    info.Set(kInfoSection, "Configuration", configuration);
    info.Set(kInfoSection, "Made", TimeNowText(TimeTextStyle::ForPeople));
    info.Set(kInfoSection, "Sequence", std::to_string(sequence));
    for (const auto& [key, value] : extra)
        info.Set(kInfoSection, key, value);
    if (report.status == 0 && !info.SaveAtomically(Join(partial, kInfoFile)))
        report = FailedStepReport(Join(partial, kInfoFile), "could not be written");
    if (report.status == 0 && !StoreSequence(location, sequence))
        report = FailedStepReport(Join(location, kSequenceFile), "could not be written");
    if (report.status == 0) {
        fs::rename(PathFromUtf8(partial), PathFromUtf8(Join(location, name)), error);
        if (error)
            report = FailedStepReport(Join(location, name), error.message());
    }
    if (report.status != 0) {
        RemoveFolder(partial);
        result.message = FailureMessage(live.Path(), location, report, operation);
        return result;
    }
    KeepNewest(location);
    result.ok = true;
    result.folder = Join(location, name);
    return result;
}

// Removes what the live folder holds and the copy does not (or holds as another kind), folder by
// folder; what both hold is left for the copy back to replace.
bool RemoveWhatTheCopyLacks(const fs::path& copy, const fs::path& live, std::string& failed) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(live, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) {
        failed = Utf8FromPath(live);
        return false;
    }
    for (const fs::path& entry : entries) {
        const fs::file_status liveStatus = fs::symlink_status(entry, error);
        const fs::file_status copyStatus = fs::symlink_status(copy / entry.filename(), error);
        const bool sameKind = fs::exists(copyStatus) && copyStatus.type() == liveStatus.type();
        // A file that is the copy's own file (a hard link shared with it) cannot be copied over
        // itself: it goes, and the copy back brings it again.
        const bool sameFile = sameKind && fs::is_regular_file(liveStatus) && fs::equivalent(copy / entry.filename(), entry, error);
        if (sameKind && !sameFile) {
            if (fs::is_directory(liveStatus) && !RemoveWhatTheCopyLacks(copy / entry.filename(), entry, failed))
                return false;
            continue;
        }
        bool removed;
        if (fs::is_directory(liveStatus))
            removed = ExecuteCommand(DeleteCommand(Utf8FromPath(entry))) == 0;
        else
            removed = fs::remove(entry, error) && !error;
        if (!removed) {
            failed = Utf8FromPath(entry);
            return false;
        }
    }
    return true;
}

} // namespace

std::string LiveSettings::Path() const {
    return file.empty() ? folder : Join(folder, file);
}

LiveSettings LiveSettingsOf(const CProgramElement& record) {
    return {record.GetRestorePath(), record.GetIsDirectory() ? std::string() : record.GetSingleFileName()};
}

std::string UndoFolder(const std::string& workingDirectory) {
    return Join(workingDirectory, kUndoFolderName);
}

std::string SafetyCopyFolder(const std::string& workingDirectory, const LiveSettings& live) {
    // Readable enough to find by hand, unique through the fingerprint of the whole location.
    // By the folder and the file's own name: a live file that is a link is its own place, wherever
    // the link points.
    std::string identity = FolderIdentity(live.folder);
    if (!live.file.empty()) {
        std::string file = live.file;
        if (Host().ignoreCase)
            std::transform(file.begin(), file.end(), file.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        identity = Join(identity, file);
    }
    std::string tail = identity.size() > kReadableTail ? identity.substr(identity.size() - kReadableTail) : identity;
    for (char& c : tail) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!plain)
            c = '_';
    }
    tail.erase(0, tail.find_first_not_of('_'));
    return Join(UndoFolder(workingDirectory), tail + (tail.empty() ? "" : "-") + Fingerprint(identity));
}

std::vector<SafetyCopyInfo> ListSafetyCopies(const std::string& workingDirectory, const LiveSettings& live) {
    const std::string location = SafetyCopyFolder(workingDirectory, live);
    if (platform::IsDirectory(location)) {
        const LocationLock lock(location, false);
        if (lock.Held()) {
            RemoveLeftovers(location);
            // A run killed between making its copy and dropping the oldest left one too many.
            KeepNewest(location);
        }
    }
    return ReadCopies(location);
}

SafetyCopyResult MakeSafetyCopy(const std::string& workingDirectory, const LiveSettings& live,
                                rules::OperationKind kind, const std::string& configuration,
                                const ProgressCallback& progress) {
    const std::string operation = rules::OperationName(kind);
    SafetyCopyResult result;
    const std::string location = SafetyCopyFolder(workingDirectory, live);
    const bool wholeFolder = live.file.empty();

    // A folder cannot be copied into itself: live settings that hold the working folder (a
    // configuration whose source was never chosen) have no place for their safety copy.
    if (wholeFolder && platform::IsSameOrInside(FolderIdentity(UndoFolder(workingDirectory)),
                                                FolderIdentity(live.folder), Host())) {
        result.message = "The live settings \"" + live.folder + "\" hold Brindlecast's own folder, where the safety "
                         "copies are kept, so no safety copy can be made of them. " + operation +
                         " was stopped and nothing was overwritten. Choose the folder of the live settings with "
                         "\". . .\" first.";
        return result;
    }

    std::error_code error;
    fs::create_directories(PathFromUtf8(location), error);
    if (error || !platform::IsDirectory(location)) {
        result.message = FailureMessage(live.Path(), location, FailedStepReport(location, error ? error.message() : "is no folder"),
                                        operation);
        return result;
    }
    const LocationLock lock(location, true);
    if (!lock.Held()) {
        result.message = BusyFolderMessage(location);
        return result;
    }
    RemoveLeftovers(location);
    const std::vector<SafetyCopyInfo> copies = ReadCopies(location);
    if (!copies.empty() && MatchesCopy(copies.front(), live)) {
        result.ok = true;   // the newest copy protects exactly this state already
        return result;
    }
    return MakeCopyLocked(workingDirectory, location, live, operation, configuration, progress, {});
}

bool LiveSettingsMatchCopy(const std::string& copyFolder, const LiveSettings& live) {
    const fs::path folder = PathFromUtf8(copyFolder);
    return MatchesCopy(ReadInfo(Utf8FromPath(folder.parent_path()), Utf8FromPath(folder.filename())), live);
}

bool DropUnusedSafetyCopy(const std::string& workingDirectory, const LiveSettings& live,
                          const std::string& copyFolder) {
    const std::string location = SafetyCopyFolder(workingDirectory, live);
    const fs::path folder = PathFromUtf8(copyFolder);
    if (copyFolder.empty() || folder.parent_path() != PathFromUtf8(location))
        return false;
    const LocationLock lock(location, true);
    if (!lock.Held() || !LiveSettingsMatchCopy(copyFolder, live))
        return false;
    RemoveCopy(location, Utf8FromPath(folder.filename()));
    return !platform::PathExists(copyFolder);
}

SafetyCopyResult KeepAsSafetyCopy(const std::string& workingDirectory, const LiveSettings& place,
                                  const std::string& previous, rules::OperationKind kind,
                                  const std::string& configuration) {
    const std::string operation = rules::OperationName(kind);
    SafetyCopyResult result;
    const std::string location = SafetyCopyFolder(workingDirectory, place);
    std::error_code error;
    fs::create_directories(PathFromUtf8(location), error);
    const LocationLock lock(location, true);
    if (!lock.Held()) {
        result.message = BusyFolderMessage(location);
        return result;
    }
    RemoveLeftovers(location);
    // A state the newest copy holds already is not kept twice (a run stopped after keeping it).
    const std::vector<SafetyCopyInfo> copies = ReadCopies(location);
    if (!copies.empty() && copies.front().existed &&
        SameState(PathFromUtf8(previous), PathFromUtf8(Join(copies.front().folder, kSettingsFolder)), true)) {
        if (DiscardFolder(previous)) {
            result.ok = true;
            return result;
        }
    }
    return MakeCopyLocked(workingDirectory, location, place, operation, configuration, {}, {}, previous);
}

void FollowRename(const std::string& workingDirectory, const LiveSettings& before, const LiveSettings& after) {
    const std::string from = SafetyCopyFolder(workingDirectory, before);
    const std::string to = SafetyCopyFolder(workingDirectory, after);
    if (from == to || !platform::IsDirectory(from))
        return;
    const LocationLock fromLock(from, true);
    if (!fromLock.Held())
        return;
    std::error_code error;
    if (!platform::PathExists(to)) {
        fs::rename(PathFromUtf8(from), PathFromUtf8(to), error);
        if (!error)
            return;
        fs::create_directories(PathFromUtf8(to), error);
    }
    const LocationLock toLock(to, true);
    if (!toLock.Held())
        return;
    RemoveLeftovers(from);
    RemoveLeftovers(to);
    for (const std::string& name : CopyFolders(from)) {
        fs::rename(PathFromUtf8(Join(from, name)), PathFromUtf8(Join(to, CopyName(NextSequenceLocked(to)))), error);
        if (error)
            return;   // what did not move stays where it was
    }
    StoreSequence(to, NextSequenceLocked(to) - 1);
    KeepNewest(to);
    RemoveFolder(from);
}

std::string DiscardNameOf(const std::string& folder) {
    const fs::path path = PathFromUtf8(folder);
    return Utf8FromPath(path.parent_path() / PathFromUtf8("." + Utf8FromPath(path.filename()) + ".discarded"));
}

namespace {

// Puts `copy` back over `place`; the text of the failure, empty on success.
std::string PutBack(const SafetyCopyInfo& copy, const LiveSettings& place, const ProgressCallback& progress) {
    const std::string settings = Join(copy.folder, kSettingsFolder);
    std::error_code error;
    std::string failed;
    int status = 0;
    if (!platform::IsDirectory(place.folder))
        fs::create_directories(PathFromUtf8(place.folder), error);
    if (place.file.empty()) {
        if (!RemoveWhatTheCopyLacks(PathFromUtf8(settings), PathFromUtf8(place.folder), failed)) {
            status = 1;
        } else {
            status = ExecuteCommand(RestoreDirectoryCommand(settings, place.folder), progress);
        }
    } else {
        const std::string saved = Join(settings, place.file);
        const bool liveThere = platform::PathExists(place.Path()) || IsLink(place.Path());
        // A link (kept, or now in its place) is replaced, never written through.
        if (liveThere && (!copy.existed || IsLink(saved) || IsLink(place.Path())) && !fs::remove(PathFromUtf8(place.Path()), error))
            failed = place.Path();
        else if (copy.existed && IsLink(saved)) {
            fs::copy_symlink(PathFromUtf8(saved), PathFromUtf8(place.Path()), error);
            if (error)
                failed = place.Path();
        } else if (copy.existed) {
            status = ExecuteCommand(RestoreFileCommand(settings, place.file, place.folder, platform::HostSeparator()),
                                    progress);
        }
    }
    if (status == 0 && failed.empty())
        return {};
    return "(" + (failed.empty() ? std::string() : "\"" + failed + "\" could not be removed or replaced, ") +
           "Error #" + std::to_string(status == 0 ? 1 : status) + ")";
}

bool MarkFinished(const SafetyCopyInfo& copy) {
    CIniFile info;
    const std::string file = Join(copy.folder, kInfoFile);
    if (!info.Load(file))
        return false;
    info.Set(kInfoSection, "Finished", "1");
    return info.SaveAtomically(file);
}

UndoResult Undo(const std::string& workingDirectory, const LiveSettings& place, const std::string& configuration,
                const ProgressCallback& progress, const std::string& what) {
    UndoResult result;
    const bool plural = what == "live settings";
    const std::string are = plural ? " are" : " is", they = plural ? "they" : "it";
    const std::string location = SafetyCopyFolder(workingDirectory, place);
    const std::string noCopy = "There is no safety copy of the " + what + " \"" + place.Path() +
                               "\": nothing was overwritten since the safety copies began, or they were removed.";
    if (!platform::IsDirectory(location)) {
        result.message = noCopy;
        return result;
    }
    const LocationLock lock(location, true);
    if (!lock.Held()) {
        result.message = BusyFolderMessage(location);
        return result;
    }
    RemoveLeftovers(location);
    std::vector<SafetyCopyInfo> copies = ReadCopies(location);
    if (copies.empty()) {
        result.message = noCopy;
        return result;
    }

    // An undo that was stopped is finished, never undone: its own copy names the copy it puts back.
    std::optional<SafetyCopyInfo> target, aside;
    if (copies.front().operation == kUndoName && !copies.front().finished) {
        for (const SafetyCopyInfo& copy : copies) {
            if (Utf8FromPath(PathFromUtf8(copy.folder).filename()) == copies.front().undoes)
                target = copy;
        }
        if (target)
            aside = copies.front();
    }
    if (!target) {
        target = copies.front();
        if (MatchesCopy(*target, place)) {
            result.ok = true;
            result.message = "The " + what + " \"" + place.Path() + "\"" + (plural ? " already hold what they held" : " already holds what it held") + " before the " +
                             target->operation + (target->configuration.empty() ? "" : " of " + target->configuration) +
                             " (" + target->made + "); nothing was changed.";
            return result;
        }
        // What the place holds now goes aside first, naming the copy being put back; the copy
        // being put back is among the ones kept, since more than one is.
        const SafetyCopyResult made =
            MakeCopyLocked(workingDirectory, location, place, kUndoName, configuration, progress,
                           {{"Undoes", Utf8FromPath(PathFromUtf8(target->folder).filename())}, {"Finished", "0"}});
        if (!made.ok) {
            result.message = made.message;
            return result;
        }
        const fs::path folder = PathFromUtf8(made.folder);
        aside = ReadInfo(Utf8FromPath(folder.parent_path()), Utf8FromPath(folder.filename()));
    }

    const std::string failure = PutBack(*target, place, progress);
    if (!failure.empty()) {
        result.partWay = true;
        result.message = "The " + what + " \"" + place.Path() + "\" could not all be put back " + failure +
                         ". What " + they + " held before this undo is in the newest safety copy; run the undo again "
                         "to finish it.";
        return result;
    }
    MarkFinished(*aside);
    result.ok = true;
    result.message = "The " + what + " \"" + place.Path() + "\"" + are + " back as " + they + (plural ? " were" : " was") + " before the " +
                     target->operation + (target->configuration.empty() ? "" : " of " + target->configuration) + " (" +
                     target->made + "). What " + they + " held until now is the newest safety copy.";
    return result;
}

} // namespace

bool FinishStoppedUndo(const std::string& workingDirectory, const LiveSettings& place,
                       const std::string& configuration, std::string& message) {
    const std::string location = SafetyCopyFolder(workingDirectory, place);
    if (!platform::IsDirectory(location))
        return false;
    const std::vector<SafetyCopyInfo> copies = ReadCopies(location);
    if (copies.empty() || copies.front().operation != kUndoName || copies.front().finished)
        return false;
    const UndoResult finished = UndoLastSaveFolderCopy(workingDirectory, place, configuration);
    message = finished.message;
    return finished.ok;
}

std::string ReplaceFolderContents(const std::string& source, const std::string& target) {
    std::string failed;
    if (!RemoveWhatTheCopyLacks(PathFromUtf8(source), PathFromUtf8(target), failed))
        return "\"" + failed + "\" could not be removed";
    const CommandReport report = ExecuteCommandReporting(RestoreDirectoryCommand(source, target), {});
    if (report.status == 0)
        return {};
    return "Error #" + std::to_string(report.status) +
           (report.failedPath.empty() ? std::string() : ": \"" + report.failedPath + "\" " + report.cause);
}

UndoResult UndoLastOverwrite(const std::string& workingDirectory, const LiveSettings& live,
                             const std::string& configuration, const ProgressCallback& progress) {
    return Undo(workingDirectory, live, configuration, progress, "live settings");
}

LiveSettings SaveFolderOf(const CProgramElement& record) {
    return {record.GetSavePath(), record.GetIsDirectory() ? std::string() : record.GetSingleFileName()};
}

bool HasSafetyCopy(const std::string& workingDirectory, const LiveSettings& place) {
    return !ListSafetyCopies(workingDirectory, place).empty();
}

UndoResult UndoLastSaveFolderCopy(const std::string& workingDirectory, const LiveSettings& place,
                                  const std::string& configuration, const ProgressCallback& progress) {
    return Undo(workingDirectory, place, configuration, progress, place.file.empty() ? "save folder" : "saved file");
}

bool SameFileBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
            return false;
    }
    return fa.eof() && fb.eof();
}

} // namespace operations
