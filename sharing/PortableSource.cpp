/*
 * Turns a path of this machine into a short text that another machine can read, and that text back
 * into a path there. SourceForPath picks the folder and cuts out the part below it, and
 * FormatSource writes the result. On the other side ParseSource checks the text, and ResolveKnown
 * looks for the folder among that machine's installations. Writing and reading take their folder
 * words from one table, so the two stay in step. Nothing is kept between calls.
 */
#include "sharing/PortableSource.h"

#include <cstdlib>
#include <utility>

#include "platform/FileSystem.h"

namespace sharing {
namespace {

// The key is written into the text form and looked up again by ParseSource, so changing one makes
// texts already written unreadable. It must hold no blank, because the text is split at the first
// one. The title is only for display.
struct FolderName {
    KnownFolder folder;
    const char* key;
    const char* title;
};
constexpr FolderName kFolderNames[] = {
    {KnownFolder::Home, "home", "home"},
    {KnownFolder::Documents, "documents", "Documents"},
    {KnownFolder::SavedGames, "saved-games", "Saved Games"},
    {KnownFolder::AppDataRoaming, "appdata-roaming", "AppData Roaming"},
    {KnownFolder::AppDataLocal, "appdata-local", "AppData Local"},
};

const std::string& FolderOf(const EnvironmentFolders& environment, KnownFolder folder) {
    switch (folder) {
    case KnownFolder::Documents: return environment.documents;
    case KnownFolder::SavedGames: return environment.savedGames;
    case KnownFolder::AppDataRoaming: return environment.appDataRoaming;
    case KnownFolder::AppDataLocal: return environment.appDataLocal;
    case KnownFolder::Home: break;
    }
    // Home belongs to no single installation, so it yields an empty string, which the callers take
    // as an unknown folder. The string is static because a reference to it is returned.
    static const std::string none;
    return none;
}

// The part of `path` below `folder`, '/' between levels; nothing when it is not inside.
std::optional<std::string> RestBelow(const std::string& path, const std::string& folder,
                                     const platform::PathStyle& style) {
    if (folder.empty() || !platform::IsSameOrInside(path, folder, style))
        return std::nullopt;
    std::size_t start = folder.size();
    // The folder may come with or without a closing separator: for "/home/a" and the path
    // "/home/a/x/y", start moves from 7 to 8 and the rest is "x/y".
    while (start < path.size() && platform::IsSeparator(path[start], style))
        ++start;
    std::string rest = path.substr(start);
    for (char& c : rest)
        if (platform::IsSeparator(c, style))
            c = '/';
    // Without this, "x/" and "x" would become two different sources for one place.
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    return rest;
}

std::string Below(const std::string& folder, const std::string& rest, const platform::PathStyle& style) {
    if (rest.empty())
        return folder;
    std::string local = rest;
    for (char& c : local)
        if (c == '/')
            c = style.separator;
    return platform::JoinPath(folder, local, style);
}

} // namespace

std::string KnownFolderTitle(KnownFolder folder) {
    for (const FolderName& name : kFolderNames)
        if (name.folder == folder)
            return name.title;
    return std::string();
}

std::string FormatSource(const PortableSource& source) {
    switch (source.kind) {
    case PortableSource::Kind::Preset: return "preset " + std::to_string(source.presetId);
    case PortableSource::Kind::Known:
        for (const FolderName& name : kFolderNames)
            if (name.folder == source.folder)
                return std::string(name.key) + " " + source.rest;
        break;
    case PortableSource::Kind::MachineOnly: break;
    }
    return "machine";
}

std::optional<PortableSource> ParseSource(const std::string& text) {
    PortableSource source;
    if (text == "machine")
        return source;
    const std::size_t space = text.find(' ');
    // Only the first blank splits, so a rest may hold blanks itself: "saved-games My Game/x" gives
    // the value "My Game/x". With no blank at all, substr(0, npos) takes the whole text as the
    // key.
    const std::string key = text.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : text.substr(space + 1);
    if (key == "preset") {
        char* end = nullptr;
        const long id = std::strtol(value.c_str(), &end, 10);
        // The whole value has to be a number above zero: "1017" passes, "10x" stops at the x, and
        // "0" is refused.
        if (value.empty() || *end != '\0' || id <= 0)
            return std::nullopt;
        source.kind = PortableSource::Kind::Preset;
        source.presetId = static_cast<int>(id);
        return source;
    }
    for (const FolderName& name : kFolderNames) {
        if (key == name.key) {
            source.kind = PortableSource::Kind::Known;
            source.folder = name.folder;
            source.rest = value;
            // A rest that climbs out of its folder, or holds a separator of one system only, would reach
            // somewhere else on another machine.
            if ((!value.empty() && value.front() == '/') || value.find('\\') != std::string::npos || value == ".." || value.starts_with("../") || value.find("/../") != std::string::npos ||
                value.ends_with("/.."))
                return std::nullopt;
            return source;
        }
    }
    return std::nullopt;
}

PortableSource SourceForPath(const std::string& path, const KnownFolders& folders, const platform::PathStyle& style) {
    // Most specific first: the AppData folders lie inside the profile, Saved Games and Documents
    // beside them, and a Wine prefix inside the home folder.
    constexpr KnownFolder order[] = {KnownFolder::AppDataRoaming, KnownFolder::AppDataLocal, KnownFolder::SavedGames,
                                     KnownFolder::Documents};
    for (const EnvironmentFolders& environment : folders.environments) {
        for (KnownFolder folder : order) {
            // An empty rest is accepted here, so the Documents folder itself has a portable form.
            // The home folder itself, tested last, does not and stays machine-only.
            if (auto rest = RestBelow(path, FolderOf(environment, folder), style))
                return PortableSource{PortableSource::Kind::Known, 0, folder, *rest};
        }
    }
    if (auto rest = RestBelow(path, folders.home, style); rest && !rest->empty())
        return PortableSource{PortableSource::Kind::Known, 0, KnownFolder::Home, *rest};
    return PortableSource{};
}

std::optional<std::string> ResolveKnown(const PortableSource& source, const KnownFolders& folders,
                                        const platform::PathStyle& style) {
    if (source.kind != PortableSource::Kind::Known)
        return std::nullopt;
    if (source.folder == KnownFolder::Home) {
        if (folders.home.empty())
            return std::nullopt;
        return Below(folders.home, source.rest, style);
    }
    std::optional<std::string> first;
    for (const EnvironmentFolders& environment : folders.environments) {
        const std::string& folder = FolderOf(environment, source.folder);
        if (folder.empty())
            continue;
        std::string candidate = Below(folder, source.rest, style);
        if (platform::PathExists(candidate))
            return candidate;
        // Remembered but not returned yet, since a later installation may really hold the path.
        // With two installations and the path only in the second, the second wins; with it in
        // neither, this first candidate does.
        if (!first)
            first = std::move(candidate);
    }
    return first;
}

} // namespace sharing
