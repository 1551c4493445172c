/*
 * Moves one configuration of this machine into the shared folder and takes its record out of
 * Brindlecast.ini. ShareExisting does the work in a fixed order: copy the saved settings under a
 * temporary name, rename the copy into place, record a machine-only source, write the catalogue,
 * call the forget callback, then remove the old save folder. Each step leaves a state that the
 * next call recognises, either through SameTree (copied but not in the catalogue) or MadeFrom (in
 * the catalogue but not forgotten). ShareExistingByName wraps this for a record read from disk and
 * holds the window's lock throughout, with ForgetInConfigFile as its callback.
 */
#include "sharing/ShareExisting.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "detect/PresetDetection.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/Utf8.h"
#include "rules/ConfigurationRules.h"
#include "rules/MainWindowRules.h"
#include "sharing/SharedFolder.h"
#include "store/ConfigFile.h"

namespace sharing {
namespace {

namespace fs = std::filesystem;

// The copy is made under this name beside the save folders and renamed into place once whole;
// one per machine, so two machines sharing at once never write into one.
constexpr const char* kCopyingPrefix = "Brindlecast.copying-";

// Fills in only the problem text and the kind Other, so a refusal carries no folders or source
// even when ShareExisting had worked them out already. The NothingShared case is built by hand
// where it arises.
ExistingShared Refuse(std::string problem) {
    ExistingShared result;
    result.refused = ExistingShared::Refused::Other;
    result.problem = std::move(problem);
    return result;
}

std::string Join(const std::string& folder, const std::string& leaf) {
    return platform::JoinPath(folder, leaf, platform::HostPathStyle());
}

// Gives an empty string for a machine-only source, since a path of this machine means nothing on
// another one.
std::string WordsFor(const PortableSource& source) {
    switch (source.kind) {
    case PortableSource::Kind::Preset:
        // A preset id without a row still gets general words, so the text is not empty for a
        // preset.
        if (const detect::PresetRow* row = detect::FindPresetRow(source.presetId))
            return "the preconfigured option " + std::string(row->displayName);
        return "a preconfigured option";
    case PortableSource::Kind::Known:
        return KnownFolderTitle(source.folder) + (source.rest.empty() ? "" : " / " + source.rest);
    case PortableSource::Kind::MachineOnly: break;
    }
    return {};
}

// Returns the reason for a failure, and nothing when `collection` was read whole. Both callers
// depend on that sense: a value means stop.
std::optional<std::string> ReadWhole(ProgramCollection& collection, const std::string& iniPath) {
    const ConfigFileReading reading = ReadConfigFileReporting(collection, iniPath);
    if (reading.problem)
        return "the configuration file " + iniPath + " cannot be read: " + *reading.problem;
    // Written back, a value read cut would replace the full one.
    if (!reading.cut.empty())
        return "the configuration file " + iniPath + " has values too long to write back whole";
    return std::nullopt;
}

// A file that cannot be opened counts as different, so a doubtful copy is not taken for a whole
// one. Both ends are given to std::equal, so "ab" and "abc" differ instead of matching on the
// shorter length.
bool SameFileBytes(const fs::path& a, const fs::path& b) {
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second)
        return false;
    return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

// Whether two folders hold the same names and, in their files, the same bytes.
bool SameTree(const fs::path& a, const fs::path& b) {
    std::error_code error;
    std::set<fs::path> names;
    // Links to folders are listed but not entered, here and in the walk of `b`, so both sides are
    // counted the same way.
    for (fs::recursive_directory_iterator it(a, error), end; !error && it != end; it.increment(error))
        names.insert(it->path().lexically_relative(a));
    if (error)
        return false;
    std::size_t count = 0;
    for (fs::recursive_directory_iterator it(b, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(b);
        if (!names.count(relative))
            return false;
        ++count;
        const fs::path other = a / relative;
        // Links are compared as links, by the target they name, and what they point to is not
        // read. This matches CopyTree, which copies links as links.
        if (it->is_symlink(error) != fs::is_symlink(fs::symlink_status(other, error)))
            return false;
        if (it->is_symlink(error)) {
            if (fs::read_symlink(it->path(), error) != fs::read_symlink(other, error))
                return false;
        } else if (it->is_regular_file(error) && !SameFileBytes(it->path(), other)) {
            return false;
        }
    }
    // The walk has shown that every name in `b` is in `a`; the count shows the reverse. With x and
    // y in `a` but only x in `b`, the count is 1 against 2 names, and the trees differ.
    return !error && count == names.size();
}

// Copies the contents of `from` into the new folder `to`: folders, files, links as links.
bool CopyTree(const fs::path& from, const fs::path& to, const CopyStep& step, std::string& problem) {
    std::error_code error;
    fs::create_directories(to, error);
    for (fs::recursive_directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(from);
        const fs::path target = to / relative;
        // This test must come before the other two: is_directory and is_regular_file follow links,
        // so a link to a folder would otherwise become a real, empty folder in the copy.
        if (it->is_symlink(error)) {
            fs::copy_symlink(it->path(), target, error);
        } else if (it->is_directory(error)) {
            fs::create_directory(target, error);
        } else if (it->is_regular_file(error)) {
            fs::copy_file(it->path(), target, fs::copy_options::none, error);
        } else {
            // A pipe or socket, for example, ends the copy with a reason, so that an incomplete
            // copy is not passed off as whole.
            problem = platform::Utf8FromPath(it->path()) + " is neither a file nor a folder";
            return false;
        }
        // Leaves before the loop's increment, which would clear `error` on success and so hide a
        // failed copy.
        if (error)
            break;
        // Called once the entry is in place. An empty callback is allowed and skipped.
        if (step)
            step(platform::Utf8FromPath(relative));
    }
    if (error) {
        problem = error.message();
        return false;
    }
    return true;
}

// The entry of `name` that an earlier call made before it was stopped: made here, of the same
// kind and from the same source.
bool MadeFrom(const CatalogueEntry& entry, const CProgramElement& local, const PortableSource& source,
              const ShareSettings& settings) {
    // The file name is compared in the form ShareExisting stores it: empty for a folder, whatever
    // the local record holds.
    if (!entry.versions.contains(settings.machineId) || entry.isDirectory != (local.GetIsDirectory() != 0) ||
        entry.singleFileName != (local.GetIsDirectory() ? std::string() : local.GetSingleFileName()) ||
        !(entry.source == source))
        return false;
    if (source.kind != PortableSource::Kind::MachineOnly)
        return true;
    // The catalogue does not hold the path of a machine-only source, so equal sources prove
    // nothing here. The path kept in this machine's sharing file under the entry's id decides.
    const auto own = settings.sources.find(entry.id);
    return own != settings.sources.end() && own->second == local.GetRestorePath();
}

} // namespace

ExistingShared ShareExisting(const std::string& workingDirectory, const CProgramElement& local, const ForgetLocal& forget,
                             const CopyStep& step) {
    const std::string name = local.GetOptionName();
    std::string problem;
    auto settings = LoadShareSettings(workingDirectory, problem);
    if (!settings) {
        // LoadShareSettings leaves `problem` empty when there is no sharing file at all, which is
        // an ordinary state with its own outcome; any text means that the file or the machine id
        // is unusable.
        if (problem.empty()) {
            ExistingShared result;
            result.refused = ExistingShared::Refused::NothingShared;
            result.problem = "This working folder shares no folder yet.";
            return result;
        }
        return Refuse("Shared configurations cannot be used: " + problem + ".");
    }
    // Conflict copies of the catalogue are merged in here, so the name check below also sees the
    // entries they brought.
    auto catalogue = SyncCatalogue(settings->folder, problem, settings->ownCatalogue);
    if (!catalogue)
        return Refuse("Shared configurations cannot be used: " + problem + ". Nothing was done.");
    const std::string sourceFolder = local.GetRestorePath();
    if (sourceFolder.empty())
        return Refuse(name + " has no source yet: choose where its settings are before sharing it.");

    const auto environments = detect::FindWindowsEnvironments();
    const PortableSource source =
        SourceForPath(sourceFolder, KnownFoldersOf(environments, platform::HomeDirectory()), platform::HostPathStyle());
    ExistingShared result;
    result.sharedFolder = settings->folder;
    result.saveFolder = Join(settings->folder, name);
    result.machineOnly = source.kind == PortableSource::Kind::MachineOnly;
    result.source = source;
    result.sourceText = WordsFor(source);

    const CatalogueEntry* existing = catalogue->FindLive(name);
    // The name must match letter for letter and the entry must come from this very configuration.
    // When it does, the copy and the catalogue are already done, and only the forgetting and the
    // clean-up remain.
    const bool resuming = existing && existing->name == name && MadeFrom(*existing, local, source, *settings);
    if (existing && !resuming)
        return Refuse("\"" + name + "\" is a shared configuration already, so " + name +
                      " stays this machine's own. Rename it to share it.");
    if (!resuming) {
        // The Windows rules apply on every host, because a name that is fine here could be
        // impossible as a folder on another machine.
        if (auto refusal = rules::FolderNameRefusal(name, platform::kWindowsPaths))
            return Refuse(*refusal);   // every machine makes this save folder
        if (!IsPlainName(name))
            return Refuse("\"" + name + "\" cannot name a shared save folder. Rename it to share it.");
        // The temporary folder is removed without asking further down, so a configuration that
        // saves under this name would lose its files. All entries are checked, not just live ones,
        // and ASCII case is ignored because some file systems ignore it too.
        const std::string copying = kCopyingPrefix + settings->machine;
        for (const CatalogueEntry& entry : catalogue->entries)
            if (platform::EqualsIgnoreAsciiCase(entry.saveFolder, copying))
                return Refuse("The shared folder has a configuration whose save folder is " + copying +
                              ", the name Brindlecast copies under. Nothing was done.");
        const fs::path staging = platform::PathFromUtf8(Join(settings->folder, copying));
        const fs::path target = platform::PathFromUtf8(result.saveFolder);
        const fs::path saved = platform::PathFromUtf8(local.GetSavePath());
        std::error_code error;
        fs::remove_all(staging, error);   // what a stopped copy left
        // A configuration that was never backed up has no save folder. It is shared all the same,
        // with nothing copied.
        const bool hasSaved = !local.GetSavePath().empty() && fs::is_directory(saved, error);
        // symlink_status does not follow links, so even a link that leads nowhere counts as
        // something in the way.
        if (fs::exists(fs::symlink_status(target, error))) {
            // Copied whole by a call that was stopped before the catalogue named it: use it.
            if (!hasSaved || !SameTree(saved, target))
                return Refuse("The shared folder has a folder called " + name +
                              " already (saved settings of a configuration shared before?), so " + name +
                              " stays this machine's own. Move that folder away, or rename " + name + ", to share it.");
        } else if (hasSaved) {
            std::string why;
            if (!CopyTree(saved, staging, step, why)) {
                fs::remove_all(staging, error);
                return Refuse("The saved settings in " + local.GetSavePath() + " could not be copied into " +
                              settings->folder + " (" + why + "), so " + name + " stays this machine's own.");
            }
            // Until this rename the save folder's real name does not exist, so whatever is found
            // under it is a finished copy and never a half-made one.
            fs::rename(staging, target, error);
            if (error) {
                const std::string why = error.message();
                fs::remove_all(staging, error);
                return Refuse("The copy of the saved settings could not take its place in " + settings->folder + " (" +
                              why + "), so " + name + " stays this machine's own.");
            }
        }

        CatalogueEntry entry;
        entry.id = NewEntryId(settings->machineId);
        entry.name = name;
        entry.isDirectory = local.GetIsDirectory() != 0;
        entry.singleFileName = entry.isDirectory ? std::string() : local.GetSingleFileName();
        entry.source = source;
        entry.saveFolder = name;
        MarkChanged(entry, settings->machineId, settings->machine, CurrentTimeText());
        // The source goes first, so that the entry never lacks its source on this machine.
        if (result.machineOnly) {
            settings->sources[entry.id] = sourceFolder;
            // The copied folder stays after a refusal here or at the catalogue. The next call
            // finds it, and SameTree accepts it as long as the saved settings have not changed.
            if (!SaveShareSettings(workingDirectory, *settings))
                return Refuse("This machine's sharing file could not be written, so " + name +
                              " stays this machine's own.");
        }
        catalogue->entries.push_back(entry);
        if (!WriteCatalogue(settings->folder, *catalogue, nullptr, settings->ownCatalogue)) {
            // Takes back the source recorded above, as no entry with this id came to be. For a
            // portable source nothing was recorded, erase returns 0 and the file is not written
            // again.
            if (settings->sources.erase(entry.id) > 0)
                SaveShareSettings(workingDirectory, *settings);
            return Refuse("The catalogue in " + settings->folder + " could not be written, so " + name +
                          " stays this machine's own.");
        }
    }

    // From here on the configuration is shared, even if this step fails. The refusal then only
    // reports the remaining local record, and the next call comes back here through MadeFrom.
    if (auto why = forget())
        return Refuse(name + " is shared now, but this machine's own " + name +
                      " could not be taken out of Brindlecast.ini (" + *why +
                      "). Share it again to finish: nothing is copied twice.");
    // The shared save folder is whole: the working folder's own save folder can go.
    const std::string ownSaveFolder = rules::SaveFolderFor(workingDirectory, name);
    if (!local.GetSavePath().empty() && platform::IsDirectory(local.GetSavePath())) {
        std::error_code error;
        // Only the folder the working folder itself gives this name is deleted, and only while the
        // shared one exists. A save path elsewhere is kept and reported in leftOver.
        if (local.GetSavePath() == ownSaveFolder && platform::IsDirectory(result.saveFolder))
            fs::remove_all(platform::PathFromUtf8(local.GetSavePath()), error);
        if (error || platform::PathExists(local.GetSavePath()))
            result.leftOver = local.GetSavePath();
    }
    return result;
}

ExistingShared ShareExistingByName(const std::string& workingDirectory, const std::string& name,
                                   const std::string& windowLockName) {
    // Held throughout: the window writes the whole of Brindlecast.ini back when it closes.
    CInstanceLock lock(windowLockName);
    if (lock.AlreadyExists())
        return Refuse("Brindlecast's window is open, so Brindlecast.ini was left as it is: close it and share " + name +
                      " again.");
    ProgramCollection collection;
    if (auto problem = ReadWhole(collection, rules::IniPathFor(workingDirectory)))
        return Refuse("Nothing was shared: " + *problem + ".");
    const CProgramElement* record = collection.FindByName(name);
    // The spelling must match exactly, as ForgetInConfigFile demands later; otherwise the
    // configuration would be shared but its record never removed.
    if (!record || record->GetOptionName() != name)
        return Refuse("This machine has no configuration of its own called \"" + name + "\".");
    const CProgramElement local = *record;
    return ShareExisting(workingDirectory, local, [&] { return ForgetInConfigFile(workingDirectory, name); });
}

// Reads the file afresh, so that the other records are written back as they are on disk now. Takes
// no lock itself.
std::optional<std::string> ForgetInConfigFile(const std::string& workingDirectory, const std::string& name) {
    const std::string iniPath = rules::IniPathFor(workingDirectory);
    ProgramCollection current;
    if (auto problem = ReadWhole(current, iniPath))
        return problem;
    CProgramElement* record = current.FindByName(name);
    // A record that is already gone counts as success, so repeating the call does no harm.
    if (!record || record->GetOptionName() != name)
        return std::nullopt;
    current.Remove(current.IndexOf(record), true);
    const ConfigSaveResult saved = SaveConfigFileReporting(current, iniPath);
    if (!saved.saved)
        return saved.reason;
    return std::nullopt;
}

} // namespace sharing
