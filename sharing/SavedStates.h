#pragma once
// What each BACKUP of a shared configuration left in its save folder: every file's size and
// SHA-256, written by the machine that backed up after the save folder itself, in a file of that
// machine's own (Brindlecast.machines/MACHINE.saves/RECORD), and named in the catalogue entry,
// which carries the name along through renames and merges. A sync engine brings the files of a save folder one by one, in no set order; a RESTORE
// compares the folder with the state the catalogue names, so it never copies a mix of two
// BACKUPs, whatever the engine (the engine's own status is not needed). The same record tells
// which machine's version each of two copies of a file is.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sharing/Catalogue.h"

namespace sharing {

struct SavedFile {
    std::uint64_t size = 0;
    std::string hash;   // SHA-256, lowercase hex
    friend bool operator==(const SavedFile&, const SavedFile&) = default;
};

struct SavedState {
    std::string machine;   // who backed up
    std::string at;        // when, "YYYY-MM-DDTHH:MM:SSZ"
    std::string entryId;   // the configuration it was made for
    std::string folder;    // its save folder's name then
    std::map<std::string, SavedFile> files;   // by path inside the save folder, '/' between parts
    // What the save folder held before this BACKUP replaced it: a machine that still has one of
    // these where the BACKUP put another (or nothing) has not received the BACKUP whole. A file
    // that neither has is the user's own (a hand edit, or a version kept of two).
    std::map<std::string, SavedFile> replaced;
};

// The SHA-256 of a file's bytes; nothing when it cannot be read.
std::optional<std::string> FileHash(const std::string& path);

// The files of `folder` now, without the sync engine's temporary files and conflict copies;
// nothing when the folder cannot be read whole.
std::optional<std::map<std::string, SavedFile>> FilesOf(const std::string& folder);

// The name of a record: the same for the same BACKUP on every machine, a file name everywhere.
std::string RecordId(const SavedState& state);
// The record `machine` wrote under `recordId`; nothing when it is not there (yet) or cannot be
// read.
std::optional<SavedState> ReadSavedState(const std::string& sharedFolder, const std::string& machine,
                                         const std::string& recordId);
// Every machine's latest record of a BACKUP into the save folder `saveFolder`.
std::vector<SavedState> SavedStatesOf(const std::string& sharedFolder, const std::string& saveFolder);
// Writes the record, and drops the machine's oldest records of the same configuration beyond the
// last few (a version split off by a merge still names one of those).
bool WriteSavedState(const std::string& sharedFolder, const SavedState& state);

// The catalogue names the state an entry's save folder should hold as "TIME RECORD MACHINE";
// empty for an entry no BACKUP was recorded for. Kept beside the keys the format had, so that
// older versions keep it as a key they do not know.
std::string SavedStateKey(const CatalogueEntry& entry);
void SetSavedStateKey(CatalogueEntry& entry, const SavedState& state);

// Why the save folder of `entry` does not hold the BACKUP the catalogue names: "the BACKUP from
// MACHINE at TIME is still arriving (...)". Nothing when it does, or when no BACKUP is named.
std::optional<std::string> ArrivalProblem(const std::string& sharedFolder, const CatalogueEntry& entry);

// "the BACKUP record from MACHINE at TIME was not found" when the record the catalogue names is
// not in the shared folder at all (deleted, or its machine gone before it arrived); nothing when
// it is there, even unreadable, or when no BACKUP is named.
std::optional<std::string> MissingRecord(const std::string& sharedFolder, const CatalogueEntry& entry);

} // namespace sharing
