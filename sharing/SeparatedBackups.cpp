#include "sharing/SeparatedBackups.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/AtomicFile.h"
#include "platform/PathRules.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"
#include "rules/PortableNames.h"
#include "sharing/CatalogueMerge.h"
#include "sharing/EngineFiles.h"
#include "sharing/SavedStates.h"

namespace sharing {
namespace {

namespace fs = std::filesystem;

// Settings files are small; a save folder file larger than this is left where it is.
constexpr std::size_t kLargestCopied = std::size_t(1) << 30;

std::string Join(const std::string& folder, const std::string& leaf) {
    return platform::JoinPath(folder, leaf, platform::HostPathStyle());
}

std::string Folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string TimeText(const std::string& stamp) {
    if (stamp.size() == 20 && stamp[10] == 'T' && stamp.back() == 'Z')
        return stamp.substr(0, 10) + " " + stamp.substr(11, 8) + " UTC";
    return stamp;
}

enum class Record { None, Missing, Found };

// The record the entry's `saved=` names.
Record RecordOf(const std::string& sharedFolder, const CatalogueEntry& entry, SavedState& state) {
    const std::string key = SavedStateKey(entry);
    if (key.empty())
        return Record::None;
    const std::size_t blank = key.find(' ');
    const std::size_t second = blank == std::string::npos ? blank : key.find(' ', blank + 1);
    if (second == std::string::npos)
        return Record::Missing;
    auto found = ReadSavedState(sharedFolder, key.substr(second + 1), key.substr(blank + 1, second - blank - 1));
    if (!found || found->at != key.substr(0, blank))
        return Record::Missing;
    state = std::move(*found);
    return Record::Found;
}

struct Member {
    const CatalogueEntry* entry;
    SavedState state;      // no files for a live configuration that was never backed up
    bool recorded = false;
    std::string place;     // the folder its files belong in
};

// Configurations whose BACKUPs went into one folder `folder` (the records' spelling).
struct Group {
    std::string folder;
    std::vector<Member> members;
};

std::vector<Group> GroupsOf(const std::string& sharedFolder, const Catalogue& catalogue) {
    // Only a name the merge made, or a folder two entries name, can be such a folder: the records
    // of other entries are not read.
    std::unordered_map<std::string, int> named;
    for (const CatalogueEntry& entry : catalogue.entries)
        ++named[Folded(entry.saveFolder)];
    std::unordered_map<std::string, std::pair<Record, SavedState>> records;   // by entry id
    const auto recordOf = [&](const CatalogueEntry& entry) -> const std::pair<Record, SavedState>& {
        auto found = records.find(entry.id);
        if (found == records.end()) {
            SavedState state;
            const Record record = RecordOf(sharedFolder, entry, state);
            found = records.emplace(entry.id, std::make_pair(record, std::move(state))).first;
        }
        return found->second;
    };
    // A configuration never backed up that the merge told apart from another of its name has no
    // record to say where its folder came from: the name the merge gave it says.
    const auto toldApartFrom = [](const CatalogueEntry& entry) {
        const std::size_t from = entry.saveFolder.rfind(" (from ");
        return from == std::string::npos ? std::string() : Folded(entry.saveFolder.substr(0, from));
    };
    // The id of a version the merge split off names the configuration it came from; one made
    // apart under the same name has an id of its own.
    const auto madeApart = [](const CatalogueEntry& entry) { return entry.id.find('.') == std::string::npos; };
    std::set<std::string> folders;   // folded
    for (const CatalogueEntry& entry : catalogue.entries) {
        const std::string base = entry.deleted ? std::string() : toldApartFrom(entry);
        if (base.empty() && named[Folded(entry.saveFolder)] < 2)
            continue;
        const auto& [record, state] = recordOf(entry);
        if (record == Record::Found)
            folders.insert(Folded(state.folder));
        else if (record == Record::None && !base.empty() && madeApart(entry))
            folders.insert(base);
    }
    std::vector<Group> groups;
    for (const std::string& folded : folders) {
        Group group;
        bool waiting = false;
        for (const CatalogueEntry& entry : catalogue.entries) {
            const bool here = Folded(entry.saveFolder) == folded;
            const auto& [record, state] = recordOf(entry);
            if (record == Record::Missing) {
                waiting = waiting || here;   // whose files are there is not known yet
                continue;
            }
            Member member{&entry, state, record == Record::Found, entry.saveFolder};
            if (record == Record::Found) {
                if (Folded(state.folder) != folded)
                    continue;
                group.folder = state.folder;
            } else if (entry.deleted || !madeApart(entry) || !(here || toldApartFrom(entry) == folded)) {
                continue;
            } else {
                member.state.entryId = entry.id;   // never backed up: nothing in the folder is its own
            }
            if (entry.deleted) {
                if (!here)
                    continue;   // moved away before it was deleted: not in this folder
                member.place = FreeEntryName(
                    catalogue, rules::MakePortableName(entry.saveFolder + " (deleted on " +
                                                       CleanMachineName(entry.changedBy) + ")"));
            }
            group.members.push_back(std::move(member));
        }
        std::set<std::string> ids, places;
        bool live = false, recorded = false;
        for (const Member& member : group.members) {
            ids.insert(member.state.entryId);
            places.insert(Folded(member.place));
            live = live || !member.entry->deleted;
            recorded = recorded || member.recorded;
        }
        // BACKUPs of one configuration (its versions split by the merge) are not a mix: the
        // folder holds the latest of them, as it should.
        if (waiting || group.members.size() < 2 || ids.size() != group.members.size() ||
            places.size() != group.members.size() || !live || !recorded)
            continue;
        groups.push_back(std::move(group));
    }
    return groups;
}

std::string Origin(const Member& member) {
    return member.recorded ? member.state.machine + "'s BACKUP of " + TimeText(member.state.at) : "no BACKUP yet";
}

class Sorter {
public:
    Sorter(const std::string& sharedFolder, const std::string& machine, Group& group)
        : m_Shared(sharedFolder), m_Machine(machine), m_Group(group) {
        m_Pool.push_back(Join(sharedFolder, group.folder));
        for (const Member& member : group.members)
            if (std::find(m_Pool.begin(), m_Pool.end(), Place(member)) == m_Pool.end())
                m_Pool.push_back(Place(member));
    }

    // True when anything moved.
    bool Run() {
        bool changed = false;
        // A copy may wait for another member's copy that makes the file it replaces safe.
        for (std::size_t pass = 0; pass <= m_Group.members.size(); ++pass) {
            bool now = false;
            for (const Member& member : m_Group.members)
                if (Mine(member))
                    now = Fill(member) || now;
            changed = changed || now;
            if (!now)
                break;
        }
        for (const Member& member : m_Group.members)
            if (!member.entry->deleted)
                changed = Trim(member) || changed;
        return changed;
    }

private:
    std::string m_Shared;
    std::string m_Machine;
    Group& m_Group;
    std::vector<std::string> m_Pool;   // the folders the group's files can be in
    std::unordered_map<std::string, std::optional<std::string>> m_Hashes;

    std::string Place(const Member& member) const { return Join(m_Shared, member.place); }
    // Each machine moves only its own BACKUPs' files, so that no two machines write one file at
    // once (the engine would make conflict copies, or keep a transfer's temporary, of that).
    bool Mine(const Member& member) const { return member.recorded && member.state.machine == m_Machine; }

    static std::string PathIn(const std::string& folder, const std::string& relative) {
        return platform::Utf8FromPath(platform::PathFromUtf8(folder) / fs::path(platform::PathFromUtf8(relative)));
    }

    const std::optional<std::string>& Hash(const std::string& path) {
        auto found = m_Hashes.find(path);
        if (found == m_Hashes.end()) {
            std::error_code error;
            std::optional<std::string> hash;
            if (fs::is_regular_file(platform::PathFromUtf8(path), error))
                hash = FileHash(path);
            found = m_Hashes.emplace(path, std::move(hash)).first;
        }
        return found->second;
    }

    bool Holds(const std::string& path, const std::string& hash) {
        const auto& held = Hash(path);
        return held && *held == hash;
    }

    // Another member whose place holds `hash` as its own file `relative`; nothing when none does.
    const Member* KeptElsewhere(const Member& member, const std::string& relative, const std::string& hash) {
        for (const Member& other : m_Group.members) {
            if (&other == &member)
                continue;
            const auto saved = other.state.files.find(relative);
            if (saved != other.state.files.end() && saved->second.hash == hash &&
                Holds(PathIn(Place(other), relative), hash))
                return &other;
        }
        return nullptr;
    }

    // `relative` in each folder of the group, and the engine's conflict copies of it.
    std::vector<std::string> Candidates(const std::string& relative) const {
        std::vector<std::string> found;
        const fs::path rel = platform::PathFromUtf8(relative);
        const std::string leaf = platform::Utf8FromPath(rel.filename());
        for (const std::string& folder : m_Pool) {
            const fs::path parent = (platform::PathFromUtf8(folder) / rel).parent_path();
            found.push_back(PathIn(folder, relative));
            std::error_code error;
            for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
                const auto conflict = ParseConflictName(platform::Utf8FromPath(it->path().filename()));
                if (conflict && conflict->original == leaf)
                    found.push_back(platform::Utf8FromPath(it->path()));
            }
        }
        return found;
    }

    // Puts each file of the member's BACKUP in its place, from wherever the group's folders hold
    // its bytes; what is there instead is replaced only when its owner's place holds it.
    bool Fill(const Member& member) {
        bool changed = false;
        const std::string place = Place(member);
        for (const auto& [relative, saved] : member.state.files) {
            const std::string target = PathIn(place, relative);
            if (Holds(target, saved.hash))
                continue;
            std::string source;
            for (const std::string& candidate : Candidates(relative))
                if (candidate != target && Holds(candidate, saved.hash)) {
                    source = candidate;
                    break;
                }
            if (source.empty())
                continue;
            std::error_code error;
            if (fs::exists(platform::PathFromUtf8(target), error)) {
                const auto there = Hash(target);
                if (!there || !KeptElsewhere(member, relative, *there))
                    continue;
            }
            const auto bytes = platform::ReadRegularFile(source, kLargestCopied);
            if (!bytes)
                continue;
            fs::create_directories(platform::PathFromUtf8(target).parent_path(), error);
            if (platform::WriteFileAtomically(target, *bytes) != platform::AtomicWriteResult::Written)
                continue;
            m_Hashes.erase(target);
            changed = true;
        }
        return changed;
    }

    // Removes from the member's place what is not its own and is kept where it belongs: another
    // member's file in that member's place, or a second copy of its own file.
    bool Trim(const Member& member) {
        bool changed = false;
        const fs::path root = platform::PathFromUtf8(Place(member));
        std::vector<fs::path> files;
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file(error))
                files.push_back(it->path());
        for (const fs::path& file : files) {
            const std::string name = platform::Utf8FromPath(file.filename());
            if (IsEngineTemporaryName(name)) {
                // The engine's transfer of a file that does not belong here (another machine took
                // it away meanwhile), or of one that is here already as its BACKUP has it (made
                // here too, by the copy of the folder), would stay a day, holding every RESTORE
                // of the folder back; it is never anyone's data, and a transfer still under way
                // is only started again.
                std::string received = name.substr(11);   // after ".syncthing." or "~syncthing~"
                if (received.ends_with(".tmp"))
                    received.resize(received.size() - 4);
                std::string relative = platform::Utf8FromPath(file.lexically_relative(root).parent_path() /
                                                              platform::PathFromUtf8(received));
                std::replace(relative.begin(), relative.end(), '\\', '/');
                const auto own = member.state.files.find(relative);
                if (own == member.state.files.end() || Holds(PathIn(Place(member), relative), own->second.hash))
                    fs::remove(file, error);
                continue;
            }
            const auto conflict = ParseConflictName(name);
            fs::path relativePath = file.lexically_relative(root);
            if (conflict)
                relativePath = relativePath.parent_path() / platform::PathFromUtf8(conflict->original);
            std::string relative = platform::Utf8FromPath(relativePath);
            std::replace(relative.begin(), relative.end(), '\\', '/');
            const std::string path = platform::Utf8FromPath(file);
            const auto hash = Hash(path);
            if (!hash)
                continue;
            const auto own = member.state.files.find(relative);
            const bool mine = own != member.state.files.end() && own->second.hash == *hash;
            if (mine && !conflict)
                continue;
            // Nobody's, not yet where it belongs, or another machine's to move: it stays.
            const bool copyOfMine = mine && Holds(PathIn(Place(member), relative), *hash);
            const Member* owner = copyOfMine ? &member : KeptElsewhere(member, relative, *hash);
            if (!owner || !Mine(*owner))
                continue;
            fs::remove(file, error);
            if (!error) {
                m_Hashes.erase(path);
                changed = true;
            }
        }
        return changed;
    }
};

} // namespace

std::vector<std::string> SeparateBackups(const std::string& sharedFolder, const std::string& machine,
                                         const Catalogue& catalogue) {
    std::vector<std::string> said;
    for (Group& group : GroupsOf(sharedFolder, catalogue)) {
        if (!Sorter(sharedFolder, machine, group).Run())
            continue;
        std::string live, deleted;
        std::size_t count = 0;
        for (const Member& member : group.members) {
            if (member.entry->deleted) {
                deleted += " The saved settings of " + member.entry->name + ", deleted on " + member.entry->changedBy +
                           " (" + Origin(member) + "), are in " + Join(sharedFolder, member.place) + ".";
                continue;
            }
            live += std::string(count == 0 ? "" : ", ") + member.entry->name + " holds " + Origin(member) + " in " +
                    Join(sharedFolder, member.place);
            ++count;
        }
        said.push_back("The BACKUPs of " + std::to_string(group.members.size()) +
                       " configurations made apart under one name met in " + Join(sharedFolder, group.folder) +
                       "; each now has its own: " + live + "." + deleted);
    }
    return said;
}

std::map<std::string, std::string> SharedNameOrigins(const std::string& sharedFolder, const Catalogue& catalogue) {
    std::map<std::string, std::string> origins;
    for (const Group& group : GroupsOf(sharedFolder, catalogue))
        for (const Member& member : group.members)
            if (!member.entry->deleted)
                origins[member.entry->id] = Origin(member);
    return origins;
}

} // namespace sharing
