#pragma once
// Where a shared configuration's live settings are, in a form every machine can resolve for
// itself: the preconfigured option it came from (each machine runs its own detection), a known
// folder and the rest of the path, or a path that belongs to one machine only.
#include <optional>
#include <string>
#include <vector>

#include "platform/PathRules.h"

namespace sharing {

enum class KnownFolder { Home, Documents, SavedGames, AppDataRoaming, AppDataLocal };

struct PortableSource {
    enum class Kind { MachineOnly, Preset, Known };
    Kind kind = Kind::MachineOnly;
    int presetId = 0;                      // Preset: the option's radio button id
    KnownFolder folder = KnownFolder::Home;   // Known
    std::string rest;                      // Known: the path below the folder, '/' between levels

    bool operator==(const PortableSource&) const = default;
};

// The known folders of one Windows installation, as paths of this machine (on Linux inside a
// prefix's drive_c/users/<user>/); empty when unknown.
struct EnvironmentFolders {
    std::string documents, savedGames, appDataRoaming, appDataLocal;
};
struct KnownFolders {
    std::string home;
    std::vector<EnvironmentFolders> environments;   // in the order detection searches them
};

// "preset 1017", "appdata-roaming teamspeak2/x", "home .config/game", "machine".
std::string FormatSource(const PortableSource& source);
std::optional<PortableSource> ParseSource(const std::string& text);
// The folder's name for people: "AppData Roaming", "Documents", ...
std::string KnownFolderTitle(KnownFolder folder);

// The portable form of a path of this machine: the most specific known folder it lies in (a
// prefix's folders before the home folder that holds the prefix); a path for this machine only
// when it lies in none.
PortableSource SourceForPath(const std::string& path, const KnownFolders& folders, const platform::PathStyle& style);

// The path of a known-folder source on this machine: in the first installation where it exists,
// else in the first that has the folder at all; nothing when none has it.
std::optional<std::string> ResolveKnown(const PortableSource& source, const KnownFolders& folders,
                                        const platform::PathStyle& style);

} // namespace sharing
