#include "operations/SafetyCopy.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "commands/CommandLine.h"
#include "operations/FolderLocks.h"
#include "platform/FileSystem.h"
#include "platform/PathRules.h"
#include "store/IniFile.h"

namespace operations {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInfoFile = "copy.ini";
constexpr const char* kSettingsFolder = "settings";
constexpr const char* kInfoSection = "SafetyCopy";
constexpr std::size_t kReadableTail = 40;

const platform::PathStyle& Host() { return platform::HostPathStyle(); }

std::string Join(const std::string& base, const std::string& leaf) {
    return platform::JoinPath(base, leaf, Host());
}

// A name for a copy that sorts by time, and the same time for people.
struct Stamp {
    std::string name;      // 20261215-045601-123
    std::string display;   // 2026-12-15 04:56:01 UTC
};

Stamp StampNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{floor<milliseconds>(now - day)};
    char name[40], display[40];
    std::snprintf(name, sizeof name, "%04d%02u%02u-%02d%02d%02d-%03d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    std::snprintf(display, sizeof display, "%04d-%02u-%02u %02d:%02d:%02d UTC", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return {name, display};
}

// Removes a folder this module made, through the same command as every removal of the program.
void RemoveFolder(const std::string& folder) {
    if (platform::PathExists(folder))
        ExecuteCommand(DeleteCommand(folder));
}

// The copies' folders of a location, oldest first; folders still being written (".name") and
// anything else in there are not copies.
std::vector<std::string> CopyFolders(const std::string& location) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(location, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !it->is_directory(error))
            continue;
        if (platform::PathExists(Join(Join(location, name), kInfoFile)))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string FailureMessage(const std::string& livePath, const std::string& location, int status,
                           const std::string& operation) {
    return "The safety copy of the live settings \"" + livePath + "\" could not be made in \"" + location +
           "\" (Error #" + std::to_string(status) + "), so " + operation +
           " was stopped and nothing was overwritten. Make room on that disk or let that folder be "
           "written to, then try again.";
}

// Removes what the live folder holds and the copy does not (or holds as another kind), folder by
// folder; what both hold is left for the copy back to replace.
bool RemoveWhatTheCopyLacks(const fs::path& copy, const fs::path& live, std::string& failed) {
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(live, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) {
        failed = live.string();
        return false;
    }
    for (const fs::path& entry : entries) {
        const fs::file_status liveStatus = fs::symlink_status(entry, error);
        const fs::file_status copyStatus = fs::symlink_status(copy / entry.filename(), error);
        const bool sameKind = fs::exists(copyStatus) && copyStatus.type() == liveStatus.type();
        if (sameKind) {
            if (fs::is_directory(liveStatus) && !RemoveWhatTheCopyLacks(copy / entry.filename(), entry, failed))
                return false;
            continue;
        }
        bool removed;
        if (fs::is_directory(liveStatus))
            removed = ExecuteCommand(DeleteCommand(entry.string())) == 0;
        else
            removed = fs::remove(entry, error) && !error;
        if (!removed) {
            failed = entry.string();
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
    const std::string identity = FolderIdentity(live.Path());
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
    std::vector<std::string> names = CopyFolders(location);
    std::vector<SafetyCopyInfo> copies;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        SafetyCopyInfo info;
        info.folder = Join(location, *it);
        CIniFile file;
        file.Load(Join(info.folder, kInfoFile));
        info.livePath = file.Get(kInfoSection, "LiveSettings").value_or("");
        info.existed = file.Get(kInfoSection, "Existed").value_or("1") == "1";
        info.operation = file.Get(kInfoSection, "Before").value_or("");
        info.configuration = file.Get(kInfoSection, "Configuration").value_or("");
        info.made = file.Get(kInfoSection, "Made").value_or(*it);
        copies.push_back(std::move(info));
    }
    return copies;
}

SafetyCopyResult MakeSafetyCopy(const std::string& workingDirectory, const LiveSettings& live,
                                const std::string& operation, const std::string& configuration,
                                const ProgressCallback& progress) {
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
    fs::create_directories(location, error);
    const Stamp stamp = StampNow();
    std::string name = stamp.name;
    for (int n = 2; platform::PathExists(Join(location, name)); ++n)
        name = stamp.name + "-" + std::to_string(n);
    const std::string partial = Join(location, "." + name + ".partial");
    const std::string settings = Join(partial, kSettingsFolder);
    if (error || !fs::create_directories(settings, error) || error) {
        result.message = FailureMessage(live.Path(), location, 1, operation);
        RemoveFolder(partial);
        return result;
    }

    const bool existed = platform::PathExists(live.Path());
    int status = 0;
    if (existed) {
        status = wholeFolder
                     ? ExecuteCommand(BackupDirectoryCommand(live.folder, settings), progress)
                     : ExecuteCommand(BackupFileCommand(live.folder, live.file, settings, platform::HostSeparator()),
                                      progress);
    }
    CIniFile info;
    info.Set(kInfoSection, "LiveSettings", live.Path());
    info.Set(kInfoSection, "Existed", existed ? "1" : "0");
    info.Set(kInfoSection, "Before", operation);
    info.Set(kInfoSection, "Configuration", configuration);
    info.Set(kInfoSection, "Made", stamp.display);
    if (status == 0 && !info.SaveAtomically(Join(partial, kInfoFile)))
        status = 1;
    if (status == 0) {
        fs::rename(partial, Join(location, name), error);
        if (error)
            status = 1;
    }
    if (status != 0) {
        RemoveFolder(partial);
        result.message = FailureMessage(live.Path(), location, status, operation);
        return result;
    }

    const std::vector<std::string> names = CopyFolders(location);
    for (std::size_t i = 0; i + kKeptSafetyCopies < names.size(); ++i)
        RemoveFolder(Join(location, names[i]));
    result.ok = true;
    return result;
}

UndoResult UndoLastOverwrite(const std::string& workingDirectory, const LiveSettings& live,
                             const std::string& configuration, const ProgressCallback& progress) {
    UndoResult result;
    const std::vector<SafetyCopyInfo> copies = ListSafetyCopies(workingDirectory, live);
    if (copies.empty()) {
        result.message = "There is no safety copy of the live settings \"" + live.Path() +
                         "\": nothing was overwritten since the safety copies began, or they were removed.";
        return result;
    }
    const SafetyCopyInfo& last = copies.front();
    const std::string copy = Join(last.folder, kSettingsFolder);

    // What the live settings hold now goes aside first. The copy being put back is among the
    // ones kept, since more than one is.
    SafetyCopyResult aside = MakeSafetyCopy(workingDirectory, live, "UNDO", configuration, progress);
    if (!aside.ok) {
        result.message = aside.message;
        return result;
    }

    std::error_code error;
    std::string failed;
    int status = 0;
    if (!platform::IsDirectory(live.folder))
        fs::create_directories(live.folder, error);
    if (live.file.empty()) {
        if (!RemoveWhatTheCopyLacks(copy, live.folder, failed))
            status = 1;
        else
            status = ExecuteCommand(RestoreDirectoryCommand(copy, live.folder), progress);
    } else if (last.existed) {
        status = ExecuteCommand(RestoreFileCommand(copy, live.file, live.folder, platform::HostSeparator()), progress);
    } else if (platform::PathExists(live.Path()) && !fs::remove(live.Path(), error)) {
        failed = live.Path();
        status = 1;
    }
    if (status != 0) {
        result.message = "The live settings \"" + live.Path() + "\" could not all be put back" +
                         (failed.empty() ? "" : " (\"" + failed + "\" could not be removed)") + " (Error #" +
                         std::to_string(status) + "). What they held before this undo is in the newest safety copy.";
        return result;
    }
    result.ok = true;
    result.message = "The live settings \"" + live.Path() + "\" are back as they were before the " + last.operation +
                     (last.configuration.empty() ? "" : " of " + last.configuration) + " (" + last.made +
                     "). What they held until now is the newest safety copy.";
    return result;
}

} // namespace operations
