#pragma once
// This machine's side of sharing: which folder it shares, under which machine name, its own
// sources for configurations whose source is a path of one machine, and the catalogue in that
// folder read, merged and written back.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/PathRules.h"
#include "detect/WindowsEnvironment.h"
#include "sharing/Catalogue.h"

namespace sharing {

// This machine's own file in the working folder; never shared.
inline constexpr const char* kShareSettingsFileName = "Brindlecast.share";
// One file per machine in the shared folder, written by that machine alone: when it last backed
// up each save folder, to name the machines of two versions of a file.
inline constexpr const char* kBackupStampsFolderName = "Brindlecast.machines";
// This machine's identity, beside Brindlecast.ini: a random id made once. Machines are told
// apart by it in the catalogue's version counts, since two machines may well have one name.
inline constexpr const char* kMachineIdFileName = "Brindlecast.machine";
// The catalogue as this machine last wrote it, beside Brindlecast.share and never shared. A sync
// engine can drop one machine's version of the catalogue for good (Syncthing keeps no conflict
// copy of a conflict copy: two machines that lose to one version in the same second make two
// copies of one name, and one of them is gone); every read merges this copy back in, so this
// machine's changes reach the catalogue again.
inline constexpr const char* kOwnCatalogueFileName = "Brindlecast.share.catalogue";

struct ShareSettings {
    std::string folder;                          // the shared folder
    std::string machine;                         // this machine's name in the catalogue, for people
    std::map<std::string, std::string> sources;  // entry id -> this machine's own source path
    std::string machineId;                       // this machine's identity (Brindlecast.machine)
    // entry id -> this machine's count in the catalogue after its last BACKUP of the entry: a
    // catalogue that counts less lost that BACKUP's record to one made elsewhere at the same time.
    std::map<std::string, std::uint64_t> backups;
    // This machine's device group (per-device files); empty: its machine name.
    std::string device;
    // entry id -> what this machine's last BACKUP of the entry wrote over ("common", "device" or
    // both, comma-separated), so that its undo puts back just those.
    std::map<std::string, std::string> backupPlaces;
    // Where this machine keeps its own copy of the catalogue (kOwnCatalogueFileName in the
    // working folder); not a setting of the file.
    std::string ownCatalogue;
};

// This machine's id, made (and kept atomically) the first time; nothing, with `problem` set,
// when it can be neither read nor made.
std::optional<std::string> LoadMachineId(const std::string& workingDirectory, std::string& problem);

// Nothing when the working folder shares nothing (no file); `problem` says why a file that is
// there cannot be used. The machine's id comes with it.
std::optional<ShareSettings> LoadShareSettings(const std::string& workingDirectory, std::string& problem);
bool SaveShareSettings(const std::string& workingDirectory, const ShareSettings& settings);

// Reads the catalogue and its conflict copies, merges them and, when that changed anything,
// writes the merged catalogue and only then removes the copies it merged. A missing catalogue
// is an empty one (and is created). Nothing, with `problem` set, when the catalogue cannot be
// read or written; the files are then left as they are. With `ownCopy` (ShareSettings::
// ownCatalogue), what this machine wrote last and the catalogue lacks is merged in too.
std::optional<Catalogue> SyncCatalogue(const std::string& sharedFolder, std::string& problem,
                                       const std::string& ownCopy = {});
// Writes `catalogue` over the file, merging in first what another machine put there since it was
// read (a change it has not seen), so that nothing the sync engine brought meanwhile is dropped;
// `written`, when given, receives what the file now holds. False when the file cannot be written,
// or is there but is not a catalogue (it is left as it is). With `ownCopy`, what was written is
// kept there too.
bool WriteCatalogue(const std::string& sharedFolder, const Catalogue& catalogue, Catalogue* written = nullptr,
                    const std::string& ownCopy = {});

// A new entry id, unique across machines.
std::string NewEntryId(const std::string& machine);

// The known folders of this machine's Windows installations (Wine prefixes on Linux).
KnownFolders KnownFoldersOf(const std::vector<std::unique_ptr<detect::WindowsEnvironment>>& environments,
                            const std::string& home);

// Where an entry's live settings are on this machine: this machine's own source first, then the
// preconfigured option's detection or the known folder; nothing when it needs a source here.
struct ResolvedSource {
    std::string path;             // the folder (of the single file, for a file entry)
    std::string singleFileName;   // detection of a file option names the file
};
std::optional<ResolvedSource> ResolveSource(
    const CatalogueEntry& entry, const ShareSettings& settings,
    const std::vector<std::unique_ptr<detect::WindowsEnvironment>>& environments, const KnownFolders& folders);

// The save folder of an entry on this machine.
std::string SaveFolderOf(const CatalogueEntry& entry, const ShareSettings& settings);

// Records that this machine backed up `saveFolderName` now.
bool StampBackup(const ShareSettings& settings, const std::string& saveFolderName);

// Takes this machine's name in the shared folder (its file in Brindlecast.machines names this
// machine's id). Nothing when it did; the message when another machine has that name, or the
// file cannot be written.
std::optional<std::string> ClaimMachineName(const ShareSettings& settings);

// One sentence per file of the save folder that the engine keeps in two versions:
// "config.cfg has two versions, from A at ... and from B at ...", and where both are. With
// `temporaries`, the engine's temporary files too (a transfer under way, or one that failed and
// that the engine removes later), for a copy of the whole folder that would take them along.
// Empty when there are none.
std::vector<std::string> SaveFolderConflicts(const ShareSettings& settings, const std::string& saveFolderName,
                                             bool temporaries);

} // namespace sharing
