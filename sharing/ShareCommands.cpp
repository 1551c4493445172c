/*
 * Lets machines use configurations whose catalogue and save folders lie in one folder that a sync
 * engine keeps in step, and runs the commands that share a folder and create, rename, delete or
 * re-source a configuration. Most paths start in OpenShare, which loads this machine's settings,
 * merges the catalogue and sorts mixed BACKUPs. Load turns live entries into records that the rest
 * of the class recognises by address. Around a BACKUP, SaveFolderProblems must run first and
 * BackedUp after it, because the first remembers the replaced files that the second records.
 * Per-device files pass through locked staging folders on this machine's disk.
 */
#include "operations/SafetyCopy.h"
#include "sharing/ShareCommands.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <thread>

#include "platform/DeviceModel.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/MachineName.h"
#include "platform/RandomBytes.h"
#include "operations/FolderLocks.h"
#include "operations/SaveFolderSwap.h"
#include "platform/Utf8.h"
#include "detect/PresetDetection.h"
#include "store/ConfigFile.h"
#include "rules/ConfigurationRules.h"
#include "rules/MainWindowRules.h"
#include "rules/PortableNames.h"
#include "sharing/CatalogueMerge.h"
#include "sharing/SavedStates.h"
#include "sharing/SeparatedBackups.h"
#include "sharing/PerDevice.h"

namespace sharing {
namespace {

namespace fs = std::filesystem;

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

std::string Absolute(const std::string& path) {
    // With the error code given, fs::absolute throws nothing; a failure gives an empty path and so
    // an empty string.
    std::error_code error;
    std::string result = platform::Utf8FromPath(fs::absolute(platform::PathFromUtf8(path), error).lexically_normal());
    // Normalising keeps a trailing separator, so "/home/a/saves/" would differ from
    // "/home/a/saves" in later comparisons. A root keeps its separator, since "C:\" without it
    // means something else on Windows.
    while (result.size() > 1 && (result.back() == '/' || result.back() == '\\') && !platform::IsRootOrShorter(result, platform::HostPathStyle()))
        result.pop_back();
    return result;
}

std::string Join(const std::string& folder, const std::string& leaf) {
    return platform::JoinPath(folder, leaf, platform::HostPathStyle());
}

// The shared folder and its merged catalogue, or a message.
struct Opened {
    sharing::ShareSettings settings;
    sharing::Catalogue catalogue;
};
std::optional<Opened> OpenShare(const std::string& workingDirectory, std::ostream& err, bool required,
                                const char* consequence = "Nothing was done.") {
    std::string problem;
    auto settings = sharing::LoadShareSettings(workingDirectory, problem);
    // No settings with an empty problem means that this working folder never shared anything; a
    // filled problem means that the settings are there but unusable. Just the second is reported
    // whatever the caller asked; the first is an error only for callers that pass required.
    if (!settings) {
        if (!problem.empty())
            err << "Shared configurations cannot be used: " << problem << ".\n";
        else if (required)
            err << "This working folder shares no folder yet: run --share FOLDER first.\n";
        return std::nullopt;
    }
    // The merge comes before the sorting of the BACKUPs, because SeparateBackups works from the
    // entries and names that the merged catalogue gives.
    auto catalogue = sharing::SyncCatalogue(settings->folder, problem, settings->ownCatalogue);
    if (!catalogue) {
        err << "Shared configurations cannot be used: " << problem << ". " << consequence << "\n";
        return std::nullopt;
    }
    // BACKUPs of two configurations of one name, made apart, each go back to their own folder.
    for (const std::string& sentence : sharing::SeparateBackups(settings->folder, settings->machine, *catalogue))
        err << sentence << '\n';
    // Both objects are moved out here, so anything that reads the settings or the catalogue has to
    // stand above this line.
    return Opened{std::move(*settings), std::move(*catalogue)};
}

// The shared folder, its merged catalogue and the live entry of exactly `name`; nothing, after
// saying why, when the folder cannot be used or has no such entry.
struct OpenedEntry {
    Opened opened;
    // An index rather than a pointer, so that it stays right when the struct is moved or copied
    // along with its catalogue. A reference from Entry() lasts until the entries vector grows or
    // goes away.
    std::size_t index;
    sharing::CatalogueEntry& Entry() { return opened.catalogue.entries[index]; }
};
std::optional<OpenedEntry> OpenEntry(const std::string& workingDirectory, const std::string& name, std::ostream& err) {
    auto opened = OpenShare(workingDirectory, err, true);
    if (!opened)
        return std::nullopt;
    const sharing::CatalogueEntry* entry = opened->catalogue.FindLive(name);
    // The name has to match to the letter, so a command typed with another case is refused rather
    // than applied to a configuration that the user did not spell out.
    if (!entry || entry->name != name) {
        err << "There is no shared configuration called \"" << name << "\".\n";
        return std::nullopt;
    }
    // Taken before the move below, while entry still points into opened's own vector: the distance
    // from the first element is the index, so an entry three places after the first gives 3.
    const auto index = static_cast<std::size_t>(entry - opened->catalogue.entries.data());
    return OpenedEntry{std::move(*opened), index};
}

bool WriteOrSay(const Opened& opened, std::ostream& err) {
    // The message promises that nothing was changed, so a caller that already did something, such
    // as moving a folder or saving a source, has to take it back when this returns false.
    // RenameShared and CreateConfiguration both do.
    if (sharing::WriteCatalogue(opened.settings.folder, opened.catalogue, nullptr, opened.settings.ownCatalogue))
        return true;
    err << "The catalogue in " << opened.settings.folder << " could not be written, so nothing was changed.\n";
    return false;
}

std::string SourceText(const sharing::CatalogueEntry& entry) {
    switch (entry.source.kind) {
    case sharing::PortableSource::Kind::Preset:
        // The preset number comes from the catalogue, which another machine may have written, so a
        // number without a row here gets a sentence of its own instead of a null dereference.
        if (const detect::PresetRow* row = detect::FindPresetRow(entry.source.presetId))
            return "the preconfigured option " + std::string(row->displayName) + ", found on each machine";
        return "a preconfigured option this version does not know";
    case sharing::PortableSource::Kind::Known:
        return sharing::KnownFolderTitle(entry.source.folder) + (entry.source.rest.empty() ? "" : " / " + entry.source.rest) +
               ", on each machine";
    // Leaves the switch for the sentence below, which also serves a kind that none of the cases
    // names.
    case sharing::PortableSource::Kind::MachineOnly: break;
    }
    return "a path of this machine only; other machines set their own with --source";
}

// Whether any entry, a deleted one too, names `folder` as its save folder (ASCII case ignored).
bool FolderNamedByEntry(const sharing::Catalogue& catalogue, const std::string& folder) {
    // Deleted entries count because their saved files may still lie in the folder. Case is ignored
    // because "Quest" and "quest" are one folder on a system that ignores case.
    return std::any_of(catalogue.entries.begin(), catalogue.entries.end(), [&](const sharing::CatalogueEntry& entry) {
        return platform::EqualsIgnoreAsciiCase(entry.saveFolder, folder);
    });
}

std::string SharedNameTaken(const std::string& name) {
    return "\"" + name + "\" is a shared configuration already. Choose a different name.";
}

// A name both lists leave free, or the message.
std::optional<std::string> NameRefusal(ProgramCollection& local, const sharing::Catalogue* catalogue,
                                       const std::string& name, const std::string& workingDirectory) {
    // The first check that fails gives the message. Length is counted in bytes, so a name with
    // accented letters reaches the limit with fewer characters. The name also becomes a save
    // folder in the share, which is why Windows path rules apply on every system. A null catalogue
    // skips the last check, as AddToConfigFile does when there is no shared folder.
    if (name.find_first_of("\r\n") != std::string::npos)
        return std::string(rules::kCreateInvalid);
    if (name.size() > kNameCapacity - 1)
        return std::string(rules::kNameTooLong);
    if (auto refusal = rules::CreateRefusal(local, name, workingDirectory))
        return refusal;
    if (auto refusal = rules::ConfigurationNameRefusal(name))
        return refusal;
    if (auto refusal = rules::FolderNameRefusal(name, platform::kWindowsPaths))
        return refusal;   // a save folder every machine can make
    if (catalogue && catalogue->FindLive(name))
        return SharedNameTaken(name);
    return std::nullopt;
}

const detect::PresetRow* RowNamed(const std::string& program) {
    // Compares the display name exactly, case included, and answers with the table's own row
    // rather than a copy.
    for (const detect::PresetRow& row : detect::PresetRows())
        if (row.displayName == program)
            return &row;
    return nullptr;
}

// Adds a record to Brindlecast.ini while no window has it open (the window writes the whole
// file back when it closes).
int AddToConfigFile(const std::string& workingDirectory, const std::string& name, const CProgramElement& made,
                    const ShareStreams& streams) {
    const std::string iniPath = rules::IniPathFor(workingDirectory);
    // Ten tries with a pause of 100 ms give a window that is just closing about one second before
    // the command gives up.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Held from before the file is read until after it is written. The file is read and
        // written whole, so a window opened in between could otherwise write back a list without
        // the new record.
        CInstanceLock lock(streams.windowLockName);
        if (lock.AlreadyExists()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        ProgramCollection collection;
        // Read inside the lock and on each try, so that what a closing window has just written is
        // in the list before the record is added to it.
        const ConfigFileReading reading = ReadConfigFileReporting(collection, iniPath);
        if (reading.problem) {
            streams.err << "The configuration file " << iniPath << " cannot be read: " << *reading.problem
                        << ". Nothing was done.\n";
            return kFailure;
        }
        // Checked against the list just read, not an earlier one, since a window that closed
        // meanwhile may have added the same name.
        if (auto refusal = NameRefusal(collection, nullptr, name, workingDirectory)) {
            streams.err << *refusal << '\n';
            return kFailure;
        }
        auto* record = new CProgramElement(made);
        collection.Add(record);
        // A status other than 1 means that the list did not take the record, so the file is left
        // unwritten.
        if (collection.GetStatus() != 1) {
            delete record;
            streams.err << "The configuration file cannot take another configuration.\n";
            return kFailure;
        }
        const ConfigSaveResult saved = SaveConfigFileReporting(collection, iniPath);
        if (!saved.saved) {
            streams.err << "The configuration file " << iniPath << " was not written because " << saved.reason
                        << ". Nothing was done.\n";
            return kFailure;
        }
        streams.out << "Created " << name << " in " << iniPath << ": " << rules::SourceDisplayText(made) << '\n';
        return kSuccess;
    }
    streams.err << "Brindlecast's window is open, so the configuration file was left as it is: close it and "
                   "create the configuration again.\n";
    return kFailure;
}

} // namespace

bool SharedConfigurations::Load(const std::string& workingDirectory, std::ostream& err) {
    // Loading again (the window does before each operation) starts from nothing.
    m_Settings.reset();
    m_Records.clear();
    std::string problem;
    // A working folder without a share is no error: it returns true with an empty list. When a
    // problem was found the code goes on, and OpenShare loads again and prints it.
    if (!sharing::LoadShareSettings(workingDirectory, problem) && problem.empty())
        return true;
    auto opened = OpenShare(workingDirectory, err, false,
                            "Nothing was done. This machine's own configurations can be used as ever.");
    if (!opened)
        return false;
    // Set only once the share opened. Until then m_Settings stays empty and DeviceGroup() answers
    // with an empty string.
    m_Settings = opened->settings;
    m_WorkingDirectory = workingDirectory;
    const auto environments = detect::FindWindowsEnvironments();
    const sharing::KnownFolders folders = sharing::KnownFoldersOf(environments, platform::HomeDirectory());
    // Detection of a preconfigured option reads the prefixes' registries: once per option, not
    // once per configuration made from it.
    std::map<int, std::optional<sharing::ResolvedSource>> detected;
    const auto origins = sharing::SharedNameOrigins(m_Settings->folder, opened->catalogue);
    m_Records.reserve(opened->catalogue.entries.size());
    for (const sharing::CatalogueEntry& entry : opened->catalogue.entries) {
        if (entry.deleted)
            continue;
        // Each record sits in its own allocation, so its address stays the same while the vector
        // grows. Find hands that address out, and SharedOf, Owns and the BACKUP and RESTORE
        // methods know a record by it.
        auto shared = std::make_unique<Shared>();
        shared->entry = entry;
        if (const auto origin = origins.find(entry.id); origin != origins.end())
            shared->origin = origin->second;
        // Marks that cannot be read do not drop the configuration from the list. The reason is
        // kept with it, and SaveFolderProblems and CopyPerDevice refuse to work on it.
        if (auto marks = sharing::PerDeviceMarks(entry, &problem))
            shared->perDevice = std::move(*marks);
        else
            shared->marksProblem = problem;
        CProgramElement& record = shared->record;
        record.SetOptionName(entry.name);
        record.SetSavePath(sharing::SaveFolderOf(entry, *m_Settings));
        std::optional<sharing::ResolvedSource> source;
        // The cache holds what detection alone finds. An entry with a source set on this machine
        // is resolved by itself, or its private path would be handed to the other configurations
        // of the same preset.
        if (entry.source.kind == sharing::PortableSource::Kind::Preset && !m_Settings->sources.count(entry.id)) {
            auto found = detected.find(entry.source.presetId);
            if (found == detected.end())
                found = detected.emplace(entry.source.presetId,
                                         sharing::ResolveSource(entry, *m_Settings, environments, folders)).first;
            source = found->second;
        } else {
            source = sharing::ResolveSource(entry, *m_Settings, environments, folders);
        }
        // Without a source the record is still listed, with its name and save folder but no
        // restore path. Find then answers NeedsSource, so that a caller does not start a copy from
        // it.
        shared->needsSource = !source;
        record.SetIsDirectory(entry.isDirectory ? 1 : 0);
        if (source) {
            record.SetRestorePath(source->path);
            // The name found on this machine goes before the one in the catalogue, which serves
            // when resolving gave a folder alone.
            if (!entry.isDirectory)
                record.SetSingleFileName(source->singleFileName.empty() ? entry.singleFileName : source->singleFileName);
        } else if (!entry.isDirectory) {
            record.SetSingleFileName(entry.singleFileName);
        }
        m_Records.push_back(std::move(shared));
    }
    return true;
}

SharedConfigurations::Lookup SharedConfigurations::Find(const std::string& name, CProgramElement*& record) {
    for (auto& shared : m_Records) {
        // Matches the exact name, unlike NameRefusal below, which ignores case. The record is
        // handed back even with NeedsSource, so the caller has to look at the answer before using
        // it; with NotShared the caller's pointer is left as it was.
        if (shared->entry.name == name) {
            record = &shared->record;
            return shared->needsSource ? Lookup::NeedsSource : Lookup::Found;
        }
    }
    return Lookup::NotShared;
}

std::vector<std::string> SharedConfigurations::Names() const {
    std::vector<std::string> names;
    for (const auto& shared : m_Records)
        names.push_back(shared->entry.name);
    return names;
}

std::optional<std::string> SharedConfigurations::NameRefusal(const std::string& name) const {
    for (const auto& shared : m_Records)
        if (platform::EqualsIgnoreAsciiCase(shared->entry.name, name))
            return SharedNameTaken(name);
    return std::nullopt;
}

bool SharedConfigurations::Owns(const CProgramElement* record) const {
    // Compares addresses, not contents, so a copy of a shared record is not owned.
    return std::any_of(m_Records.begin(), m_Records.end(), [record](const auto& shared) { return &shared->record == record; });
}

std::vector<SharedConfigurations::Listed> SharedConfigurations::ListLines() const {
    std::vector<Listed> lines;
    for (const auto& shared : m_Records) {
        const CProgramElement& record = shared->record;
        // Columns are separated by tabs, and a missing source leaves its column empty instead of
        // dropping it, so the later columns keep their places. A folder configuration might read:
        // Quest, folder, its source, its save folder, shared, then "device group deck; per-device:
        // video.ini, input.ini".
        std::string line = record.GetOptionName() + '\t' + (record.GetIsDirectory() ? "folder" : "file") + '\t' +
                           (shared->needsSource ? std::string() : rules::SourceDisplayText(record)) + '\t' +
                           record.GetSavePath() + '\t' + (shared->needsSource ? "shared, needs a source here" : "shared");
        // This machine's group, and the files it keeps its own copies of.
        line += "\tdevice group " + DeviceGroup();
        for (std::size_t i = 0; i < shared->perDevice.size(); ++i)
            line += (i == 0 ? "; per-device: " : ", ") + shared->perDevice[i];
        // Configurations made apart under one name: whose BACKUP each holds.
        if (!shared->origin.empty())
            line += '\t' + shared->origin;
        lines.push_back({record.GetOptionName(), line});
    }
    return lines;
}

namespace {

// The names in the live settings a BACKUP would put in a shared save folder that some system
// cannot hold: one sentence per file, and per group of names differing only in case.
std::vector<std::string> UnportableNames(const CProgramElement& record) {
    std::vector<std::string> found;
    const auto say = [&](const std::string& relative, const std::string& why) {
        found.push_back(relative + " " + why + ", so a machine sharing this configuration cannot hold it.");
    };
    // A single-file configuration has one name to test and nothing beside it to clash with.
    if (!record.GetIsDirectory()) {
        if (const auto why = rules::PortableNameProblem(record.GetSingleFileName()))
            say(record.GetSingleFileName(), *why);
        return found;
    }
    const fs::path root = platform::PathFromUtf8(record.GetRestorePath());
    std::error_code error;
    // Live settings that are not there yield no sentences here, since this looks at names alone.
    if (!fs::is_directory(root, error))
        return found;
    // Names are gathered by folder because a clash needs two names in the same one: a/Save.dat and
    // b/save.dat can live side by side anywhere, while a/Save.dat and a/save.dat cannot on
    // Windows.
    std::map<fs::path, std::vector<std::string>> folders;   // folder -> the names in it
    folders[root];
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::string name = platform::Utf8FromPath(it->path().filename());
        folders[it->path().parent_path()].push_back(name);
        if (const auto why = rules::PortableNameProblem(name))
            say(platform::Utf8FromPath(it->path().lexically_relative(root)), *why);
    }
    for (const auto& [folder, names] : folders) {
        for (const auto& group : rules::CaseClashes(names)) {
            std::string list;
            // Joins the group as a sentence does. For three names, index 0 gets nothing before it,
            // index 1 a comma and index 2 " and ", which gives "x.dat, X.dat and X.DAT".
            for (std::size_t i = 0; i < group.size(); ++i)
                list += (i == 0 ? "" : i + 1 == group.size() ? " and " : ", ") +
                        platform::Utf8FromPath((folder / platform::PathFromUtf8(group[i])).lexically_relative(root));
            found.push_back(list + " differ only in case, so a machine sharing this configuration that ignores case "
                                   "(Windows) can hold only one of them.");
        }
    }
    return found;
}

// With a look every 250 ms, ten seconds allow about 40 looks before the RESTORE is refused or goes
// ahead with a note.
constexpr auto kArrivalWait = std::chrono::seconds(10);
constexpr auto kArrivalPoll = std::chrono::milliseconds(250);

} // namespace

std::vector<std::string> SharedConfigurations::SaveFolderProblems(const CProgramElement& record, bool restoring,
                                                                  std::vector<std::string>* notes) const {
    // Finds the record by address and returns from inside the loop; a record that is not shared
    // falls through to an empty list. Each sentence returned is a reason to stop, while notes
    // receives what the user should know although the RESTORE goes on.
    for (const auto& shared : m_Records) {
        if (&shared->record != &record)
            continue;
        auto problems = sharing::SaveFolderConflicts(*m_Settings, shared->entry.saveFolder,
                                                     restoring && record.GetIsDirectory() != 0);
        // The stored reason starts in the middle of a sentence, so its first letter is replaced by
        // a capital T and a full stop is added.
        if (!shared->marksProblem.empty())
            problems.push_back(std::string(1, 'T') + shared->marksProblem.substr(1) + ".");
        // This group's copies are read and written like the save folder, and two machines of the
        // group backing up at once leave the engine's two versions there too.
        if (!shared->perDevice.empty() && !sharing::DevicesFolderOf(shared->entry).empty()) {
            auto own = sharing::SaveFolderConflicts(
                *m_Settings, sharing::GroupFolderName(shared->entry, DeviceGroup()), restoring);
            problems.insert(problems.end(), own.begin(), own.end());
        }
        const sharing::CatalogueEntry& entry = shared->entry;
        // A shared save folder reaches machines that may run another system: nothing goes in that
        // one of them cannot hold.
        if (!restoring) {
            auto names = UnportableNames(record);
            problems.insert(problems.end(), names.begin(), names.end());
            // Remembers what the save folder held before the BACKUP writes over it; BackedUp puts
            // this list into the BACKUP's record as what was replaced. When the files cannot be
            // listed the old list is erased, or the record would claim files from an earlier
            // BACKUP.
            if (auto files = sharing::FilesOf(record.GetSavePath()))
                m_Replaced[entry.id] = std::move(*files);
            else
                m_Replaced.erase(entry.id);
        }
        // Only a whole BACKUP is restored: one still arriving is waited for a moment, then refused.
        if (restoring && problems.empty()) {
            // Looked at once before any waiting, so a BACKUP that is complete costs no delay. The
            // steady clock keeps the wait at its length even when the system time is changed
            // meanwhile.
            auto arrival = sharing::ArrivalProblem(m_Settings->folder, entry);
            const auto deadline = std::chrono::steady_clock::now() + kArrivalWait;
            while (arrival && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(kArrivalPoll);
                arrival = sharing::ArrivalProblem(m_Settings->folder, entry);
            }
            // A record that is not there at all after the wait will not come: the files may be
            // whole, and a refusal would stand for ever. One that is there with files missing or
            // different still holds the RESTORE back.
            const auto missing = arrival ? sharing::MissingRecord(m_Settings->folder, entry) : std::nullopt;
            if (missing) {
                std::string sentence = *missing;
                // The cast to unsigned char matters because toupper is undefined for negative
                // values, which a plain char holds for bytes above 127 on many systems.
                sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
                if (notes)
                    notes->push_back(sentence + ", so the save folder " + record.GetSavePath() +
                                     " is used as it is.");
            } else if (arrival) {
                std::string sentence = *arrival;
                sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
                problems.push_back(sentence + ". Run the same command again once the sync engine has brought it.");
            }
        }
        const auto remembered = m_Settings->backups.find(entry.id);
        const auto counted = entry.versions.find(m_Settings->machineId);
        // An entry without a number for this machine counts as 0, so that the comparison below
        // also catches a catalogue in which this machine's change is missing altogether.
        const std::uint64_t count = counted == entry.versions.end() ? 0 : counted->second;
        // BackedUp noted the number that this machine's last BACKUP gave the entry. If it noted 5
        // and the catalogue now shows 4, the write that carried 5 was replaced by another
        // machine's. Equal or higher numbers mean that it is still there. BACKUP and RESTORE are
        // both stopped by this.
        if (remembered != m_Settings->backups.end() && remembered->second > count) {
            const std::string live = rules::SourceDisplayText(record);
            problems.push_back("The last BACKUP of " + entry.name + " on this machine and one made at the same time on " +
                               entry.changedBy + " (at " + entry.changedAt + ") crossed, and the sync engine kept only " +
                               entry.changedBy + "'s: the save folder " + record.GetSavePath() + " holds " +
                               entry.changedBy + "'s version, and this machine's is still in its live settings" +
                               (live.empty() ? std::string() : " " + live) + ". Run BACKUP again to share this "
                               "machine's version, or run the same command again to go on with " + entry.changedBy +
                               "'s.");
            // Said once: the same command again goes ahead.
            std::string problem;
            // Loads the settings file afresh and removes the one number there. The copy in
            // m_Settings keeps it, so the warning ends with the next Load, not with a second call
            // on this object.
            if (auto settings = sharing::LoadShareSettings(m_WorkingDirectory, problem)) {
                settings->backups.erase(entry.id);
                sharing::SaveShareSettings(m_WorkingDirectory, *settings);
            }
        }
        return problems;
    }
    return {};
}

void SharedConfigurations::BackedUp(const CProgramElement& record) const {
    for (const auto& shared : m_Records) {
        if (&shared->record != &record)
            continue;
        // The folder as it was when Load ran, which is where this BACKUP was written. The
        // catalogue read further down may name another one by now.
        const std::string folder = shared->entry.saveFolder;
        sharing::StampBackup(*m_Settings, folder);
        // What the save folder holds now, written after it and before the catalogue names it, so
        // that a machine that has the catalogue's word but not yet every file waits for them.
        const std::string at = sharing::CurrentTimeText();
        sharing::SavedState state;
        state.machine = m_Settings->machine;
        state.at = at;
        state.entryId = shared->entry.id;
        state.folder = folder;
        // Missing when SaveFolderProblems could not list the folder; the record is then written
        // without a list of replaced files.
        if (const auto replaced = m_Replaced.find(shared->entry.id); replaced != m_Replaced.end())
            state.replaced = replaced->second;
        const auto files = sharing::FilesOf(sharing::SaveFolderOf(shared->entry, *m_Settings));
        // The comma operator fills state.files and then writes the record in one condition. If the
        // files cannot be listed or the record cannot be written, recorded is false and the entry
        // gets no key for it further down, so other machines are not told to wait for a record
        // that does not exist.
        const bool recorded = files && (state.files = *files, sharing::WriteSavedState(m_Settings->folder, state));
        // The BACKUP counts as a change of the entry (of the same content), so that one made at
        // the same time on another machine shows in the catalogue itself, even when the engine
        // keeps no conflict copy of either.
        std::string problem;
        // Merged again instead of using the entry from Load, because a BACKUP can take long and
        // another machine's changes may have arrived since. Writing back the older catalogue would
        // lose them.
        auto catalogue = sharing::SyncCatalogue(m_Settings->folder, problem, m_Settings->ownCatalogue);
        if (!catalogue)
            return;
        sharing::CatalogueEntry* entry = catalogue->FindId(shared->entry.id);
        if (!entry)
            return;
        // Renamed or deleted on another machine while this BACKUP ran: the BACKUP is in the folder
        // the entry named before. It stays reachable: a deleted entry comes back (the change wins
        // over the delete), and a renamed one keeps its new name while this BACKUP is listed as a
        // configuration of its own in the folder it went to.
        // A configuration's save folder has its name, so the BACKUP's folder names it again.
        const bool folderListed = catalogue->FindLive(folder) != nullptr;
        if (entry->deleted) {
            if (folderListed)
                return;   // another configuration of that name has the folder: the BACKUP is listed there
            entry->deleted = false;
            entry->name = folder;
            entry->saveFolder = folder;
        } else if (!platform::EqualsIgnoreAsciiCase(entry->saveFolder, folder)) {
            if (folderListed)
                return;
            sharing::CatalogueEntry own = shared->entry;
            // The copy becomes a configuration in its own right: a new id, no change numbers from
            // the entry it came from, and no "saved" key, since that key speaks of the other
            // entry's BACKUP. MarkChanged below then starts its numbers with this machine.
            own.id = sharing::NewEntryId(m_Settings->machineId);
            own.versions.clear();
            own.otherKeys.erase(std::remove_if(own.otherKeys.begin(), own.otherKeys.end(),
                                               [](const auto& key) { return key.first == "saved"; }),
                                own.otherKeys.end());
            own.name = folder;
            own.saveFolder = folder;
            // A machine-only path is kept in this machine's settings under the entry's id, not in
            // the catalogue, so the new id needs its own line there or the new configuration would
            // have no source here.
            if (own.source.kind == sharing::PortableSource::Kind::MachineOnly) {
                std::string why;
                if (auto settings = sharing::LoadShareSettings(m_WorkingDirectory, why)) {
                    settings->sources[own.id] = settings->sources[shared->entry.id];
                    sharing::SaveShareSettings(m_WorkingDirectory, *settings);
                }
            }
            catalogue->entries.push_back(own);
            // Adding to the vector may move its elements, which would leave the old pointer
            // dangling, so it is taken again from the new last element.
            entry = &catalogue->entries.back();
        }
        sharing::MarkChanged(*entry, m_Settings->machineId, m_Settings->machine, at);
        if (recorded)
            sharing::SetSavedStateKey(*entry, state);
        if (!sharing::WriteCatalogue(m_Settings->folder, *catalogue, nullptr, m_Settings->ownCatalogue))
            return;
        if (auto settings = sharing::LoadShareSettings(m_WorkingDirectory, problem)) {
            // Noted after the catalogue was written and not before. A number kept for a write that
            // failed would be higher than the one in the catalogue, and SaveFolderProblems would
            // report a crossing that never happened.
            settings->backups[entry->id] = entry->versions[m_Settings->machineId];
            sharing::SaveShareSettings(m_WorkingDirectory, *settings);
        }
        return;
    }
}


// --- Per-device files ---

namespace {

constexpr const char* kStagingPrefix = "staging-";

// Each staging folder is owned, for as long as it is there, by a machine-wide lock of its own
// that the system drops when its holder dies however it dies: a staging folder whose lock nobody
// holds was left by a killed RESTORE or BACKUP.
std::string StagingLockName(const std::string& folder) {
    // The prefix keeps this lock apart from the plain lock name of the same folder.
    return "staging-" + operations::FolderLockName(folder);
}
// Guards the map below. NewStagingFolder holds it from the cleanup until its own lock is entered,
// and RemoveStaging takes it to let a lock go.
std::mutex g_StagingMutex;
std::map<std::string, std::unique_ptr<CInstanceLock>> g_StagingLocks;   // the folders this process owns

bool IsStagingName(const std::string& name) {
    const std::string prefix = kStagingPrefix;
    // Exactly the prefix of 8 characters and 16 lowercase hex digits, 24 in all. The test is this
    // strict because whatever passes it may be deleted, and safety copies lie in the same folder.
    return name.size() == prefix.size() + 16 && name.starts_with(prefix) &&
           name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

// Removes the staging folders of killed runs; one a running process owns stays.
void RemoveLeftoverStaging(const std::string& undoFolder) {
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::ListDirectory(undoFolder, entries))
        return;
    for (const auto& entry : entries) {
        if (!entry.isFolder || !IsStagingName(entry.name))
            continue;
        const std::string folder = Join(undoFolder, entry.name);
        // Call with g_StagingMutex held, since the map is read here. Folders of this process are
        // known from the map, so another thread's staging folder is passed over without trying its
        // lock.
        if (g_StagingLocks.count(folder))
            continue;
        const CInstanceLock lock(StagingLockName(folder));
        // Getting the lock shows that no running process owns the folder. It is held until the end
        // of this round, so the folder is not taken over while it is being removed.
        if (lock.IsHeld())
            sharing::RemoveFolder(folder);
    }
}

// A folder of our own for what a per-device RESTORE or BACKUP copies from: beside the safety
// copies, on this machine's disk, out of the shared folder the engine keeps in step.
std::string NewStagingFolder(const std::string& workingDirectory) {
    const std::lock_guard<std::mutex> guard(g_StagingMutex);
    const std::string undoFolder = operations::UndoFolder(workingDirectory);
    RemoveLeftoverStaging(undoFolder);
    // Gives back a name whose lock is held, not a folder: nothing is created on disk here, and the
    // caller's copying makes it. The caller has to pass the same string to RemoveStaging, which
    // finds the lock by it.
    for (;;) {
        unsigned char bytes[8] = {};
        platform::FillRandomBytes(bytes, sizeof bytes);
        std::string name = kStagingPrefix;
        for (unsigned char byte : bytes) {
            // Each byte becomes two digits, high half first: 0xA7 gives "a7", so 8 bytes make the
            // 16 digits that IsStagingName asks for.
            name += "0123456789abcdef"[byte >> 4];
            name += "0123456789abcdef"[byte & 15];
        }
        const std::string folder = Join(undoFolder, name);
        auto lock = std::make_unique<CInstanceLock>(StagingLockName(folder));
        if (lock->AlreadyExists())
            continue;   // another's, however unlikely
        // A lock that could not be made at all leaves the folder looking like another's, which
        // is never removed: nothing is lost, it only stays.
        g_StagingLocks[folder] = std::move(lock);
        return folder;
    }
}

void RemoveStaging(const std::string& folder) {
    if (folder.empty())
        return;
    // Removed while its lock is still held, and the lock is let go afterwards, so that another
    // process's cleanup does not work on the same folder at the same time.
    sharing::RemoveFolder(folder);
    const std::lock_guard<std::mutex> guard(g_StagingMutex);
    g_StagingLocks.erase(folder);
}

// The newest safety copy of a place, to tell whether an operation made a new one.
std::string NewestCopy(const std::string& workingDirectory, const operations::LiveSettings& place) {
    const auto copies = operations::ListSafetyCopies(workingDirectory, place);
    // Relies on the list having the newest copy first. No copies give an empty string, which
    // differs from any folder, so the first copy ever made is noticed as well.
    return copies.empty() ? std::string() : copies.front().folder;
}

void Say(const operations::OperationContext& context, const std::string& message) {
    if (context.report)
        context.report(message);
}

} // namespace

SharedConfigurations::RestoreSource::~RestoreSource() {
    // The staged files last as long as this object, so its owner must keep it until it has
    // finished reading from folder. For a single file staging is empty and nothing is removed.
    RemoveStaging(staging);
}

const SharedConfigurations::Shared* SharedConfigurations::SharedOf(const CProgramElement& record) const {
    // Found by address, so pass the record that Find gave out. A copy of it, even with the same
    // contents, gives null, and the callers below then treat it as not shared.
    for (const auto& shared : m_Records)
        if (&shared->record == &record)
            return shared.get();
    return nullptr;
}

std::string SharedConfigurations::GroupFolder(const Shared& shared) const {
    const std::string relative = sharing::GroupFolderName(shared.entry, DeviceGroup());
    // An empty relative name is passed on as empty, because joining it would give the shared
    // folder itself as the place for the group's copies.
    return relative.empty() ? std::string() : Join(m_Settings->folder, relative);
}

std::string SharedConfigurations::DeviceGroup() const {
    return m_Settings ? sharing::DeviceGroupOf(*m_Settings) : std::string();
}

std::vector<std::string> SharedConfigurations::PerDeviceFiles(const CProgramElement& record) const {
    const Shared* shared = SharedOf(record);
    return shared ? shared->perDevice : std::vector<std::string>();
}

std::optional<operations::Outcome> SharedConfigurations::CopyPerDevice(
    const CProgramElement& record, bool backup, const operations::OperationContext& context,
    const std::function<void(const std::string&)>& note) const {
    const Shared* shared = SharedOf(record);
    // No value means that nothing here applies and the caller should do its ordinary BACKUP or
    // RESTORE. An Outcome means that the operation was carried out or refused here, and must not
    // be run a second time.
    if (!shared)
        return std::nullopt;
    const std::string operation = backup ? "BACKUP" : "RESTORE";
    // Refused in both directions: without readable marks there is no telling which files belong to
    // this group, and a BACKUP could put them among the common files for every machine.
    if (!shared->marksProblem.empty()) {
        Say(context, std::string(1, 'T') + shared->marksProblem.substr(1) + ". " + operation + " of " +
                         record.GetOptionName() + " was not done.");
        return operations::Outcome::Refused;
    }
    const std::string groupFolder = GroupFolder(*shared);
    if (shared->perDevice.empty() || groupFolder.empty())
        return std::nullopt;
    const rules::Places places{m_WorkingDirectory, platform::HomeDirectory()};
    const std::string group = DeviceGroup();
    const bool oneFile = record.GetIsDirectory() == 0;
    const std::string live = record.GetRestorePath();

    if (!backup) {
        // What RESTORE copies is staged in a folder of the configuration's name (as a save
        // folder is), and carried out as any RESTORE, under one safety copy of the live settings.
        const std::string stagingRoot = NewStagingFolder(m_WorkingDirectory);
        const std::string staging = Join(stagingRoot, record.GetOptionName());
        // A copy of the record whose save folder is the staging folder, so the usual RESTORE plan
        // reads from there and still writes to the real live settings.
        CProgramElement from = record;
        from.SetSavePath(staging);
        std::vector<std::string> fromCommon;
        std::string problem;
        {
            // What a killed BACKUP left beside either folder is dealt with first, and no BACKUP of
            // this machine writes them while they are read.
            const operations::FolderLocks locks({record.GetSavePath(), groupFolder});
            if (!locks.Held()) {
                Say(context, operations::BusyFolderMessage(locks.BusyFolder()));
                return operations::Outcome::Refused;
            }
            // The recovery works on a record, so the group's folder gets one of its own, with the
            // group as its name, the same as the BACKUP below uses.
            CProgramElement groupRecord = record;
            groupRecord.SetOptionName(group);
            groupRecord.SetSavePath(groupFolder);
            operations::RecoverSaveFolder(m_WorkingDirectory, record);
            operations::RecoverSaveFolder(m_WorkingDirectory, groupRecord);
            if (oneFile) {
                const std::string own = Join(groupFolder, record.GetSingleFileName());
                const std::string shared = Join(record.GetSavePath(), record.GetSingleFileName());
                // The group's own copy goes first. The common one serves when the group has none
                // yet, and that is noted in fromCommon so that the user can be told.
                const bool hasOwn = platform::PathExists(own);
                if (!hasOwn && !platform::PathExists(shared))
                    return std::nullopt;   // nothing saved yet: RESTORE says so as usual
                if (!hasOwn)
                    fromCommon.push_back(record.GetSingleFileName());
                problem = sharing::CopyOneFile(hasOwn ? own : shared, Join(staging, record.GetSingleFileName()));
            } else {
                // One of the two folders is enough: a group may have no copies yet, or every saved
                // file may be a per-device one. With neither there, the ordinary RESTORE gives its
                // usual message.
                if (!platform::IsDirectory(record.GetSavePath()) && !platform::IsDirectory(groupFolder))
                    return std::nullopt;
                sharing::StagedRestore staged =
                    sharing::StageRestore(record.GetSavePath(), groupFolder, shared->perDevice, staging);
                problem = staged.problem;
                fromCommon = std::move(staged.fromCommon);
            }
        }
        if (!problem.empty()) {
            RemoveStaging(stagingRoot);
            Say(context, "RESTORE of " + record.GetOptionName() + " was not done, and the live settings were left as "
                         "they are: " + problem + ".");
            return operations::Outcome::Refused;
        }
        // The false asks for a RESTORE; the BACKUP plans below pass true.
        rules::CopyPlan plan = rules::PlanCopyBetweenPaths(from, false, places);
        const operations::Outcome outcome = operations::CarryOutPlan(plan, from, context);
        RemoveStaging(stagingRoot);
        // Said only after a RESTORE that was done, since files that were not put back need no word
        // about where they came from.
        if (outcome == operations::Outcome::Done && note)
            for (const std::string& file : fromCommon)
                note(file + " has no copy of device group " + group + " yet, so it was taken from the common files; "
                     "the next BACKUP here keeps " + group + "'s own.");
        return outcome;
    }

    // BACKUP: the per-device files into this group's copies, the rest into the common files.
    {
        // Every check of a BACKUP of the configuration itself (its live settings are not the
        // program's folder, nor hold the save folder, ...).
        CProgramElement checked = record;
        // Planned from the configuration's real paths, because the later plans read from staging
        // folders and would not notice a bad live path. A plan with a message or without a command
        // is handed to CarryOutPlan at once, before anything is staged.
        const rules::CopyPlan plan = rules::PlanCopyBetweenPaths(checked, true, places);
        if (plan.message || !plan.command)
            return operations::CarryOutPlan(plan, checked, context);
    }
    std::error_code error;
    // Makes the folder above the group's own; the group folder itself is left to the BACKUP that
    // fills it.
    fs::create_directories(platform::PathFromUtf8(groupFolder).parent_path(), error);
    // The group's copies are a save folder of the group's name, so that they keep their place.
    CProgramElement device = record;
    device.SetOptionName(group);
    device.SetSavePath(groupFolder);
    CProgramElement common = record;
    std::string staging;
    if (!oneFile) {
        staging = NewStagingFolder(m_WorkingDirectory);
        // Splits the live settings in two: the marked files go under "device" and the rest under
        // "common". Each half is then backed up from its staging folder as if it were the live
        // settings, which is why the restore paths change below.
        const std::string why =
            sharing::StageBackup(live, shared->perDevice, Join(staging, "common"), Join(staging, "device"));
        if (!why.empty()) {
            RemoveStaging(staging);
            Say(context, "BACKUP of " + record.GetOptionName() + " was not done, and the save folder was left as it "
                         "is: " + why + ".");
            return operations::Outcome::Refused;
        }
        device.SetRestorePath(Join(staging, "device"));
        common.SetRestorePath(Join(staging, "common"));
    }
    // Both are read before any copying. A safety copy that is new afterwards shows that the folder
    // was written over, which the outcome alone does not tell when the second copy fails.
    const std::string deviceBefore = NewestCopy(m_WorkingDirectory, operations::SaveFolderOf(device));
    const std::string commonBefore = NewestCopy(m_WorkingDirectory, operations::SaveFolderOf(common));
    rules::CopyPlan devicePlan = rules::PlanCopyBetweenPaths(device, true, places);
    operations::Outcome outcome = operations::CarryOutPlan(devicePlan, device, context);
    // The group's copies go first, and the common files follow only when that was done. A
    // single-file configuration stops after the first, because its one file is the per-device one.
    if (outcome == operations::Outcome::Done && !oneFile) {
        rules::CopyPlan commonPlan = rules::PlanCopyBetweenPaths(common, true, places);
        outcome = operations::CarryOutPlan(commonPlan, common, context);
    }
    RemoveStaging(staging);
    // What this BACKUP wrote over, so that its undo puts back just that.
    std::string written;
    // Gives "common", "device" or "common,device", which UndoPerDeviceBackup searches for those
    // words. If the group's copies were replaced and the common BACKUP then stopped before
    // replacing anything, the note reads "device" and the undo leaves the common files alone.
    if (NewestCopy(m_WorkingDirectory, operations::SaveFolderOf(common)) != commonBefore && !oneFile)
        written = "common";
    if (NewestCopy(m_WorkingDirectory, operations::SaveFolderOf(device)) != deviceBefore)
        written += std::string(written.empty() ? "" : ",") + "device";
    if (!written.empty()) {
        std::string problem;
        if (auto settings = sharing::LoadShareSettings(m_WorkingDirectory, problem)) {
            settings->backupPlaces[shared->entry.id] = written;
            sharing::SaveShareSettings(m_WorkingDirectory, *settings);
        }
    }
    return outcome;
}

std::unique_ptr<SharedConfigurations::RestoreSource> SharedConfigurations::StageRestoreSource(
    const CProgramElement& record) const {
    const Shared* shared = SharedOf(record);
    // Null means that the record has no per-device files and the caller can read its save folder
    // directly.
    if (!shared || shared->perDevice.empty() || GroupFolder(*shared).empty())
        return nullptr;
    auto source = std::make_unique<RestoreSource>();
    const std::string groupFolder = GroupFolder(*shared);
    if (record.GetIsDirectory() == 0) {
        // A single file is read where it lies, so no staging folder is made. fromGroup or
        // fromCommon says which of the two places it came from.
        if (platform::PathExists(Join(groupFolder, record.GetSingleFileName()))) {
            source->folder = groupFolder;
            source->fromGroup.push_back(record.GetSingleFileName());
        } else {
            source->folder = record.GetSavePath();
            source->fromCommon.push_back(record.GetSingleFileName());
        }
        return source;
    }
    const std::string staging = NewStagingFolder(m_WorkingDirectory);
    // Stored before anything can fail, so that the destructor removes the folder and frees its
    // lock on the early return below too.
    source->staging = staging;
    const operations::FolderLocks locks({record.GetSavePath(), groupFolder});
    if (!locks.Held()) {
        // A problem does not give a null pointer: the object comes back with the reason in it, so
        // the caller has to look at problem before using folder.
        source->problem = operations::BusyFolderMessage(locks.BusyFolder());
        return source;
    }
    CProgramElement groupRecord = record;
    groupRecord.SetOptionName(DeviceGroup());
    groupRecord.SetSavePath(groupFolder);
    operations::RecoverSaveFolder(m_WorkingDirectory, record);
    operations::RecoverSaveFolder(m_WorkingDirectory, groupRecord);
    sharing::StagedRestore staged = sharing::StageRestore(record.GetSavePath(), groupFolder, shared->perDevice, staging);
    source->folder = staging;
    source->problem = staged.problem;
    source->fromGroup = std::move(staged.fromGroup);
    source->fromCommon = std::move(staged.fromCommon);
    return source;
}

std::optional<operations::UndoResult> SharedConfigurations::UndoPerDeviceBackup(const CProgramElement& record,
                                                                                const ProgressCallback& progress) const {
    const Shared* shared = SharedOf(record);
    if (!shared || GroupFolder(*shared).empty())
        return std::nullopt;
    std::string problem;
    // Read from the file and not from m_Settings, because CopyPerDevice writes backupPlaces to the
    // file without touching the copy loaded earlier.
    const auto settings = sharing::LoadShareSettings(m_WorkingDirectory, problem);
    const auto places = settings ? settings->backupPlaces.find(shared->entry.id) : decltype(settings->backupPlaces.end()){};
    if (!settings || places == settings->backupPlaces.end())
        return std::nullopt;   // the last BACKUP here wrote the common files only
    // Starts as a success and stays one only if each undo succeeds. The second place is undone
    // even when the first failed, and the messages are joined with a line break.
    operations::UndoResult result{true, {}};
    const auto undo = [&](const CProgramElement& place) {
        const operations::UndoResult one =
            operations::CarryOutUndo(place, operations::UndoTarget::SaveFolder, m_WorkingDirectory, progress);
        result.ok = result.ok && one.ok;
        result.message += (result.message.empty() ? "" : "\n") + one.message;
    };
    if (places->second.find("common") != std::string::npos)
        undo(record);
    if (places->second.find("device") != std::string::npos) {
        CProgramElement device = record;
        // The same name and folder that the BACKUP gave the group's copies, since its safety
        // copies were made under them and would not be found otherwise.
        device.SetOptionName(DeviceGroup());
        device.SetSavePath(GroupFolder(*shared));
        undo(device);
    }
    return result;
}

int ShareFolder(const std::string& workingDirectory, const std::string& folder, const std::string& machine,
                const ShareStreams& streams, const std::string& device, const std::string& dmiProductNameFile) {
    const std::string shared = Absolute(folder);
    if (!platform::IsDirectory(shared)) {
        streams.err << "\"" << folder << "\" is not a folder. Make the folder the sync engine keeps in step first.\n";
        return kFailure;
    }
    // Refused both ways round. A working folder inside the share would have its own settings file
    // carried to other machines, and a share inside the working folder would mix synced files with
    // private ones. A root is refused because it holds everything.
    if (platform::IsSameOrInside(workingDirectory, shared, platform::HostPathStyle()) ||
        platform::IsSameOrInside(shared, workingDirectory, platform::HostPathStyle()) ||
        platform::IsRootOrShorter(shared, platform::HostPathStyle())) {
        streams.err << "The shared folder must lie outside Brindlecast's working folder " << workingDirectory
                    << ", and the working folder outside it: Brindlecast.ini stays this machine's own.\n";
        return kFailure;
    }
    std::string problem;
    sharing::ShareSettings settings;
    // Sharing again starts from the settings already there, so the sources, device group and
    // BACKUP numbers of this machine stay unless something below replaces them.
    if (auto old = sharing::LoadShareSettings(workingDirectory, problem))
        settings = *old;
    settings.folder = shared;
    // The name given goes first, then the one kept from before, then the system's, and last a
    // fixed text. Each is tested after cleaning, because a name made up of unusable characters may
    // come out empty.
    if (!machine.empty())
        settings.machine = sharing::CleanMachineName(machine);
    if (settings.machine.empty())
        settings.machine = sharing::CleanMachineName(platform::MachineName());
    if (settings.machine.empty())
        settings.machine = "this machine";
    if (!device.empty()) {
        if (const auto refusal = sharing::DeviceGroupRefusal(device)) {
            streams.err << *refusal << ". Nothing was changed.\n";
            return kFailure;
        }
        settings.device = device;
    } else if (settings.device.empty()) {
        const std::string proposed = sharing::ProposedDeviceGroup(settings.machine, dmiProductNameFile);
        // A proposal equal to the machine's name is not stored, so the device group stays unset
        // instead of being frozen to a name that a later --share may change.
        if (proposed != settings.machine)
            settings.device = proposed;
    }
    const auto id = sharing::LoadMachineId(workingDirectory, problem);
    if (!id) {
        streams.err << "The folder cannot be shared: " << problem << ". Nothing was changed.\n";
        return kFailure;
    }
    settings.machineId = *id;
    // The settings are saved only after the folder has given a catalogue and the machine name is
    // free, so a failed --share leaves the earlier share in force.
    auto catalogue = sharing::SyncCatalogue(shared, problem);
    if (!catalogue) {
        streams.err << "The folder cannot be shared: " << problem << ". Nothing was changed.\n";
        return kFailure;
    }
    // Machines are told apart by their ids; the name is what people read, so two machines may
    // not share one.
    if (const auto refusal = sharing::ClaimMachineName(settings)) {
        streams.err << *refusal << ". Nothing was changed.\n";
        return kFailure;
    }
    if (!sharing::SaveShareSettings(workingDirectory, settings)) {
        streams.err << "The file " << Join(workingDirectory, sharing::kShareSettingsFileName)
                    << " could not be written, so nothing is shared.\n";
        return kFailure;
    }
    const auto live = std::count_if(catalogue->entries.begin(), catalogue->entries.end(),
                                    [](const sharing::CatalogueEntry& entry) { return !entry.deleted; });
    streams.out << "Shared folder " << shared << ", this machine \"" << settings.machine << "\" (device group \""
                << sharing::DeviceGroupOf(settings) << "\"): " << live
                << " shared configuration" << (live == 1 ? "" : "s") << ".\n";
    // Configurations of this machine are offered, never moved.
    ProgramCollection local;
    ReadConfigFile(local, rules::IniPathFor(workingDirectory));
    std::vector<std::string> own;
    for (CElement* e = local.GetFirst(); e && local.GetStatus() == 1; e = local.GetNext(e))
        own.push_back(static_cast<CProgramElement*>(e)->GetOptionName());
    if (!own.empty()) {
        streams.out << "This machine's own configurations stay in Brindlecast.ini:";
        for (const std::string& name : own)
            streams.out << ' ' << name;
        streams.out << ".\nTo share one, run --share-configuration NAME.\n";
    }
    return kSuccess;
}

int CreateConfiguration(const std::string& workingDirectory, const std::string& typed, const std::string& path,
                        const std::string& program, const ShareStreams& streams) {
    const std::string name = rules::CleanConfigName(typed);
    CProgramElement made;
    made.SetOptionName(name);
    sharing::PortableSource portable;
    std::string sourcePath;
    if (!program.empty()) {
        // An option is looked up, then detected on this machine, and the catalogue gets its number
        // rather than the path found, so that each machine can find its own folder.
        const detect::PresetRow* row = RowNamed(program);
        if (!row) {
            streams.err << "\"" << program << "\" is not a preconfigured option; --detect lists them.\n";
            return kFailure;
        }
        const auto environments = detect::FindWindowsEnvironments();
        const auto found = detect::DetectPreset(*row, environments);
        if (!found) {
            streams.err << detect::NotInstalledMessage(row->displayName) << '\n';
            return kFailure;
        }
        if (!rules::FitsPathField(found->sourcePath)) {
            streams.err << detect::PathTooLongMessage(row->displayName) << '\n';
            return kFailure;
        }
        detect::ApplyDetection(*found, made);
        portable.kind = sharing::PortableSource::Kind::Preset;
        portable.presetId = row->radioId;
    } else {
        sourcePath = Absolute(path);
        if (sourcePath.find_first_of("\r\n") != std::string::npos) {
            streams.err << rules::kPathHasLineBreak << '\n';
            return kFailure;
        }
        // A path that does not exist yet counts as a folder, so a configuration can be made before
        // its program has written anything. An existing /games/quest/save.dat becomes the folder
        // /games/quest with the single file save.dat.
        const bool isFile = platform::PathExists(sourcePath) && !platform::IsDirectory(sourcePath);
        const platform::PathParts parts = platform::SplitPath(sourcePath, platform::HostPathStyle());
        const std::string folder = isFile ? platform::Utf8FromPath(platform::PathFromUtf8(sourcePath).parent_path()) : sourcePath;
        if (!rules::FitsPathField(folder)) {
            streams.err << rules::kPathTooLongMessage << '\n';
            return kFailure;
        }
        made.SetRestorePath(folder);
        made.SetIsDirectory(isFile ? 0 : 1);
        if (isFile)
            made.SetSingleFileName(parts.baseName + parts.extension);
        const auto environments = detect::FindWindowsEnvironments();
        // Tries to express the folder through one that each machine has. When that fails the kind
        // is MachineOnly, and the path goes into this machine's settings below.
        portable = sharing::SourceForPath(folder, sharing::KnownFoldersOf(environments, platform::HomeDirectory()),
                                          platform::HostPathStyle());
        sourcePath = folder;
    }

    std::string problem;
    // Without a share the configuration goes into the local file. With settings that exist but
    // cannot be read it does not: OpenShare says why and nothing is created.
    if (!sharing::LoadShareSettings(workingDirectory, problem) && problem.empty()) {
        made.SetSavePath(rules::SaveFolderFor(workingDirectory, name));
        return AddToConfigFile(workingDirectory, name, made, streams);
    }
    auto opened = OpenShare(workingDirectory, streams.err, true);
    if (!opened)
        return kFailure;
    // The local list is read as well, because shared and local configurations are called by name
    // from the same working folder and must not share one.
    ProgramCollection local;
    ReadConfigFile(local, rules::IniPathFor(workingDirectory));
    if (auto refusal = NameRefusal(local, &opened->catalogue, name, workingDirectory)) {
        streams.err << *refusal << '\n';
        return kFailure;
    }
    sharing::CatalogueEntry entry;
    entry.id = sharing::NewEntryId(opened->settings.machineId);
    entry.name = name;
    entry.isDirectory = made.GetIsDirectory() != 0;
    entry.singleFileName = made.GetSingleFileName();
    entry.source = portable;
    // A folder of its own: never one that a deleted configuration (or anything else) left in the
    // shared folder, whose files it would otherwise restore as its own. The save folder has the
    // configuration's name, as every BACKUP and RESTORE expects.
    entry.saveFolder = name;
    // Tests the disk and the catalogue, since either may be ahead: a folder can arrive before the
    // entry that names it, and an entry can name a folder that has not arrived.
    if (platform::PathExists(Join(opened->settings.folder, name)) || FolderNamedByEntry(opened->catalogue, name)) {
        streams.err << "The folder " << Join(opened->settings.folder, name)
                    << " is there already (the saved settings of a deleted configuration, or another machine's), so "
                    << name << " was not created. Choose a different name, or move that folder away first.\n";
        return kFailure;
    }
    sharing::MarkChanged(entry, opened->settings.machineId, opened->settings.machine, sharing::CurrentTimeText());
    if (portable.kind == sharing::PortableSource::Kind::MachineOnly) {
        opened->settings.sources[entry.id] = sourcePath;
        if (!sharing::SaveShareSettings(workingDirectory, opened->settings)) {
            streams.err << "This machine's sharing file could not be written, so nothing was created.\n";
            return kFailure;
        }
    }
    opened->catalogue.entries.push_back(entry);
    if (!WriteOrSay(*opened, streams.err)) {
        // The source went first so that an entry never lacks its source here; without the entry
        // it names nothing, and the message says nothing was changed.
        if (opened->settings.sources.erase(entry.id) > 0)
            sharing::SaveShareSettings(workingDirectory, opened->settings);
        return kFailure;
    }
    streams.out << "Created shared configuration " << name << ": " << rules::SourceDisplayText(made) << " ("
                << SourceText(entry) << ").\n";
    return kSuccess;
}

int SetSource(const std::string& workingDirectory, const std::string& name, const std::string& path,
              const ShareStreams& streams) {
    auto found = OpenEntry(workingDirectory, name, streams.err);
    if (!found)
        return kFailure;
    Opened* opened = &found->opened;
    sharing::CatalogueEntry* entry = &found->Entry();
    std::string folder = Absolute(path);
    // A single-file configuration may be pointed at the file itself; its folder is what gets
    // stored. The file name given is dropped, and the one in the catalogue stays in use.
    if (!entry->isDirectory && platform::PathExists(folder) && !platform::IsDirectory(folder))
        folder = platform::Utf8FromPath(platform::PathFromUtf8(folder).parent_path());
    if (!platform::IsDirectory(folder)) {
        streams.err << "\"" << path << "\" is not a folder" << (entry->isDirectory ? "" : " or a file in one") << ".\n";
        return kFailure;
    }
    if (!rules::FitsPathField(folder) || folder.find_first_of("\r\n") != std::string::npos) {
        streams.err << rules::kPathTooLongMessage << '\n';
        return kFailure;
    }
    // Kept under the entry's id in this machine's settings alone, so the catalogue and the other
    // machines do not change. Load lets it go before the detection of a preconfigured option.
    opened->settings.sources[entry->id] = folder;
    if (!sharing::SaveShareSettings(workingDirectory, opened->settings)) {
        streams.err << "This machine's sharing file could not be written, so the source stays as it was.\n";
        return kFailure;
    }
    streams.out << "On this machine " << name << " is in " << folder
                << (entry->isDirectory ? "" : " (file " + entry->singleFileName + ")") << ".\n";
    return kSuccess;
}

int RenameShared(const std::string& workingDirectory, const std::string& name, const std::string& typed,
                 const ShareStreams& streams) {
    auto found = OpenEntry(workingDirectory, name, streams.err);
    if (!found)
        return kFailure;
    Opened* opened = &found->opened;
    sharing::CatalogueEntry* entry = &found->Entry();
    const std::string newName = rules::CleanConfigName(typed);
    ProgramCollection local;
    ReadConfigFile(local, rules::IniPathFor(workingDirectory));
    // Only a change of case may keep its own name.
    const bool caseOnly = platform::EqualsIgnoreAsciiCase(newName, name) && newName != name;
    if (!caseOnly) {
        if (auto refusal = NameRefusal(local, &opened->catalogue, newName, workingDirectory)) {
            streams.err << *refusal << '\n';
            return kFailure;
        }
    }
    const std::string from = Join(opened->settings.folder, entry->saveFolder);
    const std::string to = Join(opened->settings.folder, newName);
    bool moved = false;
    // No save folder means that no BACKUP has arrived or been made yet; then the entry alone is
    // renamed.
    if (platform::PathExists(from) && from != to) {
        std::error_code error;
        // For a change of case the target may seem to exist because a system that ignores case
        // finds the same folder under both names, so that is no reason to refuse.
        if (platform::PathExists(to) && !caseOnly) {
            streams.err << "The folder " << to << " is there already, so " << name << " keeps its name.\n";
            return kFailure;
        }
        // The folder moves before the catalogue is written, because a move that fails can still be
        // refused with nothing changed. If the catalogue then cannot be written, the folder is
        // moved back below.
        fs::rename(platform::PathFromUtf8(from), platform::PathFromUtf8(to), error);
        if (error) {
            streams.err << "The save folder " << from << " could not be moved to " << to << " (" << error.message()
                        << "), so " << name << " keeps its name.\n";
            return kFailure;
        }
        moved = true;
    }
    entry->name = newName;
    entry->saveFolder = newName;
    sharing::MarkChanged(*entry, opened->settings.machineId, opened->settings.machine, sharing::CurrentTimeText());
    if (!WriteOrSay(*opened, streams.err)) {
        std::error_code error;
        if (moved)
            fs::rename(platform::PathFromUtf8(to), platform::PathFromUtf8(from), error);
        return kFailure;
    }
    // The safety copies of the save folder follow it, so the undo of a BACKUP made under the old
    // name still reaches them.
    if (moved)
        operations::FollowRename(workingDirectory, {from, entry->isDirectory ? std::string() : entry->singleFileName},
                                 {to, entry->isDirectory ? std::string() : entry->singleFileName});
    streams.out << "Renamed " << name << " to " << newName << " on every machine that shares " << opened->settings.folder
                << ".\n";
    return kSuccess;
}

int DeleteShared(const std::string& workingDirectory, const std::string& name, const ShareStreams& streams) {
    auto found = OpenEntry(workingDirectory, name, streams.err);
    if (!found)
        return kFailure;
    Opened* opened = &found->opened;
    sharing::CatalogueEntry* entry = &found->Entry();
    // The entry stays in the catalogue with a mark instead of being taken out, so that the merge
    // can carry the deletion to the other machines. The save folder is left alone, and
    // CreateConfiguration refuses its name while it is there.
    entry->deleted = true;
    sharing::MarkChanged(*entry, opened->settings.machineId, opened->settings.machine, sharing::CurrentTimeText());
    if (!WriteOrSay(*opened, streams.err))
        return kFailure;
    streams.out << "Deleted " << name << " on every machine that shares " << opened->settings.folder
                << "; its saved settings stay in " << Join(opened->settings.folder, entry->saveFolder) << ".\n";
    return kSuccess;
}

} // namespace sharing
