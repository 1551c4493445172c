#pragma once
// Per-device files of a shared configuration: files (paths relative to its live folder, or its
// single file) that each group of devices keeps for itself, such as graphics settings that suit
// a handheld's screen and not a desktop's. The common files stay in the save folder as for any
// configuration; each group's own copies of the per-device files are kept beside it:
//
//   SHARED/SAVE/                        the common files
//   SHARED/SAVE.devices/GROUP/PATH      group GROUP's own copy of the per-device file PATH
//
// The companion folder's name is written into the entry (`devices=`) when the first file is
// marked, so it stays the same across renames. The marks are the entry's `per-device=` value,
// the paths joined by '|', a character no Windows file name may hold.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sharing/Catalogue.h"
#include "sharing/SharedFolder.h"

namespace sharing {

inline constexpr const char* kPerDeviceKey = "per-device";
inline constexpr const char* kDevicesFolderKey = "devices";
inline constexpr const char* kDevicesFolderSuffix = ".devices";
// The group a Steam Deck proposes for itself: two Decks share their settings.
inline constexpr const char* kSteamDeckGroup = "Deck";

// --- Device groups ---

// True for the product names a Steam Deck's firmware gives (the LCD and the OLED model).
bool IsSteamDeckProduct(std::string_view productName);
// The group this machine proposes for itself: "Deck" on a Steam Deck (by the product name read
// from `dmiProductNameFile`), else its machine name.
std::string ProposedDeviceGroup(const std::string& machineName, const std::string& dmiProductNameFile);
// Why `group` cannot name a group (it becomes a folder name on every machine, Windows included);
// nothing when it can.
std::optional<std::string> DeviceGroupRefusal(const std::string& group);
// This machine's group: the one it was given, else its machine name.
std::string DeviceGroupOf(const ShareSettings& settings);

// --- Marks ---

// The marked paths, '/' between levels, in the order kept. Nothing, with `problem` set, when the
// entry's value holds a path that is not a plain relative path a Windows machine can write too
// (it came from another machine, so it is checked where it is used).
std::optional<std::vector<std::string>> PerDeviceMarks(const CatalogueEntry& entry, std::string* problem = nullptr);
// Writes the marks (none: the key goes).
void SetPerDeviceMarks(CatalogueEntry& entry, const std::vector<std::string>& marks);
// A path as the user typed it, made a mark: '\' and '/' both separate levels, "." levels and
// surrounding separators go. Nothing, with `problem` set, when it is not a relative path to a
// file below the live folder that every machine can name.
std::optional<std::string> MarkFromTyped(const std::string& typed, std::string& problem);
// True when the file `relative` ('/' between levels) is a mark or lies in a marked folder.
bool IsMarked(std::string_view relative, const std::vector<std::string>& marks);
// The union of both entries' marks, kept in `into` (the order of `into`, then the new ones of
// `from`): of two changes made at once, a mark made on either side stays.
void UniteMarks(CatalogueEntry& into, const CatalogueEntry& from);

// The entry's companion folder (its value of `devices=`); empty when none was chosen yet.
std::string DevicesFolderOf(const CatalogueEntry& entry);
// Chooses the companion folder for an entry that has none: "SAVE.devices", numbered
// ("SAVE 2.devices") when another entry uses that name as its save folder or companion.
std::string ChooseDevicesFolder(const Catalogue& catalogue, const CatalogueEntry& entry);

// --- The files ---

// Where one group's copies of an entry are, relative to the shared folder and absolute.
std::string GroupFolderName(const CatalogueEntry& entry, const std::string& group);

// What RESTORE copies over the live settings: the common files, then the group's own copies of
// the per-device files over them. `staging` (made, or emptied, first) receives it.
struct StagedRestore {
    std::string problem;                     // empty when staged
    std::vector<std::string> fromGroup;      // the files taken from the group's copies
    std::vector<std::string> fromCommon;     // marked files the group has no copy of yet
};
StagedRestore StageRestore(const std::string& commonFolder, const std::string& groupFolder,
                           const std::vector<std::string>& marks, const std::string& staging);

// BACKUP split in two: the live folder's per-device files into `deviceStaging`, everything else
// (empty folders included) into `commonStaging`. Both are made, or emptied, first.
std::string StageBackup(const std::string& liveFolder, const std::vector<std::string>& marks,
                        const std::string& commonStaging, const std::string& deviceStaging);

// Copies the file (or link) `from` to the path `to`, replacing what is there, with its time.
// The failure, empty on success.
std::string CopyOneFile(const std::string& from, const std::string& to);
// Removes a folder of ours (a staged copy) with everything in it, read-only files too.
void RemoveFolder(const std::string& folder);

// --- The command ---

// --per-device NAME PATH... (or with `none`, --per-device NAME --none PATH...).
int MarkPerDevice(const std::string& workingDirectory, const std::string& name, const std::vector<std::string>& paths,
                  bool none, std::ostream& out, std::ostream& err);

} // namespace sharing
