#pragma once
// The files a folder-sync engine puts beside ours: the temporary files of a transfer under way,
// which are never read as ours, and the conflict copies it leaves when two machines changed the
// same file.
#include <optional>
#include <string>
#include <string_view>

namespace sharing {

// ".syncthing.NAME.tmp" and "~syncthing~NAME.tmp" (Syncthing's files being received).
bool IsEngineTemporaryName(std::string_view name);

struct ConflictName {
    std::string original;   // the file it is a copy of: "config.cfg"
    std::string device;     // who made the other version, as the engine names it; may be empty
    std::string when;       // when, as the engine wrote it; may be empty
};

// A conflict copy's name taken apart:
//   "NAME.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.EXT" (Syncthing),
//   "NAME (conflicted copy ...).EXT" and "NAME (MACHINE's conflicted copy ...).EXT",
//   "NAME_conflict-....EXT".
// Nothing for any other name.
std::optional<ConflictName> ParseConflictName(std::string_view name);

} // namespace sharing
