#pragma once
// Merging the catalogue with the conflict copies a sync engine left of it, entry by entry.
#include <string>
#include <utility>
#include <vector>

#include "sharing/Catalogue.h"

namespace sharing {

// The entries of every version, merged by id:
// - a version that has seen the other's changes wins (deletions too: a tombstone that has seen
//   the last change removes the configuration everywhere);
// - when both were changed since they last agreed, both are kept: the earlier change keeps the
//   entry, the later one becomes a new entry "NAME (from MACHINE)"; a deletion against a change
//   keeps the changed configuration, so nothing of it is lost;
// - two live entries left with the same name (made on two machines at once) are told apart the
//   same way.
// The result does not depend on the order of the versions, so every machine merging the same
// files writes the same catalogue.
// `copies`, when given, receives each live entry the merge gave a new save folder (a later
// change split off as "NAME (from MACHINE)", or a name or save folder another entry has) with
// the save folder its files are in until then: (id, folder name), so that the new folder can
// start as a copy of that one and never name an empty folder.
Catalogue MergeCatalogues(const std::vector<Catalogue>& versions,
                          std::vector<std::pair<std::string, std::string>>* copies = nullptr);

// "NAME (from MACHINE)", made a name every system can hold.
std::string SplitName(const CatalogueEntry& entry, const std::string& machineName);
// The first of `base`, "base 2", "base 3", ... that no live entry has as its name or save folder
// (ASCII case ignored).
std::string FreeEntryName(const Catalogue& catalogue, const std::string& base);

// True when `a` has seen every change `b` has.
bool HasSeen(const CatalogueEntry& a, const CatalogueEntry& b);

} // namespace sharing
