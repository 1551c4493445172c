#pragma once
// The catalogue of shared configurations: a small text file of ours in the shared folder, one
// entry per configuration, kept in step between machines by a folder-sync engine. Entries are
// never removed: a deleted configuration stays as a tombstone, so a deletion reaches the other
// machines as a deletion and not as an entry that is merely missing.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

    // The same configuration, whatever machine and time recorded it.
    bool SameContent(const CatalogueEntry& other) const;
};

struct Catalogue {
    std::vector<CatalogueEntry> entries;   // in the order written, tombstones included

    CatalogueEntry* FindLive(const std::string& name);                 // ASCII case ignored
    const CatalogueEntry* FindLive(const std::string& name) const;
    CatalogueEntry* FindId(const std::string& id);
};

// The file's text; ParseCatalogue(FormatCatalogue(c)) gives c back.
std::string FormatCatalogue(const Catalogue& catalogue);
// Nothing when the text is not a catalogue (another file, or one cut short by a crash of a
// program that does not write atomically). Unknown keys are skipped, so a newer program's
// catalogue still reads.
std::optional<Catalogue> ParseCatalogue(const std::string& text);

// Records a change made on `machine` at `when`: the machine's count goes up by one.
void MarkChanged(CatalogueEntry& entry, const std::string& machine, const std::string& when);

// The time of the moment as changedAt writes it.
std::string CurrentTimeText();

// One file or folder name and nothing more: not empty, not "." or "..", no separator and no
// control character.
bool IsPlainName(std::string_view name);

// A machine name that the catalogue can keep and a file name can hold: control characters, '=',
// brackets, separators and surrounding blanks removed.
std::string CleanMachineName(const std::string& name);

} // namespace sharing
