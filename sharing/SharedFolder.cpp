#include "sharing/SharedFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "platform/AtomicFile.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"
#include "platform/RandomBytes.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"
#include "detect/PresetDetection.h"
#include "sharing/CatalogueMerge.h"
#include "sharing/EngineFiles.h"
#include "store/TimeText.h"
#include "sharing/SavedStates.h"

namespace sharing {
namespace {

namespace fs = std::filesystem;

std::string Join(const std::string& folder, const std::string& leaf) {
    return platform::JoinPath(folder, leaf, platform::HostPathStyle());
}

std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return text.str();
}

bool IsMachineIdText(const std::string& id) {
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A machine name as a file name: no separator or drive colon can make it another path.
std::string StampFileName(const std::string& machine) {
    std::string name = machine;
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            c = '_';
    return name + ".txt";
}

// The Windows folder above `path` ("C:\users\me\AppData\Roaming" -> "C:\users\me\AppData").
std::string WindowsParent(const std::string& path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileTimeText(const fs::path& file) {
    std::error_code error;
    const auto written = fs::last_write_time(file, error);
    if (error)
        return "an unknown time";
    return TimeText(std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written)),
                    TimeTextStyle::ForPeople);
}

std::string StampTimeText(std::string stamp) {
    // "2026-12-15T13:20:01Z" as people read it.
    if (stamp.size() == 20 && stamp[10] == 'T' && stamp.back() == 'Z')
        return stamp.substr(0, 10) + " " + stamp.substr(11, 8) + " UTC";
    return stamp;
}

struct Stamp {
    std::string machine, when;
};

// The machines that backed up the save folder, the latest first.
std::vector<Stamp> StampsOf(const std::string& sharedFolder, const std::string& saveFolderName) {
    std::vector<Stamp> stamps;
    const std::string folder = Join(sharedFolder, kBackupStampsFolderName);
    std::vector<platform::DirectoryEntry> entries;
    platform::ListDirectory(folder, entries);
    for (const auto& file : entries) {
        if (file.isFolder || IsEngineTemporaryName(file.name) || ParseConflictName(file.name) ||
            !file.name.ends_with(".txt"))
            continue;
        const auto text = ReadWhole(Join(folder, file.name));
        if (!text)
            continue;
        const auto lines = Lines(*text);
        if (lines.empty() || !lines.front().starts_with("machine="))
            continue;
        const std::string machine = lines.front().substr(8);
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::size_t tab = lines[i].find('\t');
            if (tab != std::string::npos && lines[i].substr(0, tab) == saveFolderName)
                stamps.push_back({machine, lines[i].substr(tab + 1)});
        }
    }
    std::sort(stamps.begin(), stamps.end(), [](const Stamp& a, const Stamp& b) { return a.when > b.when; });
    return stamps;
}

} // namespace

std::optional<std::string> LoadMachineId(const std::string& workingDirectory, std::string& problem) {
    const std::string path = Join(workingDirectory, kMachineIdFileName);
    if (platform::PathExists(path)) {
        const auto text = ReadWhole(path);
        const auto lines = text ? Lines(*text) : std::vector<std::string>{};
        if (!lines.empty() && lines.front().starts_with("id=") && IsMachineIdText(lines.front().substr(3)))
            return lines.front().substr(3);
        problem = "the file " + path + " does not hold this machine's id (id= and 32 hexadecimal digits)";
        return std::nullopt;
    }
    unsigned char bytes[16];
    if (!platform::FillRandomBytes(bytes, sizeof bytes)) {
        problem = "the system gave no random number for this machine's id";
        return std::nullopt;
    }
    std::string id;
    for (unsigned char byte : bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        id += kDigits[byte >> 4];
        id += kDigits[byte & 15];
    }
    if (platform::WriteFileAtomically(path, "id=" + id + "\r\n") != platform::AtomicWriteResult::Written) {
        problem = "the file " + path + " for this machine's id could not be written";
        return std::nullopt;
    }
    return id;
}

std::optional<ShareSettings> LoadShareSettings(const std::string& workingDirectory, std::string& problem) {
    const std::string path = Join(workingDirectory, kShareSettingsFileName);
    if (!platform::PathExists(path))
        return std::nullopt;
    const auto text = ReadWhole(path);
    if (!text) {
        problem = "the file " + path + " cannot be read";
        return std::nullopt;
    }
    ShareSettings settings;
    for (const std::string& line : Lines(*text)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "folder")
            settings.folder = value;
        else if (key == "machine")
            settings.machine = value;
        else if (key == "device")
            settings.device = value;
        else if (key.starts_with("places."))
            settings.backupPlaces[key.substr(7)] = value;
        else if (key.starts_with("source."))
            settings.sources[key.substr(7)] = value;
        else if (key.starts_with("backup.") && !value.empty() &&
                 value.find_first_not_of("0123456789") == std::string::npos && value.size() < 20)
            settings.backups[key.substr(7)] = std::stoull(value);
    }
    if (settings.folder.empty() || settings.machine.empty()) {
        problem = "the file " + path + " names no shared folder or no machine";
        return std::nullopt;
    }
    const auto id = LoadMachineId(workingDirectory, problem);
    if (!id)
        return std::nullopt;
    settings.machineId = *id;
    settings.ownCatalogue = Join(workingDirectory, kOwnCatalogueFileName);
    return settings;
}

bool SaveShareSettings(const std::string& workingDirectory, const ShareSettings& settings) {
    std::string text = "folder=" + settings.folder + "\r\nmachine=" + settings.machine + "\r\n";
    for (const auto& [id, path] : settings.sources)
        text += "source." + id + "=" + path + "\r\n";
    for (const auto& [id, count] : settings.backups)
        text += "backup." + id + "=" + std::to_string(count) + "\r\n";
    if (!settings.device.empty())
        text += "device=" + settings.device + "\r\n";
    for (const auto& [id, places] : settings.backupPlaces)
        text += "places." + id + "=" + places + "\r\n";
    return platform::WriteFileAtomically(Join(workingDirectory, kShareSettingsFileName), text) ==
           platform::AtomicWriteResult::Written;
}

namespace {

// A save folder's files and folders, without the sync engine's files still being received: those
// would never be completed in the copy, and a RESTORE would wait for them for ever.
void CopyWithoutEngineTemporaries(const fs::path& source, const fs::path& target) {
    std::error_code error;
    fs::create_directory(target, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(source, error)) {
        const fs::path to = target / entry.path().filename();
        if (entry.is_symlink(error))
            fs::copy_symlink(entry.path(), to, error);
        else if (entry.is_directory(error))
            CopyWithoutEngineTemporaries(entry.path(), to);
        else if (!IsEngineTemporaryName(platform::Utf8FromPath(entry.path().filename())))
            fs::copy_file(entry.path(), to, error);
    }
}

// Gives each live entry the merge moved to a new save folder the files of the folder it shared
// until then, so that it never names an empty folder. `copies` is what MergeCatalogues reported.
void CopySplitFolders(const std::string& sharedFolder, const Catalogue& merged,
                      const std::vector<std::pair<std::string, std::string>>& copies) {
    if (copies.empty())
        return;
    std::unordered_map<std::string_view, const CatalogueEntry*> byId;
    for (const CatalogueEntry& entry : merged.entries)
        byId.emplace(entry.id, &entry);
    for (const auto& [id, folder] : copies) {
        const auto entry = byId.find(id);
        if (entry == byId.end())
            continue;
        const fs::path source = platform::PathFromUtf8(Join(sharedFolder, folder));
        const fs::path target = platform::PathFromUtf8(Join(sharedFolder, entry->second->saveFolder));
        std::error_code error;
        if (fs::is_directory(source, error) && !fs::exists(target, error))
            CopyWithoutEngineTemporaries(source, target);
    }
}

// The own copy starts with the shared folder it belongs to, so that a machine that shares
// another folder later never brings the old one's entries there.
constexpr const char* kOwnCopyFolderKey = "folder=";

// The catalogue text of the own copy at `ownCopy`, when there is one of `sharedFolder`.
std::optional<std::string> OwnCopyOf(const std::string& ownCopy, const std::string& sharedFolder) {
    if (ownCopy.empty() || !platform::PathExists(ownCopy))
        return std::nullopt;
    auto text = platform::ReadRegularFile(ownCopy, kMaxCatalogueBytes + sharedFolder.size() + 64);
    const std::string first = kOwnCopyFolderKey + sharedFolder + "\r\n";
    if (!text || !text->starts_with(first))
        return std::nullopt;
    return text->substr(first.size());
}

// `catalogue` with what `onDisk` holds that it has not seen merged in: entries made elsewhere, and
// changes made elsewhere to its entries, as if `onDisk` were a conflict copy. Nothing when
// `catalogue` has seen all of it (the file is what it was read from, or older).
std::optional<Catalogue> WithUnseen(const std::string& sharedFolder, const Catalogue& catalogue,
                                    const Catalogue& onDisk) {
    std::unordered_map<std::string_view, const CatalogueEntry*> ours;
    ours.reserve(catalogue.entries.size());
    for (const CatalogueEntry& entry : catalogue.entries)
        ours.emplace(entry.id, &entry);
    Catalogue unseen;
    for (const CatalogueEntry& entry : onDisk.entries) {
        const auto mine = ours.find(entry.id);
        if (mine == ours.end() || !HasSeen(*mine->second, entry))
            unseen.entries.push_back(entry);
    }
    if (unseen.entries.empty())
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> copies;
    Catalogue merged = MergeCatalogues({catalogue, unseen}, &copies);
    CopySplitFolders(sharedFolder, merged, copies);
    return merged;
}

} // namespace

bool WriteCatalogue(const std::string& sharedFolder, const Catalogue& catalogue, Catalogue* written,
                    const std::string& ownCopy) {
    // Only what reads back as it was written.
    if (!CatalogueProblem(catalogue).empty())
        return false;
    const std::string path = Join(sharedFolder, kCatalogueFileName);
    // The sync engine may put another machine's catalogue in this one's place at any moment, also
    // between our read and this write. What it brought is merged in, and the file is replaced only
    // while it still holds what the merge saw: a plain overwrite would be taken everywhere as a
    // newer version and drop the other machine's change on every machine.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::optional<std::string> onDisk;   // nothing: there is no catalogue yet
        if (platform::PathExists(path)) {
            onDisk = platform::ReadRegularFile(path, kMaxCatalogueBytes);
            if (!onDisk)
                return false;
        }
        std::optional<Catalogue> merged;
        if (onDisk) {
            const auto parsed = ParseCatalogue(*onDisk);
            if (!parsed)
                return false;   // not a catalogue any more: left for the user, as a read leaves it
            merged = WithUnseen(sharedFolder, catalogue, *parsed);
        }
        const auto stillCurrent = [&] {
            if (!onDisk)
                return !platform::PathExists(path);
            const auto now = platform::ReadRegularFile(path, kMaxCatalogueBytes);
            return now && *now == *onDisk;
        };
        const std::string text = FormatCatalogue(merged ? *merged : catalogue);
        switch (platform::WriteFileAtomicallyIf(path, text, stillCurrent)) {
        case platform::AtomicWriteResult::Written:
            // Best effort: without it the catalogue is as safe as the sync engine keeps it.
            if (!ownCopy.empty())
                platform::WriteFileAtomically(ownCopy, kOwnCopyFolderKey + sharedFolder + "\r\n" + text);
            if (written && merged)
                *written = std::move(*merged);
            else if (written && written != &catalogue)
                *written = catalogue;
            return true;
        case platform::AtomicWriteResult::Changed: continue;
        case platform::AtomicWriteResult::ReadOnly:
        case platform::AtomicWriteResult::Failed: return false;
        }
    }
    return false;
}

std::optional<Catalogue> SyncCatalogue(const std::string& sharedFolder, std::string& problem,
                                       const std::string& ownCopy) {
    const std::string mainPath = Join(sharedFolder, kCatalogueFileName);
    // Read whole, but never more than a catalogue may hold.
    const auto readCatalogue = [](const std::string& path, std::string& why) -> std::optional<std::string> {
        std::error_code error;
        const auto size = fs::file_size(platform::PathFromUtf8(path), error);
        if (!error && size > kMaxCatalogueBytes) {
            why = "it is " + std::to_string(size >> 20) + " MB, more than the " +
                  std::to_string(kMaxCatalogueBytes >> 20) + " MB a catalogue may have";
            return std::nullopt;
        }
        auto text = platform::ReadRegularFile(path, kMaxCatalogueBytes);
        if (!text)
            why = "it cannot be read as a file";
        return text;
    };
    std::vector<Catalogue> versions;
    std::string mainText;
    bool mainThere = false;
    if (platform::PathExists(mainPath)) {
        std::string why;
        const auto text = readCatalogue(mainPath, why);
        auto parsed = text ? ParseCatalogue(*text, &why) : std::nullopt;
        if (!parsed) {
            problem = "the catalogue " + mainPath + " cannot be read (" + why +
                      "); it is left as it is for you to mend or to take from another machine";
            return std::nullopt;
        }
        mainText = *text;
        mainThere = true;
        versions.push_back(std::move(*parsed));
    }
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::ListDirectory(sharedFolder, entries)) {
        problem = "the shared folder " + sharedFolder + " cannot be read";
        return std::nullopt;
    }
    std::vector<std::string> merged;
    for (const auto& file : entries) {
        if (file.isFolder || IsEngineTemporaryName(file.name))
            continue;
        const auto conflict = ParseConflictName(file.name);
        if (!conflict || conflict->original != kCatalogueFileName)
            continue;
        const std::string path = Join(sharedFolder, file.name);
        std::string why;
        const auto text = readCatalogue(path, why);
        // A copy that is not a catalogue, or has a fault, stays for the user to look at.
        if (auto parsed = text ? ParseCatalogue(*text, &why) : std::nullopt) {
            versions.push_back(std::move(*parsed));
            merged.push_back(path);
        }
    }
    // What this machine wrote that the catalogue has not seen: its version, lost by the engine.
    // A lost BACKUP alone (the same content counted once more) is not brought back: its files
    // were lost with it, and RESTORE says so by the count this machine kept of its last BACKUP.
    const auto ownText = OwnCopyOf(ownCopy, sharedFolder);
    if (auto own = ownText && *ownText != mainText ? ParseCatalogue(*ownText) : std::nullopt) {
        std::unordered_map<std::string_view, const CatalogueEntry*> seen;
        for (const Catalogue& version : versions)
            for (const CatalogueEntry& entry : version.entries)
                seen.emplace(entry.id, &entry);
        std::erase_if(own->entries, [&](const CatalogueEntry& entry) {
            const auto there = seen.find(entry.id);
            return there != seen.end() && (HasSeen(*there->second, entry) || there->second->SameContent(entry));
        });
        if (!own->entries.empty())
            versions.push_back(std::move(*own));
    }
    if (versions.size() == 1 && merged.empty())
        return std::move(versions.front());   // nothing to merge: nothing is written
    std::vector<std::pair<std::string, std::string>> copies;
    Catalogue result = MergeCatalogues(versions, &copies);
    // A configuration changed on two machines since they last agreed keeps the later change
    // under a new name; when both changes kept one save folder, the new entry starts from what
    // the shared save folder holds.
    CopySplitFolders(sharedFolder, result, copies);
    if (!mainThere || FormatCatalogue(result) != mainText) {
        if (!WriteCatalogue(sharedFolder, result, &result, ownCopy)) {
            problem = "the catalogue " + mainPath + " cannot be written";
            return std::nullopt;
        }
    }
    // Only now is every merged copy's content in the catalogue.
    for (const std::string& path : merged) {
        std::error_code error;
        fs::remove(platform::PathFromUtf8(path), error);
    }
    return result;
}

std::string NewEntryId(const std::string& machine) {
    std::random_device device;
    std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                              static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                              std::hash<std::string>{}(machine));
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(generator()));
    return buffer;
}

KnownFolders KnownFoldersOf(const std::vector<std::unique_ptr<detect::WindowsEnvironment>>& environments,
                            const std::string& home) {
    KnownFolders folders;
    folders.home = home;
    for (const auto& environment : environments) {
        const std::string appData = environment->AppDataFolder();
        const std::string documents = environment->DocumentsFolder();
        EnvironmentFolders found;
        if (!appData.empty()) {
            found.appDataRoaming = environment->MapToLocal(appData);
            if (platform::EqualsIgnoreAsciiCase(appData.substr(appData.rfind('\\') + 1), "Roaming"))
                found.appDataLocal = environment->MapToLocal(WindowsParent(appData) + "\\Local");
        }
        if (!documents.empty()) {
            found.documents = environment->MapToLocal(documents);
            if (const std::string profile = WindowsParent(documents); !profile.empty())
                found.savedGames = environment->MapToLocal(profile + "\\Saved Games");
        }
        folders.environments.push_back(found);
    }
    return folders;
}

std::optional<ResolvedSource> ResolveSource(
    const CatalogueEntry& entry, const ShareSettings& settings,
    const std::vector<std::unique_ptr<detect::WindowsEnvironment>>& environments, const KnownFolders& folders) {
    if (const auto own = settings.sources.find(entry.id); own != settings.sources.end() && !own->second.empty())
        return ResolvedSource{own->second, entry.singleFileName};
    switch (entry.source.kind) {
    case PortableSource::Kind::Preset: {
        const detect::PresetRow* row = detect::FindPresetRow(entry.source.presetId);
        if (!row)
            return std::nullopt;
        const auto found = detect::DetectPreset(*row, environments);
        if (!found)
            return std::nullopt;
        return ResolvedSource{found->sourcePath, found->coversFolder ? std::string() : found->singleFileName};
    }
    case PortableSource::Kind::Known:
        if (auto path = ResolveKnown(entry.source, folders, platform::HostPathStyle()))
            return ResolvedSource{*path, entry.singleFileName};
        return std::nullopt;
    case PortableSource::Kind::MachineOnly: break;
    }
    return std::nullopt;
}

std::string SaveFolderOf(const CatalogueEntry& entry, const ShareSettings& settings) {
    return Join(settings.folder, entry.saveFolder);
}

bool StampBackup(const ShareSettings& settings, const std::string& saveFolderName) {
    const std::string folder = Join(settings.folder, kBackupStampsFolderName);
    if (!platform::IsDirectory(folder))
        platform::CreateOneDirectory(folder);
    const std::string path = Join(folder, StampFileName(settings.machine));
    std::string text = "machine=" + settings.machine + "\r\nid=" + settings.machineId + "\r\n";
    if (const auto old = ReadWhole(path)) {
        const auto lines = Lines(*old);
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (!lines[i].empty() && !lines[i].starts_with("id=") &&
                lines[i].substr(0, lines[i].find('\t')) != saveFolderName)
                text += lines[i] + "\r\n";
    }
    if (!saveFolderName.empty())
        text += saveFolderName + "\t" + CurrentTimeText() + "\r\n";
    return platform::WriteFileAtomically(path, text) == platform::AtomicWriteResult::Written;
}

std::optional<std::string> ClaimMachineName(const ShareSettings& settings) {
    const std::string path = Join(Join(settings.folder, kBackupStampsFolderName), StampFileName(settings.machine));
    if (const auto old = ReadWhole(path)) {
        for (const std::string& line : Lines(*old)) {
            if (line.starts_with("id=") && line.substr(3) != settings.machineId)
                return "Another machine sharing " + settings.folder + " is called \"" + settings.machine +
                       "\" already. Give this one another name: --share " + settings.folder + " --machine NAME";
        }
    }
    // A file without an id was written by a version that knew machines by name only: this
    // machine takes the name, as the one that shares under it now.
    if (!StampBackup(settings, std::string()))
        return "The file " + path + " could not be written, so this machine's name is not taken yet";
    return std::nullopt;
}

std::vector<std::string> SaveFolderConflicts(const ShareSettings& settings, const std::string& saveFolderName,
                                             bool temporaries) {
    std::vector<std::string> found;
    const fs::path root = platform::PathFromUtf8(Join(settings.folder, saveFolderName));
    std::error_code error;
    if (!fs::is_directory(root, error))
        return found;
    const std::vector<Stamp> stamps = StampsOf(settings.folder, saveFolderName);
    const std::vector<SavedState> states = SavedStatesOf(settings.folder, saveFolderName);
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = platform::Utf8FromPath(file.filename());
        const std::string relative = platform::Utf8FromPath(file.lexically_relative(root));
        if (IsEngineTemporaryName(name)) {
            if (temporaries)
                found.push_back(relative + " is the sync engine's file of a transfer under way or one that failed; "
                                           "wait until the engine has finished with it.");
            continue;
        }
        const auto conflict = ParseConflictName(name);
        if (!conflict)
            continue;
        const fs::path original = file.parent_path() / platform::PathFromUtf8(conflict->original);
        const std::string originalRelative = platform::Utf8FromPath(original.lexically_relative(root));
        // Which machine's version each name holds, by the bytes each machine's BACKUP recorded;
        // where no record matches, by the backup stamps and the engine's name for the other.
        std::string keptBy, keptAt, copyBy, copyAt;
        const std::string recorded = platform::Utf8FromPath(original.lexically_relative(root));
        std::string key = recorded;
        std::replace(key.begin(), key.end(), '\\', '/');
        const std::string keptHash = FileHash(platform::Utf8FromPath(original)).value_or("");
        const std::string copyHash = FileHash(platform::Utf8FromPath(file)).value_or("");
        for (const SavedState& state : states) {
            const auto saved = state.files.find(key);
            if (saved == state.files.end())
                continue;
            if (keptBy.empty() && !keptHash.empty() && saved->second.hash == keptHash) {
                keptBy = state.machine;
                keptAt = StampTimeText(state.at);
            } else if (copyBy.empty() && !copyHash.empty() && saved->second.hash == copyHash) {
                copyBy = state.machine;
                copyAt = StampTimeText(state.at);
            }
        }
        if (keptBy.empty() || copyBy.empty()) {
            if (stamps.size() >= 2) {
                // The engine keeps the later change under the file's own name.
                if (keptBy.empty() && stamps[0].machine != copyBy) {
                    keptBy = stamps[0].machine;
                    keptAt = StampTimeText(stamps[0].when);
                }
                if (copyBy.empty())
                    for (const Stamp& stamp : stamps)
                        if (stamp.machine != keptBy) {
                            copyBy = stamp.machine;
                            copyAt = StampTimeText(stamp.when);
                            break;
                        }
            }
            if (keptBy.empty()) {
                keptBy = stamps.empty() ? std::string("one machine") : stamps[0].machine;
                keptAt = FileTimeText(original);
            }
            if (copyBy.empty()) {
                copyBy = conflict->device.empty() ? std::string("another machine") : conflict->device;
                copyAt = FileTimeText(file);
            }
        }
        std::string sentence = originalRelative + " has two versions, from " + keptBy + " at " + keptAt + " and from " +
                               copyBy + " at " + copyAt + ": " + originalRelative + " holds " + keptBy +
                               "'s version and " + relative + " holds " + copyBy + "'s; both are kept in " +
                               platform::Utf8FromPath(root) + ". Keep the one you want as " + originalRelative +
                               " and delete the other.";
        found.push_back(sentence);
    }
    return found;
}

} // namespace sharing
