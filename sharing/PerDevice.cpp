/*
 * Keeps the list of per-device files in a catalogue entry and splits or joins the configuration's
 * files by it. The marks are text in the entry's other keys, and they are checked again whenever
 * they are read, since another machine may have written them. A backup sends each live file to one
 * of two staging folders by IsMarked; a restore lays the common files down first and the group's
 * marked copies over them. Helpers that touch files return the failure as text, empty on success,
 * so callers stop at the first text that is not empty. MarkPerDevice changes only the catalogue
 * and moves no files.
 */
#include "sharing/PerDevice.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "platform/FileSystem.h"
#include "platform/PathRules.h"
#include "platform/TemporaryFiles.h"
#include "platform/DeviceModel.h"
#include "platform/Utf8.h"
#include "rules/ConfigurationRules.h"
#include "sharing/EngineFiles.h"

namespace sharing {
namespace {

namespace fs = std::filesystem;

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

std::string Join(const std::string& folder, const std::string& leaf) {
    return platform::JoinPath(folder, leaf, platform::HostPathStyle());
}

// Only ASCII letters are folded, without regard to the locale, so the bytes of other UTF-8
// characters are compared as they are and every machine gets the same answer.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The pointer leads into the entry's own list, so it must not be used after SetValue has added or
// erased a key. If a key is there twice, the first one counts.
const std::string* ValueOf(const CatalogueEntry& entry, const std::string& key) {
    for (const auto& [name, value] : entry.otherKeys)
        if (name == key)
            return &value;
    return nullptr;
}

// An empty value removes the key instead of storing it empty. An existing key keeps its place and
// a new one goes to the end, so the order of the other keys stays as it was.
void SetValue(CatalogueEntry& entry, const std::string& key, const std::string& value) {
    auto it = std::find_if(entry.otherKeys.begin(), entry.otherKeys.end(), [&](const auto& kv) { return kv.first == key; });
    if (value.empty()) {
        if (it != entry.otherKeys.end())
            entry.otherKeys.erase(it);
        return;
    }
    if (it != entry.otherKeys.end())
        it->second = value;
    else
        entry.otherKeys.emplace_back(key, value);
}

// Empty levels are kept for the caller to judge: "a//b" gives "a", "" and "b", and an empty path
// gives one empty level. CheckedMark refuses them, while MarkFromTyped drops them.
std::vector<std::string> SplitLevels(std::string_view path) {
    std::vector<std::string> levels;
    std::string level;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            levels.push_back(level);
            level.clear();
        } else {
            level += c;
        }
    }
    levels.push_back(level);
    return levels;
}

// A mark as kept: levels that every machine, Windows included, can name as they are.
std::optional<std::string> CheckedMark(std::string_view mark, std::string& problem) {
    // Both separators split levels but the result is joined with '/', so "cfg\video.cfg" comes
    // back as "cfg/video.cfg". PerDeviceMarks compares the result with its input to find marks
    // written any other way.
    const std::vector<std::string> levels = SplitLevels(mark);
    std::string joined;
    for (const std::string& level : levels) {
        if (level.empty() || level == "." || level == "..") {
            problem = "\"" + std::string(mark) + "\" is not a path below the live folder";
            return std::nullopt;
        }
        if (auto refusal = rules::FolderNameRefusal(level, platform::kWindowsPaths)) {
            problem = "\"" + std::string(mark) + "\" cannot be a file name on every machine (" + *refusal + ")";
            return std::nullopt;
        }
        joined += (joined.empty() ? "" : "/") + level;
    }
    return joined;
}

// The path of `relative` ('/' between levels) below `folder`, in the host's spelling.
fs::path Below(const std::string& folder, const std::string& relative) {
    return platform::PathFromUtf8(folder) / platform::PathFromUtf8(relative);
}

std::string RelativeText(const fs::path& path, const fs::path& root) {
    // Works on the text of the paths only, so a link on the way is not resolved and `path` must
    // begin with `root`, as the paths of a walk started at `root` do. The separators become '/'
    // because IsMarked compares with marks written that way.
    std::string text = platform::Utf8FromPath(path.lexically_relative(root));
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Removes a folder of ours with everything in it; read-only files (a copy keeps the mode of the
// settings it copied) are made writable first, as Windows will not remove them otherwise.
void RemoveAll(const fs::path& folder) {
    // Asks about the entry itself and not what a link points to, so a link whose target is gone
    // still counts as there.
    std::error_code error;
    if (!fs::exists(fs::symlink_status(folder, error)))
        return;
    // Links are passed over because changing permissions follows a link and would alter a file
    // outside this folder. The function reports nothing, so a caller that needs the folder gone
    // has to look afterwards, as FreshFolder does.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (!it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, error);
    fs::remove_all(folder, error);
}

// Makes `folder` an empty folder.
std::string FreshFolder(const std::string& folder) {
    const fs::path path = platform::PathFromUtf8(folder);
    RemoveAll(path);
    std::error_code error;
    // RemoveAll gives no result, so what is still there shows that it failed. Going on would mix
    // files of an earlier run into the new copy.
    if (fs::exists(fs::symlink_status(path, error)))
        return "\"" + folder + "\" could not be removed";
    fs::create_directories(path, error);
    if (error)
        return "\"" + folder + "\" could not be made: " + error.message();
    return {};
}

// Copies one entry of a tree (a file with its time, or a link as a link) to `to`, replacing what
// is there. The time matters: BACKUP tells an unchanged file by it.
std::string CopyEntry(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    if (error)
        return "\"" + platform::Utf8FromPath(to.parent_path()) + "\" could not be made: " + error.message();
    // A folder can stand where a file is to go, when a name changed its kind between the common
    // files and the group's copies; it goes with all it holds.
    if (fs::is_directory(fs::symlink_status(to, error)))
        RemoveAll(to);
    else if (fs::exists(fs::symlink_status(to, error))) {
        fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, error);
        fs::remove(to, error);
    }
    // Looking for a target that does not exist can leave an error behind, which must not be taken
    // for a failed copy. A target that could not be removed is still reported, because the copy
    // below refuses to overwrite.
    error.clear();
    if (fs::is_symlink(fs::symlink_status(from, error)))
        fs::copy_symlink(from, to, error);
    else if (fs::copy_file(from, to, fs::copy_options::none, error))
        fs::last_write_time(to, fs::last_write_time(from, error), error);
    return error ? "\"" + platform::Utf8FromPath(from) + "\" could not be copied: " + error.message() : std::string();
}

// Copies what the folder `from` holds into `to`: folders, files with their times, links as links.
std::string CopyTree(const fs::path& from, const fs::path& to) {
    // The whole tree is listed before anything is written, so a folder that cannot be read is
    // reported with nothing copied, and the walk never meets its own copies.
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::recursive_directory_iterator it(from, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    if (error)
        return "\"" + platform::Utf8FromPath(from) + "\" could not be read: " + error.message();
    for (const fs::directory_entry& entry : entries) {
        const fs::path target = to / entry.path().lexically_relative(from);
        // is_directory follows links, so the second test is what sends a link to a folder to
        // CopyEntry, which copies it as a link. The walk does not enter such links either. Folders
        // are made here in their own right, so empty ones are kept.
        if (entry.is_directory(error) && !entry.is_symlink(error)) {
            fs::create_directories(target, error);
            if (error)
                return "\"" + platform::Utf8FromPath(target) + "\" could not be made: " + error.message();
        } else if (std::string why = CopyEntry(entry.path(), target); !why.empty()) {
            return why;
        }
    }
    return {};
}

// Files of a tree as the copies see them: our own and the engine's temporaries and the engine's
// conflict copies are never anyone's settings.
bool SkippedName(const std::string& name) {
    return platform::IsTemporaryFileName(name) || IsEngineTemporaryName(name) || ParseConflictName(name).has_value();
}

} // namespace

bool IsSteamDeckProduct(std::string_view productName) {
    return productName == "Jupiter" || productName == "Galileo";
}

std::string ProposedDeviceGroup(const std::string& machineName, const std::string& dmiProductNameFile) {
    if (IsSteamDeckProduct(platform::ProductName(dmiProductNameFile)))
        return kSteamDeckGroup;
    return machineName;
}

// The tests run from the plainest to the most special and the first that fails gives the message.
// A name that CleanMachineName would alter is refused, not quietly altered, so the group is stored
// exactly as it was given.
std::optional<std::string> DeviceGroupRefusal(const std::string& group) {
    // The group is a folder of every machine's shared folder, and a value of Brindlecast.share.
    if (group.find_first_of("\r\n") != std::string::npos || CleanMachineName(group) != group || group.empty())
        return "\"" + group + "\" cannot be a device group: use letters, digits and blanks, without \\ / : * ? \" < > | = [ ]";
    if (auto refusal = rules::FolderNameRefusal(group, platform::kWindowsPaths))
        return "\"" + group + "\" cannot be a device group, since it must be a folder name on every machine: " + *refusal;
    if (auto refusal = rules::ConfigurationNameRefusal(group))
        return "\"" + group + "\" cannot be a device group: " + *refusal;
    return std::nullopt;
}

std::string DeviceGroupOf(const ShareSettings& settings) {
    return settings.device.empty() ? settings.machine : settings.device;
}

// A missing or empty value gives an empty list, which is not the same as the nothing returned for
// an unusable one; callers must keep the two apart. One bad path refuses the whole value, so no
// caller works with half of the marks.
std::optional<std::vector<std::string>> PerDeviceMarks(const CatalogueEntry& entry, std::string* problem) {
    std::vector<std::string> marks;
    const std::string* value = ValueOf(entry, kPerDeviceKey);
    if (!value || value->empty())
        return marks;
    std::size_t start = 0;
    // The `<=` lets an empty piece after a final '|' be seen and refused: in "a|" the second round
    // starts at 2, the size, and finds "". In "a|b" the start after the last piece is 4, past the
    // size of 3, and the loop ends.
    while (start <= value->size()) {
        std::size_t end = value->find('|', start);
        if (end == std::string::npos)
            end = value->size();
        std::string why;
        const auto mark = CheckedMark(std::string_view(*value).substr(start, end - start), why);
        // The second test refuses a path that is usable but not in the one spelling marks have,
        // such as one with '\' between levels. `why` is empty then, so the message names the
        // spelling as the reason.
        if (!mark || *mark != value->substr(start, end - start)) {
            if (problem)
                *problem = "the per-device files of " + entry.name + " in the catalogue cannot be used (" +
                           (why.empty() ? "\"" + value->substr(start, end - start) + "\" is not written as a mark" : why) +
                           ")";
            return std::nullopt;
        }
        marks.push_back(*mark);
        start = end + 1;
    }
    return marks;
}

// Nothing is escaped, so a mark holding '|' would be read back as two. Pass marks that came from
// MarkFromTyped or PerDeviceMarks.
void SetPerDeviceMarks(CatalogueEntry& entry, const std::vector<std::string>& marks) {
    std::string value;
    for (const std::string& mark : marks)
        value += (value.empty() ? "" : "|") + mark;
    SetValue(entry, kPerDeviceKey, value);
}

std::optional<std::string> MarkFromTyped(const std::string& typed, std::string& problem) {
    const bool drive = typed.size() > 2 && typed[1] == ':' && (typed[2] == '\\' || typed[2] == '/');
    // This has to come before the cleaning below, which drops empty levels and would turn
    // "/cfg/video.cfg" into the relative "cfg/video.cfg".
    if (!typed.empty() && (typed.front() == '/' || typed.front() == '\\' || drive)) {
        problem = "\"" + typed + "\" is not relative to the live folder: give the path below it (graphics.ini, "
                  "cfg/video.cfg)";
        return std::nullopt;
    }
    std::string cleaned;
    // "./cfg//video.cfg/" becomes "cfg/video.cfg". A ".." level is kept on purpose, so that
    // CheckedMark refuses the path instead of a different file being marked.
    for (const std::string& level : SplitLevels(typed)) {
        if (level.empty() || level == ".")
            continue;
        cleaned += (cleaned.empty() ? "" : "/") + level;
    }
    if (cleaned.empty()) {
        problem = "\"" + typed + "\" names no file below the live folder";
        return std::nullopt;
    }
    return CheckedMark(cleaned, problem);
}

bool IsMarked(std::string_view relative, const std::vector<std::string>& marks) {
    for (const std::string& mark : marks) {
        if (SameIgnoringCase(relative, mark))
            return true;
        // The character after the mark must be '/', so the mark "cfg" covers "cfg/video.cfg" but
        // not "cfg2/video.cfg". The size test comes first and keeps the index inside the text.
        if (relative.size() > mark.size() && relative[mark.size()] == '/' &&
            SameIgnoringCase(relative.substr(0, mark.size()), mark))
            return true;
    }
    return false;
}

void UniteMarks(CatalogueEntry& into, const CatalogueEntry& from) {
    auto mine = PerDeviceMarks(into);
    const auto theirs = PerDeviceMarks(from);
    if (!mine || !theirs)
        return;   // unusable marks are left as they are, for the check where they are used
    // Spellings that differ only in ASCII case are one mark and the one in `into` stays:
    // "a.ini|b.ini" united with "B.INI|c.ini" gives "a.ini|b.ini|c.ini".
    for (const std::string& mark : *theirs)
        if (std::none_of(mine->begin(), mine->end(), [&](const std::string& m) { return SameIgnoringCase(m, mark); }))
            mine->push_back(mark);
    SetPerDeviceMarks(into, *mine);
    // A companion folder already chosen in `into` is kept, since group copies may be in it; the
    // other entry's is taken only where `into` has no usable one.
    if (DevicesFolderOf(into).empty())
        SetValue(into, kDevicesFolderKey, DevicesFolderOf(from));
}

// The value becomes part of a path below the shared folder, so one that is not a plain name counts
// as none chosen.
std::string DevicesFolderOf(const CatalogueEntry& entry) {
    const std::string* value = ValueOf(entry, kDevicesFolderKey);
    return value && IsPlainName(*value) ? *value : std::string();
}

// Compares with the save folders of all entries, this one's included, and with the companions of
// the others. For the save folder "Game" it tries "Game.devices", then "Game 2.devices", "Game
// 3.devices" and so on. Only the catalogue is asked, not the disk, and case is ignored because
// some systems hold such names as one folder.
std::string ChooseDevicesFolder(const Catalogue& catalogue, const CatalogueEntry& entry) {
    const auto taken = [&](const std::string& name) {
        return std::any_of(catalogue.entries.begin(), catalogue.entries.end(), [&](const CatalogueEntry& other) {
            return SameIgnoringCase(other.saveFolder, name) ||
                   (other.id != entry.id && SameIgnoringCase(DevicesFolderOf(other), name));
        });
    };
    std::string name = entry.saveFolder + kDevicesFolderSuffix;
    for (unsigned n = 2; taken(name); ++n)
        name = entry.saveFolder + " " + std::to_string(n) + kDevicesFolderSuffix;
    return name;
}

// The result is relative to the shared folder and is empty while no companion is chosen;
// StageRestore takes an empty group folder as a group without copies.
std::string GroupFolderName(const CatalogueEntry& entry, const std::string& group) {
    const std::string devices = DevicesFolderOf(entry);
    return devices.empty() ? std::string() : Join(devices, group);
}

// The live folder is not touched here. When `problem` is set the staging folder may be half filled
// and must not be restored from. A common or group folder that does not exist is no failure and
// simply adds nothing.
StagedRestore StageRestore(const std::string& commonFolder, const std::string& groupFolder,
                           const std::vector<std::string>& marks, const std::string& staging) {
    StagedRestore staged;
    if (std::string why = FreshFolder(staging); !why.empty()) {
        staged.problem = why;
        return staged;
    }
    if (platform::IsDirectory(commonFolder)) {
        staged.problem = CopyTree(platform::PathFromUtf8(commonFolder), platform::PathFromUtf8(staging));
        if (!staged.problem.empty())
            return staged;
    }
    std::error_code error;
    const fs::path group = platform::PathFromUtf8(groupFolder);
    std::vector<fs::path> files;
    if (!groupFolder.empty() && fs::is_directory(group, error)) {
        for (fs::recursive_directory_iterator it(group, error), end; !error && it != end; it.increment(error)) {
            if (it->is_directory(error) && !it->is_symlink(error))
                continue;
            files.push_back(it->path());
        }
        if (error) {
            staged.problem = "\"" + groupFolder + "\" could not be read: " + error.message();
            return staged;
        }
    }
    // Sorted so that the copies and the list in `fromGroup` come in the same order on each run,
    // whatever order the system lists files in.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string relative = RelativeText(file, group);
        // Files whose mark was taken away can still lie in the group's folder, since unmarking
        // changes only the catalogue; they are passed over, so the common file stays in place.
        if (SkippedName(platform::Utf8FromPath(file.filename())) || !IsMarked(relative, marks))
            continue;
        if (std::string why = CopyEntry(file, Below(staging, relative)); !why.empty()) {
            staged.problem = why;
            return staged;
        }
        staged.fromGroup.push_back(relative);
    }
    // Lists marks, not single files: with "cfg" marked, one group copy "cfg/video.cfg" is enough
    // to keep "cfg" off the list, even if other files below it came from the common ones. A mark
    // found on neither side is in neither list.
    for (const std::string& mark : marks) {
        const bool own = std::any_of(staged.fromGroup.begin(), staged.fromGroup.end(),
                                     [&](const std::string& file) { return IsMarked(file, {mark}); });
        if (!own && fs::exists(fs::symlink_status(Below(staging, mark), error)))
            staged.fromCommon.push_back(mark);
    }
    return staged;
}

// On failure the text is returned and the two staging folders may be incomplete, so neither may
// replace a save then.
std::string StageBackup(const std::string& liveFolder, const std::vector<std::string>& marks,
                        const std::string& commonStaging, const std::string& deviceStaging) {
    for (const std::string* folder : {&commonStaging, &deviceStaging})
        if (std::string why = FreshFolder(*folder); !why.empty())
            return why;
    std::error_code error;
    const fs::path live = platform::PathFromUtf8(liveFolder);
    std::vector<fs::directory_entry> entries;
    for (fs::recursive_directory_iterator it(live, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    if (error)
        return "\"" + liveFolder + "\" could not be read: " + error.message();
    for (const fs::directory_entry& entry : entries) {
        const std::string relative = RelativeText(entry.path(), live);
        const bool folder = entry.is_directory(error) && !entry.is_symlink(error);
        if (folder) {
            // A marked folder is not made in the common files. CopyEntry makes it in the device
            // staging when a file below it is copied, so a marked folder without files ends up in
            // neither.
            if (!IsMarked(relative, marks))
                fs::create_directories(Below(commonStaging, relative), error);
            if (error)
                return "\"" + commonStaging + "\" could not be written: " + error.message();
            continue;
        }
        if (platform::IsTemporaryFileName(platform::Utf8FromPath(entry.path().filename())))
            continue;
        const std::string& target = IsMarked(relative, marks) ? deviceStaging : commonStaging;
        if (std::string why = CopyEntry(entry.path(), Below(target, relative)); !why.empty())
            return why;
    }
    return {};
}

// Reads the settings, brings the catalogue up to date, checks all the paths, and only then changes
// the entry and writes. Every refusal before the write leaves the stored marks as they were.
int MarkPerDevice(const std::string& workingDirectory, const std::string& name, const std::vector<std::string>& paths,
                  bool none, std::ostream& out, std::ostream& err) {
    std::string problem;
    auto settings = LoadShareSettings(workingDirectory, problem);
    if (!settings) {
        // An empty `problem` means there are no settings yet, which calls for other advice than
        // settings that cannot be read.
        if (problem.empty())
            err << "This working folder shares no folder yet: run --share FOLDER first.\n";
        else
            err << "Shared configurations cannot be used: " << problem << ".\n";
        return kFailure;
    }
    auto catalogue = SyncCatalogue(settings->folder, problem, settings->ownCatalogue);
    if (!catalogue) {
        err << "Shared configurations cannot be used: " << problem << ". Nothing was done.\n";
        return kFailure;
    }
    CatalogueEntry* entry = catalogue->FindLive(name);
    // The name must match to the letter, whatever looser match FindLive accepts. `entry` points
    // into `catalogue`, so the changes made through it below are what WriteCatalogue stores.
    if (!entry || entry->name != name) {
        err << "There is no shared configuration called \"" << name << "\". Only shared configurations have "
               "per-device files.\n";
        return kFailure;
    }
    auto marks = PerDeviceMarks(*entry, &problem);
    if (!marks) {
        err << "Nothing was changed: " << problem << ".\n";
        return kFailure;
    }
    std::vector<std::string> given;
    for (const std::string& typed : paths) {
        auto mark = MarkFromTyped(typed, problem);
        if (!mark) {
            err << "Nothing was changed: " << problem << ".\n";
            return kFailure;
        }
        // A configuration of one file has that file and nothing below it.
        if (!entry->isDirectory && !SameIgnoringCase(*mark, entry->singleFileName)) {
            err << "Nothing was changed: " << name << " is the one file " << entry->singleFileName
                << ", so only that file can be per-device.\n";
            return kFailure;
        }
        given.push_back(*mark);
    }
    std::vector<std::string> result = *marks;
    // Marks are compared whole: with "cfg" marked, --none with "cfg/video.cfg" removes nothing, as
    // only "cfg" itself would match. Paths given twice are added once.
    for (const std::string& mark : given) {
        const auto same = [&](const std::string& kept) { return SameIgnoringCase(kept, mark); };
        if (none)
            result.erase(std::remove_if(result.begin(), result.end(), same), result.end());
        else if (std::none_of(result.begin(), result.end(), same))
            result.push_back(mark);
    }
    // Without a difference the entry is neither stamped nor written, so a repeated command does
    // not look like a new change to the other machines.
    if (result == *marks) {
        out << "Nothing to change: " << name << " already has " << (result.empty() ? "no per-device files" : "these per-device files") << ".\n";
    } else {
        SetPerDeviceMarks(*entry, result);
        // Chosen only when there are marks and no usable folder yet. Removing the last mark leaves
        // the key, so files marked again later find the group copies where they were.
        if (!result.empty() && DevicesFolderOf(*entry).empty())
            SetValue(*entry, kDevicesFolderKey, ChooseDevicesFolder(*catalogue, *entry));
        // Stamped after the edits and before the write, so the marks and the record of who changed
        // them reach the disk together.
        MarkChanged(*entry, settings->machineId, settings->machine, CurrentTimeText());
        if (!WriteCatalogue(settings->folder, *catalogue, nullptr, settings->ownCatalogue)) {
            err << "The catalogue in " << settings->folder << " could not be written, so nothing was changed.\n";
            return kFailure;
        }
    }
    // The state is printed after a change and after "Nothing to change" alike. The folder named
    // need not exist yet, as this command makes none.
    if (result.empty()) {
        out << name << " has no per-device files: every machine restores the same files.\n";
    } else {
        out << "Per-device files of " << name << ":";
        for (const std::string& mark : result)
            out << ' ' << mark;
        out << ".\nEach device group keeps its own copies of them in "
            << Join(settings->folder, GroupFolderName(*entry, DeviceGroupOf(*settings))) << " (this machine's group, "
            << DeviceGroupOf(*settings) << ").\n";
    }
    return kSuccess;
}

} // namespace sharing

namespace sharing {

std::string CopyOneFile(const std::string& from, const std::string& to) {
    return CopyEntry(platform::PathFromUtf8(from), platform::PathFromUtf8(to));
}

// An empty name does nothing, so a caller can clean up without first asking whether it ever set a
// staging folder. Like RemoveAll it does not report a failure.
void RemoveFolder(const std::string& folder) {
    if (!folder.empty())
        RemoveAll(platform::PathFromUtf8(folder));
}

} // namespace sharing
