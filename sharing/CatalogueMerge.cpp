#include "sharing/CatalogueMerge.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/PathRules.h"

namespace sharing {
namespace {

std::map<std::string, std::uint64_t> Union(const std::map<std::string, std::uint64_t>& a,
                                           const std::map<std::string, std::uint64_t>& b) {
    std::map<std::string, std::uint64_t> result = a;
    for (const auto& [machine, count] : b)
        result[machine] = std::max(result[machine], count);
    return result;
}

// Which of two versions changed later: the time, then the machine and the text, so that every
// machine orders them alike.
bool Later(const CatalogueEntry& a, const CatalogueEntry& b) {
    return std::tie(a.changedAt, a.changedBy, a.name, a.saveFolder) >
           std::tie(b.changedAt, b.changedBy, b.name, b.saveFolder);
}

std::string FromName(const CatalogueEntry& entry) {
    const std::string machine = CleanMachineName(entry.changedBy);
    return entry.name + " (from " + (machine.empty() ? std::string("another machine") : machine) + ")";
}

struct Merged {
    CatalogueEntry entry;
    std::vector<CatalogueEntry> split;   // the later sides of changes made on both
};

void MergeInto(Merged& merged, const CatalogueEntry& other) {
    CatalogueEntry& mine = merged.entry;
    if (HasSeen(mine, other)) {
        if (HasSeen(other, mine) && Later(other, mine))
            mine = other;   // the same history recorded twice: keep one, the same one everywhere
        return;
    }
    if (HasSeen(other, mine)) {
        mine = other;
        return;
    }
    const auto versions = Union(mine.versions, other.versions);
    const CatalogueEntry& later = Later(other, mine) ? other : mine;
    const CatalogueEntry& earlier = Later(other, mine) ? mine : other;
    CatalogueEntry kept;
    if (mine.SameContent(other) || (mine.deleted && other.deleted)) {
        kept = later;
    } else if (mine.deleted != other.deleted) {
        kept = mine.deleted ? other : mine;
    } else {
        kept = earlier;
        CatalogueEntry split = later;
        split.id = later.id + "." + later.changedBy + "." + later.changedAt;
        split.name = FromName(later);
        split.saveFolder = split.name;
        merged.split.push_back(split);
    }
    kept.versions = versions;
    mine = kept;
}

} // namespace

bool HasSeen(const CatalogueEntry& a, const CatalogueEntry& b) {
    for (const auto& [machine, count] : b.versions) {
        const auto found = a.versions.find(machine);
        if (found == a.versions.end() || found->second < count)
            return false;
    }
    return true;
}

Catalogue MergeCatalogues(const std::vector<Catalogue>& versions) {
    // Every version of each id, first by the order ids first appear.
    std::vector<std::string> order;
    std::map<std::string, std::vector<CatalogueEntry>> byId;
    for (const Catalogue& catalogue : versions) {
        for (const CatalogueEntry& entry : catalogue.entries) {
            auto& list = byId[entry.id];
            if (list.empty())
                order.push_back(entry.id);
            list.push_back(entry);
        }
    }
    // Ids in text order, so the written file does not depend on which copy was read first.
    std::sort(order.begin(), order.end());

    Catalogue result;
    std::vector<CatalogueEntry> splits;
    for (const std::string& id : order) {
        auto& list = byId[id];
        // Oldest first, so that a three-way change keeps the earliest under the id.
        std::sort(list.begin(), list.end(), [](const CatalogueEntry& a, const CatalogueEntry& b) { return Later(b, a); });
        Merged merged{list.front(), {}};
        for (std::size_t i = 1; i < list.size(); ++i)
            MergeInto(merged, list[i]);
        result.entries.push_back(merged.entry);
        for (CatalogueEntry& split : merged.split)
            splits.push_back(std::move(split));
    }
    // A split made by an earlier merge is already there under its id.
    for (CatalogueEntry& split : splits) {
        if (!result.FindId(split.id))
            result.entries.push_back(std::move(split));
    }

    // Two live entries of one name: the later made becomes "NAME (from MACHINE)".
    std::vector<CatalogueEntry*> live;
    for (CatalogueEntry& entry : result.entries)
        if (!entry.deleted)
            live.push_back(&entry);
    std::sort(live.begin(), live.end(), [](const CatalogueEntry* a, const CatalogueEntry* b) {
        return std::tie(a->changedAt, a->id) < std::tie(b->changedAt, b->id);
    });
    for (std::size_t i = 0; i < live.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (platform::EqualsIgnoreAsciiCase(live[i]->name, live[j]->name)) {
                live[i]->name = FromName(*live[i]);
                live[i]->saveFolder = live[i]->name;
                break;
            }
        }
    }
    return result;
}

} // namespace sharing
