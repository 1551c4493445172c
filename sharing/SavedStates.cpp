/*
 * Records what a BACKUP left in a save folder, and later tells whether that folder has arrived
 * whole on another machine. WriteSavedState stores a state as a text file named by RecordId, and
 * SetSavedStateKey puts the same id into the catalogue entry; both must be given the same state,
 * or the entry names a record that is not there. ArrivalProblem goes the other way: it splits the
 * key, loads the record through ReadSavedState and compares it with what FilesOf finds on disk.
 * The files are the only state; nothing is cached between calls.
 */
#include "sharing/SavedStates.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>
#include <vector>

#include "operations/SaveManifest.h"
#include "platform/AtomicFile.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"
#include "platform/PathRules.h"
#include "platform/Sha256.h"
#include "platform/Utf8.h"
#include "rules/PortableNames.h"
#include "sharing/EngineFiles.h"

namespace sharing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHeader = "Brindlecast saved state 1";
// RecordsFolder and SavedStatesOf both build on this name and on the ".saves" ending, so a change
// to either has to reach both.
constexpr const char* kStatesFolder = "Brindlecast.machines";
constexpr const char* kSavedKey = "saved";

std::string Join(const std::string& folder, const std::string& leaf) {
    return platform::JoinPath(folder, leaf, platform::HostPathStyle());
}

constexpr std::size_t kRecordsKept = 8;   // per machine and configuration

std::string RecordsFolder(const std::string& sharedFolder, const std::string& machine) {
    return Join(Join(sharedFolder, kStatesFolder), rules::MakePortableName(machine) + ".saves");
}

// Reads the text WriteSavedState makes. Keys it does not know are skipped, but a line without '=',
// even an empty one, makes the whole text invalid, and so does a malformed file line.
std::optional<SavedState> ParseState(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    // Lines are written with "\r\n" and getline leaves the '\r' on, so the header is accepted with
    // it or without it.
    if (!std::getline(in, line) || (line != kHeader && line != std::string(kHeader) + "\r"))
        return std::nullopt;
    SavedState state;
    bool ended = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "end") {
            ended = true;
            break;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            return std::nullopt;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "machine") {
            state.machine = value;
        } else if (key == "at") {
            state.at = value;
        } else if (key == "entry") {
            state.entryId = value;
        } else if (key == "folder") {
            state.folder = value;
        } else if (key == "file" || key == "was") {
            // SIZE HASH PATH
            const std::size_t first = value.find(' ');
            // The path is everything after the second blank. For "12 ab save.dat" the blanks are
            // at 2 and 5, which gives the size "12", the hash "ab" and the path "save.dat".
            const std::size_t second = first == std::string::npos ? first : value.find(' ', first + 1);
            if (second == std::string::npos)
                return std::nullopt;
            const std::string size = value.substr(0, first);
            // Nineteen digits reach at most 9999999999999999999, which is below the 64-bit limit
            // of 18446744073709551615, so stoull cannot throw on what passes here.
            if (size.empty() || size.size() > 19 || size.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            auto path = operations::PercentUnescaped(value.substr(second + 1));
            if (!path || path->empty())
                return std::nullopt;
            (key == "file" ? state.files : state.replaced)[*path] =
                SavedFile{std::stoull(size), value.substr(first + 1, second - first - 1)};
        }
    }
    // A state cut short (the engine brings a file whole, but a hand copy may not) is no state.
    if (!ended || state.machine.empty() || state.at.empty())
        return std::nullopt;
    return state;
}

std::string TimeText(const std::string& stamp) {
    // "YYYY-MM-DDTHH:MM:SSZ" has 20 characters, with the date in the first 10 and the time in the
    // 8 from index 11. A stamp of another shape is shown as it is.
    if (stamp.size() == 20 && stamp[10] == 'T' && stamp.back() == 'Z')
        return stamp.substr(0, 10) + " " + stamp.substr(11, 8) + " UTC";
    return stamp;
}

} // namespace

std::optional<std::string> FileHash(const std::string& path) {
    return operations::Sha256OfFile(platform::PathFromUtf8(path));
}

std::optional<std::map<std::string, SavedFile>> FilesOf(const std::string& folder) {
    std::map<std::string, SavedFile> files;
    const fs::path root = platform::PathFromUtf8(folder);
    std::error_code error;
    if (!fs::is_directory(root, error))
        return std::nullopt;
    for (fs::recursive_directory_iterator it(root, error), end; it != end; it.increment(error)) {
        if (error)
            return std::nullopt;
        const std::string name = platform::Utf8FromPath(it->path().filename());
        // The sync engine's own files are no part of a BACKUP; counted here, they would show up as
        // files no record knows.
        if (IsEngineTemporaryName(name) || ParseConflictName(name))
            continue;
        if (!it->is_regular_file(error))
            continue;
        const auto hash = operations::Sha256OfFile(it->path());
        const auto size = it->file_size(error);
        if (!hash || error)
            return std::nullopt;
        std::string relative = platform::Utf8FromPath(it->path().lexically_relative(root));
        // Records are compared between systems, so their paths need one separator.
        std::replace(relative.begin(), relative.end(), '\\', '/');
        files[relative] = SavedFile{size, *hash};
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop as if all
    // had been read. Without this check a partial list would pass for the whole folder.
    if (error)
        return std::nullopt;
    return files;
}

// Hashes entry, time and machine, with line breaks between them so that neighbouring fields cannot
// run together. ReadSavedState computes the id again from the record's content, so a change to
// this text or to the length of 24 makes every existing record unreadable by its name. The file
// lists do not enter into it.
std::string RecordId(const SavedState& state) {
    platform::Sha256 sha;
    const std::string text = state.entryId + "\n" + state.at + "\n" + state.machine;
    sha.Add(text.data(), text.size());
    return sha.Hex().substr(0, 24);
}

namespace {

std::optional<SavedState> ReadRecordFile(const std::string& path) {
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return ParseState(text.str());
}

// Every record of one machine, with its file.
std::vector<std::pair<std::string, SavedState>> RecordsIn(const std::string& folder) {
    std::vector<std::pair<std::string, SavedState>> records;
    std::vector<platform::DirectoryEntry> files;
    platform::ListDirectory(folder, files);
    for (const auto& file : files) {
        if (file.isFolder || IsEngineTemporaryName(file.name) || ParseConflictName(file.name))
            continue;
        const std::string path = Join(folder, file.name);
        // A file that does not parse is left out without failing the rest, so WriteSavedState
        // neither counts nor removes it.
        if (auto state = ReadRecordFile(path))
            records.emplace_back(path, std::move(*state));
    }
    return records;
}

} // namespace

std::optional<SavedState> ReadSavedState(const std::string& sharedFolder, const std::string& machine,
                                         const std::string& recordId) {
    // The id comes from catalogue text and becomes a file name. RecordId makes only hex digits, so
    // a separator or a dot means it is no record, and refusing it keeps the path inside the
    // machine's folder.
    if (recordId.empty() || recordId.find_first_of("/\\.") != std::string::npos)
        return std::nullopt;
    auto state = ReadRecordFile(Join(RecordsFolder(sharedFolder, machine), recordId));
    // The folder is found by the portable form of the machine's name and the file by its name
    // alone, so the content must confirm both.
    if (state && (state->machine != machine || RecordId(*state) != recordId))
        return std::nullopt;
    return state;
}

std::vector<SavedState> SavedStatesOf(const std::string& sharedFolder, const std::string& saveFolder) {
    std::map<std::string, SavedState> latest;   // by machine
    std::vector<platform::DirectoryEntry> machines;
    const std::string folder = Join(sharedFolder, kStatesFolder);
    platform::ListDirectory(folder, machines);
    for (const auto& machine : machines) {
        if (!machine.isFolder || !machine.name.ends_with(".saves"))
            continue;
        for (auto& [path, state] : RecordsIn(Join(folder, machine.name))) {
            // Compares with the name the save folder had when the BACKUP was made, letter case
            // included, not with what an entry calls it now.
            if (state.folder != saveFolder)
                continue;
            auto& kept = latest[state.machine];
            // A new map slot has an empty time, which is less than that of any parsed record, as
            // ParseState refuses an empty one. Stamps of the fixed format sort by time when
            // compared as text.
            if (kept.at < state.at)
                kept = std::move(state);
        }
    }
    std::vector<SavedState> states;
    for (auto& [machine, state] : latest)
        states.push_back(std::move(state));
    // Newest first; the machine name settles equal times, so the order does not depend on how the
    // folders were listed.
    std::sort(states.begin(), states.end(),
              [](const SavedState& a, const SavedState& b) { return std::tie(a.at, a.machine) > std::tie(b.at, b.machine); });
    return states;
}

bool WriteSavedState(const std::string& sharedFolder, const SavedState& state) {
    const std::string folder = RecordsFolder(sharedFolder, state.machine);
    std::error_code error;
    fs::create_directories(platform::PathFromUtf8(folder), error);
    // These four values go in unescaped, so none may hold a line break. Only the file paths are
    // escaped.
    std::string text = std::string(kHeader) + "\r\nmachine=" + state.machine + "\r\nat=" + state.at + "\r\nentry=" +
                       state.entryId + "\r\nfolder=" + state.folder + "\r\n";
    for (const auto& [path, saved] : state.files)
        text += "file=" + std::to_string(saved.size) + " " + saved.hash + " " + operations::PercentEscaped(path) + "\r\n";
    for (const auto& [path, saved] : state.replaced)
        text += "was=" + std::to_string(saved.size) + " " + saved.hash + " " + operations::PercentEscaped(path) + "\r\n";
    // ParseState needs this last line to tell a whole record from one cut short.
    text += "end\r\n";
    // The new record must be in place before old ones are dropped, so a failed write costs none of
    // them.
    if (platform::WriteFileAtomically(Join(folder, RecordId(state)), text) != platform::AtomicWriteResult::Written)
        return false;
    std::vector<std::pair<std::string, std::string>> same;   // (time, file) of this configuration
    for (const auto& [path, old] : RecordsIn(folder))
        if (old.entryId == state.entryId)
            same.emplace_back(old.at, path);
    std::sort(same.begin(), same.end(), std::greater<>());
    // Sorted newest first, so with 10 records those at index 8 and 9 go. A failed removal does not
    // change the result; the next write for this configuration tries again.
    for (std::size_t i = kRecordsKept; i < same.size(); ++i)
        fs::remove(platform::PathFromUtf8(same[i].second), error);
    return true;
}

std::string SavedStateKey(const CatalogueEntry& entry) {
    for (const auto& [key, value] : entry.otherKeys)
        if (key == kSavedKey)
            return value;
    return {};
}

void SetSavedStateKey(CatalogueEntry& entry, const SavedState& state) {
    // The machine comes last because its name may hold blanks; the time and the id must not, as
    // ParseSavedKey splits at the first two.
    const std::string value = state.at + " " + RecordId(state) + " " + state.machine;
    for (auto& [key, old] : entry.otherKeys) {
        if (key == kSavedKey) {
            // Replaced where it stands, so the entry keeps one such key and the order of its keys.
            old = value;
            return;
        }
    }
    entry.otherKeys.emplace_back(kSavedKey, value);
}

namespace {

// The `saved=` key's three parts: "TIME RECORD MACHINE" (the machine's name may hold blanks).
struct SavedKey {
    std::string at, record, machine;
};
std::optional<SavedKey> ParseSavedKey(const CatalogueEntry& entry) {
    const std::string key = SavedStateKey(entry);
    const std::size_t blank = key.find(' ');
    const std::size_t second = blank == std::string::npos ? blank : key.find(' ', blank + 1);
    // An entry without the key gives an empty string and ends here too, so callers cannot tell a
    // missing key from a malformed one.
    if (second == std::string::npos)
        return std::nullopt;
    return SavedKey{key.substr(0, blank), key.substr(blank + 1, second - blank - 1), key.substr(second + 1)};
}

} // namespace

std::optional<std::string> MissingRecord(const std::string& sharedFolder, const CatalogueEntry& entry) {
    const auto key = ParseSavedKey(entry);
    if (!key)
        return std::nullopt;
    const auto& [at, record, machine] = *key;
    if (record.empty() || record.find_first_of("/\\.") != std::string::npos)
        return std::nullopt;
    // Only the file's presence counts here. A record that is there but does not parse is left to
    // ArrivalProblem, which reports it as not yet come.
    if (platform::PathExists(Join(RecordsFolder(sharedFolder, machine), record)))
        return std::nullopt;
    return "the BACKUP record from " + machine + " at " + TimeText(at) + " was not found";
}

std::optional<std::string> ArrivalProblem(const std::string& sharedFolder, const CatalogueEntry& entry) {
    const auto key = ParseSavedKey(entry);
    if (!key)
        return std::nullopt;
    const auto& [at, record, machine] = *key;
    const std::string arriving = "the BACKUP from " + machine + " at " + TimeText(at) + " is still arriving";
    const auto state = ReadSavedState(sharedFolder, machine, record);
    if (!state || state->at != at)
        return arriving + " (the record of its files has not come yet)";
    // Looks under the entry's present folder name, not state->folder, which holds the name at the
    // time of the BACKUP and may be out of date after a rename.
    const auto files = FilesOf(Join(sharedFolder, entry.saveFolder));
    if (!files)
        return arriving + " (its save folder " + Join(sharedFolder, entry.saveFolder) + " cannot be read whole yet)";
    // Missing, or still as it was before the BACKUP replaced it: the BACKUP has not come whole.
    // A file that is neither the BACKUP's nor the one it replaced was put there by the user.
    const auto isOld = [&](const std::string& path, const SavedFile& file) {
        const auto old = state->replaced.find(path);
        return old != state->replaced.end() && old->second == file;
    };
    std::size_t missing = 0, old = 0, stale = 0;
    // Each recorded file falls under one case: absent is missing, unchanged since before the
    // BACKUP is old, and all else counts as here, including a file the user has edited since.
    for (const auto& [path, saved] : state->files) {
        const auto found = files->find(path);
        if (found == files->end())
            ++missing;
        else if (!(found->second == saved) && isOld(path, found->second))
            ++old;
    }
    // The other direction: files the BACKUP no longer has, yet still present exactly as they were
    // before it. An extra file that differs from the replaced one is the user's and holds nothing
    // back.
    for (const auto& [path, file] : *files)
        if (!state->files.count(path) && isOld(path, file))
            ++stale;
    if (missing + old + stale == 0)
        return std::nullopt;
    const std::size_t total = state->files.size();
    const auto files_ = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); };
    // A file is counted as missing or old but not both, so the subtraction cannot go below zero.
    // With 5 files, 1 missing, 1 old and 1 stale, the text reads "3 of its 5 files are here, 1 not
    // yet, 1 still as they were before it, and 1 file it removed is still there".
    std::string detail = std::to_string(total - missing - old) + " of its " + files_(total) + " are here";
    if (missing)
        detail += ", " + std::to_string(missing) + " not yet";
    if (old)
        detail += ", " + std::to_string(old) + " still as they were before it";
    if (stale)
        detail += ", and " + files_(stale) + " it removed " + (stale == 1 ? "is" : "are") + " still there";
    return arriving + " (" + detail + ")";
}

} // namespace sharing
