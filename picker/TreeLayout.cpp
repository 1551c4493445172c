/*
 * Builds the list of nodes under the Desktop node and answers the tree's questions about paths,
 * working from the strings it is given. DesktopChildren turns a filled DesktopLayout into the
 * list, taking drives from DriveNodes and paths from ChildPath. The path tests compare whole
 * components, so a match cannot end inside a name. What counts as absolute, as a separator or as
 * the same name follows platform::HostPathStyle().
 */
#include "picker/TreeLayout.h"

#include <algorithm>

#include "platform/PathRules.h"

namespace picker {

namespace {

// "/" on POSIX; "C:\\" and the like on Windows: the part a trailing separator may not be cut from.
std::size_t RootLength(std::string_view path) {
    // An empty path also gives 1, so the result can exceed the path's size; compare it with size()
    // before using it as an offset.
    const platform::PathStyle& style = platform::HostPathStyle();
    if (style.driveLetters && path.size() >= 3 && path[1] == ':' && platform::IsSeparator(path[2], style))
        return 3;
    return 1;
}

bool IsAbsolute(std::string_view path) {
    const platform::PathStyle& style = platform::HostPathStyle();
    // A colon in second place is enough here, so "C:" without a separator counts as absolute.
    if (style.driveLetters)
        return path.size() >= 2 && path[1] == ':';
    return !path.empty() && path.front() == '/';
}

} // namespace

bool IsFolderEntry(NodeKind kind, std::string_view path) {
    switch (kind) {
    case NodeKind::Desktop:
    case NodeKind::Profile:
    case NodeKind::Documents:
    case NodeKind::Folder:
        return true;
    case NodeKind::Drive:
        // A drive at "/" is no folder entry, while one mounted at "/mnt/usb" is.
        return !platform::IsRootOrShorter(path, platform::HostPathStyle());
    case NodeKind::Computer:
    case NodeKind::File:
        return false;
    }
    return false;
}

bool CanHaveChildren(NodeKind kind) {
    return kind != NodeKind::File;
}

std::string ProfileLabel(std::string_view profile) {
    std::vector<std::string> parts = PathComponents(profile);
    return parts.empty() ? std::string("/") : DisplayText(parts.back());
}

std::vector<LayoutNode> DriveNodes(const std::vector<std::string>& volumes) {
    std::vector<LayoutNode> drives;
    for (const std::string& root : volumes)
        drives.push_back({NodeKind::Drive, root, DisplayText(root)});
    std::stable_sort(drives.begin(), drives.end(), [](const LayoutNode& a, const LayoutNode& b) {
        return NameLess(a.path, b.path);
    });
    return drives;
}

std::string WithoutTrailingSeparators(std::string_view path) {
    // The root length is asked for again after each cut: "//" shrinks to "/" and stops there, and
    // an empty path stays empty.
    while (path.size() > RootLength(path) && platform::IsSeparator(path.back(), platform::HostPathStyle()))
        path.remove_suffix(1);
    return std::string(path);
}

std::vector<LayoutNode> DesktopChildren(const DesktopLayout& layout) {
    std::vector<LayoutNode> nodes;
    const std::string profile = WithoutTrailingSeparators(layout.profile);
    const std::string documents = WithoutTrailingSeparators(layout.documents);
    if (layout.profileNode && !profile.empty())
        nodes.push_back({NodeKind::Profile, profile, ProfileLabel(profile)});
    if (layout.documentsNode && !documents.empty())
        nodes.push_back({NodeKind::Documents, documents, kDocumentsLabel});

    // Folders and drives share one name order; a drive's name is its root path.
    struct Sorted {
        // The sort key is kept apart from the node's path: a listed folder sorts by its bare name,
        // a drive by its whole root path.
        std::string key;
        LayoutNode node;
    };
    std::vector<Sorted> folders;
    // When drives join the folders, the braces copy drive.path into the key before the node is
    // moved from, because list elements are evaluated left to right.
    if (layout.computerNode)
        nodes.push_back({NodeKind::Computer, std::string(), kComputerLabel});
    else
        for (LayoutNode& drive : DriveNodes(layout.volumes))
            folders.push_back({drive.path, std::move(drive)});
    for (const FolderEntry& entry : layout.desktopEntries)
        if (entry.isFolder)
            folders.push_back({entry.name, {NodeKind::Folder, ChildPath(layout.desktop, entry.name),
                                            DisplayText(entry.name)}});
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Sorted& a, const Sorted& b) { return NameLess(a.key, b.key); });
    for (Sorted& item : folders)
        nodes.push_back(std::move(item.node));

    // Files are not sorted here; they keep the order of desktopEntries, which must arrive sorted.
    for (const FolderEntry& entry : layout.desktopEntries)
        if (!entry.isFolder)
            nodes.push_back({NodeKind::File, ChildPath(layout.desktop, entry.name),
                             DisplayText(entry.name)});
    return nodes;
}

bool PathIsSameOrInside(std::string_view path, std::string_view folder) {
    // Absolute and relative paths must be told apart first, since "/a" and "a" split into the same
    // components.
    if (folder.empty() || path.empty() || IsAbsolute(folder) != IsAbsolute(path))
        return false;
    const std::vector<std::string> inner = PathComponents(path);
    const std::vector<std::string> outer = PathComponents(folder);
    // This also protects the comparisons below, which read as many components from inner as outer
    // has.
    if (outer.size() > inner.size())
        return false;
    // Windows file names (drive letters included) compare without regard to case.
    if (platform::HostPathStyle().ignoreCase)
        return std::equal(outer.begin(), outer.end(), inner.begin(),
                          [](const std::string& a, const std::string& b) { return platform::EqualsIgnoreAsciiCase(a, b); });
    // The root "/" has no components, so the comparison over an empty range succeeds and "/" holds
    // any absolute path.
    return std::equal(outer.begin(), outer.end(), inner.begin());
}

int VolumeHolding(std::string_view path, const std::vector<std::string>& volumes) {
    if (!IsAbsolute(path))
        return -1;
    int best = -1;
    size_t bestDepth = 0;
    for (size_t i = 0; i < volumes.size(); ++i) {
        if (!PathIsSameOrInside(path, volumes[i]))
            continue;
        const size_t depth = PathComponents(volumes[i]).size();
        // The test for best < 0 lets "/" in, whose depth 0 does not exceed the starting depth. For
        // "/home/ann" with volumes "/" and "/home", index 0 is taken first, then index 1 with
        // depth 1. Equal depths keep the earlier index.
        if (best < 0 || depth > bestDepth) {
            best = static_cast<int>(i);
            bestDepth = depth;
        }
    }
    return best;
}

bool IsRemovableVolume(std::string_view root) {
    // The counts demand a component below the mount folder: "/media/usb" has 2 and passes,
    // "/media" has 1 and does not. Under /run/media two more are needed, so "/run/media/ann/usb"
    // passes and "/run/media/ann" does not.
    return (PathIsSameOrInside(root, "/media") && PathComponents(root).size() > 1) ||
           (PathIsSameOrInside(root, "/run/media") && PathComponents(root).size() > 3);
}

} // namespace picker
