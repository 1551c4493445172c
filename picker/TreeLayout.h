#pragma once
// The kinds of node of the file tree, what each stands for, and the order of the nodes under the
// Desktop node, without any toolkit.
#include <string>
#include <string_view>
#include <vector>

#include "picker/FolderListing.h"

namespace picker {

enum class NodeKind {
    Desktop,    // the top node: the user's desktop folder
    Profile,    // the user's home folder
    Documents,  // the user's documents folder
    Computer,   // holds the drives when shown; stands for no path
    Drive,      // the root "/" or a mounted volume (whose mount point is a folder)
    Folder,     // found by listing its parent
    File,       // found by listing its parent
};

// Folder entries are the folders the user picks as folders: listed folders, the three user
// folders and mounted volumes other than the file-system root (a mount point is a folder of the
// one tree). The root ("/", a drive root on Windows), the computer node and files are not.
bool IsFolderEntry(NodeKind kind, std::string_view path);
// Nodes that may have children.
bool CanHaveChildren(NodeKind kind);

struct LayoutNode {
    NodeKind kind;
    std::string path;   // empty for the computer node
    std::string label;  // UTF-8 for showing
};

struct DesktopLayout {
    std::string desktop, profile, documents;
    std::vector<std::string> volumes;     // drive roots, "/" first
    std::vector<FolderEntry> desktopEntries;  // the desktop folder's listing, sorted
    bool profileNode = false;
    bool documentsNode = false;
    bool computerNode = true;
};

// The nodes under the Desktop node, in order: the profile node, the documents node (each only
// when its folder is known), then either the
// computer node (holding the drives) or the drives themselves; the desktop's sub-folders sorted by
// name, the drives among them by their root paths; last the desktop's files.
std::vector<LayoutNode> DesktopChildren(const DesktopLayout& layout);
// The drives as children of the computer node, sorted by root path.
std::vector<LayoutNode> DriveNodes(const std::vector<std::string>& volumes);

// Labels of the special nodes.
inline constexpr const char* kDesktopLabel = "Desktop";
inline constexpr const char* kDocumentsLabel = "Documents";
inline constexpr const char* kComputerLabel = "Computer";
// The profile node shows the home folder's own name ("/" for the root).
std::string ProfileLabel(std::string_view profile);

// The path without separators at its end, "/" itself excepted ("/home/ann/" gives "/home/ann").
std::string WithoutTrailingSeparators(std::string_view path);

// True when `path` is `folder` or lies inside it, component by component ("/a" does not hold "/ab").
bool PathIsSameOrInside(std::string_view path, std::string_view folder);

// Index of the volume whose root holds `path` and is the deepest such root; -1 for none (a path
// that is not absolute).
int VolumeHolding(std::string_view path, const std::vector<std::string>& volumes);

// Removable media mount below /media or /run/media.
bool IsRemovableVolume(std::string_view root);

} // namespace picker
