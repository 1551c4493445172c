#include "sharing/CatalogueMerge.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "platform/PathRules.h"
#include "rules/PortableNames.h"
#include "sharing/PerDevice.h"

namespace sharing {
namespace {

using Versions = std::map<std::string, std::uint64_t>;

void AddVersions(Versions& into, const Versions& other) {
    for (const auto& [machine, count] : other) {
        std::uint64_t& mine = into[machine];
        mine = std::max(mine, count);
    }
}

// One version of an entry, with its whole text: two versions that tie on time and machine are
// ordered by the text, so every machine orders any versions alike.
struct Version {
    const CatalogueEntry* entry;
    std::string text;
};

// Which of two versions changed later.
bool Later(const Version& a, const Version& b) {
    return std::tie(a.entry->changedAt, a.entry->changedBy, a.text) > std::tie(b.entry->changedAt, b.entry->changedBy, b.text);
}

std::string FromName(const CatalogueEntry& entry) {
    return SplitName(entry, entry.changedBy);
}

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// The versions of one id merged: the entry kept under the id, and the later sides of changes
// made on both since they last agreed.
void MergeOne(std::vector<const CatalogueEntry*>& list, std::vector<CatalogueEntry>& out,
              std::vector<CatalogueEntry>& splits, std::vector<std::pair<std::string, std::string>>& copies) {
    if (list.size() == 1) {
        out.push_back(*list.front());
        return;
    }
    std::vector<Version> all;
    all.reserve(list.size());
    for (const CatalogueEntry* entry : list)
        all.push_back({entry, FormatEntry(*entry)});
    // The same text read from several copies is one version.
    std::sort(all.begin(), all.end(), [](const Version& a, const Version& b) { return a.text < b.text; });
    all.erase(std::unique(all.begin(), all.end(), [](const Version& a, const Version& b) { return a.text == b.text; }),
              all.end());
    if (all.size() == 1) {
        out.push_back(*all.front().entry);
        return;
    }
    Versions everything;
    for (const Version& version : all)
        AddVersions(everything, version.entry->versions);
    // What no other version has seen more than: a version another has seen and gone beyond is
    // history; of versions with the same counts (the same history recorded twice) the latest.
    std::vector<Version> frontier;
    for (const Version& version : all) {
        bool superseded = false;
        for (const Version& other : all) {
            if (&other == &version || !HasSeen(*other.entry, *version.entry))
                continue;
            if (!HasSeen(*version.entry, *other.entry) || Later(other, version)) {
                superseded = true;
                break;
            }
        }
        if (!superseded)
            frontier.push_back(version);
    }
    std::sort(frontier.begin(), frontier.end(), [](const Version& a, const Version& b) { return Later(b, a); });
    if (frontier.size() == 1) {
        out.push_back(*frontier.front().entry);
        out.back().versions = everything;
        return;
    }
    // Changed on several sides since they last agreed. A deletion against a change keeps the
    // change, so nothing of it is lost; of several changes to the same content, the latest.
    std::vector<Version> live;
    for (const Version& version : frontier) {
        if (version.entry->deleted)
            continue;
        auto same = std::find_if(live.begin(), live.end(),
                                 [&](const Version& kept) { return kept.entry->SameContent(*version.entry); });
        if (same == live.end())
            live.push_back(version);
        else
            *same = version;   // the frontier is oldest first: the later of the two
    }
    if (live.empty()) {
        out.push_back(*frontier.back().entry);
        out.back().versions = everything;
        return;
    }
    // The earliest change keeps the id and the name, with every count, so neither old copy comes
    // back as a change; each later one becomes "NAME (from MACHINE)".
    // Versions of the same content made at once may still differ in their per-device files: a
    // file marked on either side stays marked, so no device's own settings go to the others.
    const auto uniteMarks = [&frontier](CatalogueEntry& into) {
        for (const Version& version : frontier)
            if (!version.entry->deleted && version.entry->SameContent(into))
                UniteMarks(into, *version.entry);
    };
    CatalogueEntry kept = *live.front().entry;
    kept.versions = everything;
    uniteMarks(kept);
    for (std::size_t i = 1; i < live.size(); ++i) {
        CatalogueEntry split = *live[i].entry;
        uniteMarks(split);
        split.id = split.id + "." + CleanMachineName(split.changedBy) + "." + split.changedAt;
        // A configuration's save folder has its name (BACKUP and RESTORE expect the name at the
        // end of the save path). A version that moved its save folder has its files there and
        // keeps the name it gave them; one that kept the folder shares it with the kept entry and
        // gets a folder of its own, "NAME (from MACHINE)".
        if (platform::EqualsIgnoreAsciiCase(split.saveFolder, kept.saveFolder)) {
            split.name = FromName(*live[i].entry);
            split.saveFolder = split.name;
            copies.emplace_back(split.id, kept.saveFolder);
        } else {
            split.name = split.saveFolder;
        }
        splits.push_back(std::move(split));
    }
    out.push_back(std::move(kept));
}

// The first of `base`, "base 2", "base 3", ... not in `taken`.
std::string FreeName(const std::string& base, const std::unordered_set<std::string>& taken) {
    if (!taken.count(Folded(base)))
        return base;
    for (unsigned n = 2;; ++n) {
        std::string name = base + " " + std::to_string(n);
        if (!taken.count(Folded(name)))
            return name;
    }
}

} // namespace

std::string SplitName(const CatalogueEntry& entry, const std::string& machineName) {
    const std::string machine = CleanMachineName(machineName);
    // Made here, so it must be a name every machine can make a save folder of.
    return rules::MakePortableName(entry.name + " (from " + (machine.empty() ? std::string("another machine") : machine) +
                                   ")");
}

std::string FreeEntryName(const Catalogue& catalogue, const std::string& base) {
    std::unordered_set<std::string> taken;
    for (const CatalogueEntry& entry : catalogue.entries) {
        if (entry.deleted)
            continue;
        taken.insert(Folded(entry.name));
        taken.insert(Folded(entry.saveFolder));
    }
    return FreeName(base, taken);
}

bool HasSeen(const CatalogueEntry& a, const CatalogueEntry& b) {
    for (const auto& [machine, count] : b.versions) {
        const auto found = a.versions.find(machine);
        if (found == a.versions.end() || found->second < count)
            return false;
    }
    return true;
}

Catalogue MergeCatalogues(const std::vector<Catalogue>& versions,
                          std::vector<std::pair<std::string, std::string>>* copies) {
    // Every version of each id; ids in text order, so the written file does not depend on which
    // copy was read first.
    std::unordered_map<std::string_view, std::vector<const CatalogueEntry*>> byId;
    std::size_t total = 0;
    for (const Catalogue& catalogue : versions)
        total += catalogue.entries.size();
    byId.reserve(total);
    std::vector<std::string_view> order;
    order.reserve(total);
    for (const Catalogue& catalogue : versions) {
        for (const CatalogueEntry& entry : catalogue.entries) {
            auto& list = byId[entry.id];
            if (list.empty())
                order.push_back(entry.id);
            list.push_back(&entry);
        }
    }
    std::sort(order.begin(), order.end());

    Catalogue result;
    result.entries.reserve(order.size());
    std::vector<CatalogueEntry> splits;
    std::vector<std::pair<std::string, std::string>> splitCopies;
    for (const std::string_view id : order)
        MergeOne(byId[id], result.entries, splits, splitCopies);
    // A split made by an earlier merge is already there under its id.
    std::sort(splits.begin(), splits.end(), [](const CatalogueEntry& a, const CatalogueEntry& b) { return a.id < b.id; });
    std::unordered_set<std::string> added;
    for (CatalogueEntry& split : splits) {
        if (!byId.count(split.id) && added.insert(split.id).second)
            result.entries.push_back(std::move(split));
    }
    // Every entry in id order, splits too, so that a merged catalogue merged again keeps its order.
    if (!added.empty())
        std::sort(result.entries.begin(), result.entries.end(),
                  [](const CatalogueEntry& a, const CatalogueEntry& b) { return a.id < b.id; });
    std::unordered_map<std::string, std::string> copyFrom;   // entry id -> the folder its files are in
    for (auto& copy : splitCopies)
        if (added.count(copy.first))
            copyFrom.emplace(std::move(copy.first), std::move(copy.second));

    // No two live entries with one name or one save folder (ASCII case ignored, as file systems
    // that ignore case would): the earlier made keeps its own, a later one becomes
    // "NAME (from MACHINE)", numbered when that is taken too.
    std::vector<CatalogueEntry*> live;
    for (CatalogueEntry& entry : result.entries)
        if (!entry.deleted)
            live.push_back(&entry);
    std::sort(live.begin(), live.end(), [](const CatalogueEntry* a, const CatalogueEntry* b) {
        return std::tie(a->changedAt, a->id) < std::tie(b->changedAt, b->id);
    });
    std::unordered_set<std::string> names, folders;
    names.reserve(live.size() * 2);
    folders.reserve(live.size() * 2);
    for (CatalogueEntry* entry : live) {
        const std::string folder = entry->saveFolder;
        if (names.count(Folded(entry->name)) || folders.count(Folded(entry->saveFolder))) {
            std::string made = FromName(*entry);
            for (unsigned n = 2; names.count(Folded(made)) || folders.count(Folded(made)); ++n)
                made = FromName(*entry) + " " + std::to_string(n);
            entry->name = made;
            entry->saveFolder = made;
        }
        if (entry->saveFolder != folder)
            copyFrom.emplace(entry->id, folder);   // a copy recorded by the split comes first
        names.insert(Folded(entry->name));
        folders.insert(Folded(entry->saveFolder));
    }
    if (copies) {
        for (const CatalogueEntry& entry : result.entries) {
            const auto from = copyFrom.find(entry.id);
            if (!entry.deleted && from != copyFrom.end() && from->second != entry.saveFolder)
                copies->emplace_back(entry.id, from->second);
        }
    }
    return result;
}

} // namespace sharing
