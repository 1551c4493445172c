#pragma once
// The catalogue of shared configurations: a small text file of ours in the shared folder, one
// entry per configuration, kept in step between machines by a folder-sync engine. Entries are
// never removed: a deleted configuration stays as a tombstone, so a deletion reaches the other
// machines as a deletion and not as an entry that is merely missing.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sharing/PortableSource.h"

namespace sharing {

inline constexpr const char* kCatalogueFileName = "Brindlecast.catalogue";

struct CatalogueEntry {
    std::string id;                // stable across renames; made where the entry was created
    std::string name;
    bool isDirectory = true;
    std::string singleFileName;    // when the configuration is one file
    PortableSource source;
    std::string saveFolder;        // the save folder's name inside the shared folder
    std::string changedBy;         // the machine that changed the entry last
    std::string changedAt;         // when, "YYYY-MM-DDTHH:MM:SSZ" (UTC), so text order is time order
    // How many changes each machine made to the entry: one entry has seen another's changes when
    // it counts at least as many for every machine. Two entries neither of which has seen the
    // other's were changed on both sides since they last agreed.
    std::map<std::string, std::uint64_t> versions;
    bool deleted = false;
    // Keys this version does not know, in the order read, written back as they were, so that a
    // newer program's additions survive a rewrite by this one.
    std::vector<std::pair<std::string, std::string>> otherKeys;

    // The same configuration, whatever machine and time recorded it.
    bool SameContent(const CatalogueEntry& other) const;
};

struct Catalogue {
    std::vector<CatalogueEntry> entries;   // in the order written, tombstones included

    CatalogueEntry* FindLive(const std::string& name);                 // ASCII case ignored
    const CatalogueEntry* FindLive(const std::string& name) const;
    CatalogueEntry* FindId(const std::string& id);
};

// The largest catalogue read (about 150,000 configurations): a bigger file is refused with a
// message rather than cost every command seconds and hundreds of megabytes.
inline constexpr std::size_t kMaxCatalogueBytes = 32u << 20;

// The file's text; ParseCatalogue(FormatCatalogue(c)) gives c back whenever
// CatalogueProblem(c) is empty.
std::string FormatCatalogue(const Catalogue& catalogue);
// One entry's lines as FormatCatalogue writes them.
std::string FormatEntry(const CatalogueEntry& entry);
// Nothing, with `problem` naming the line and the fault, when the text is not a catalogue or has
// any fault: another file, one cut short (the last line has no line end), an entry without a
// key every entry has, a key twice in an entry, an id twice, a value with a control character,
// a name that is a path. A catalogue read with a fault is never merged or written back, so
// nothing of it is dropped silently. Keys this version does not know are kept (otherKeys).
std::optional<Catalogue> ParseCatalogue(std::string_view text, std::string* problem = nullptr);
// Why the catalogue could not be written so that it reads back the same (a value with a line
// break or a control character, two entries with one id, ...); empty when it can.
std::string CatalogueProblem(const Catalogue& catalogue);

// Records a change made on the machine `machineId` (its count goes up by one) at `when`;
// `machineName` is kept for people to read.
void MarkChanged(CatalogueEntry& entry, const std::string& machineId, const std::string& machineName,
                 const std::string& when);

// The time of the moment as changedAt writes it.
std::string CurrentTimeText();

// One file or folder name and nothing more: not empty, not "." or "..", no separator and no
// control character.
bool IsPlainName(std::string_view name);

// A machine name that the catalogue can keep and a file name can hold: control characters, '=',
// brackets, separators and surrounding blanks removed.
std::string CleanMachineName(const std::string& name);

} // namespace sharing
