#pragma once
// The file-system tree of the picker: a wxTreeCtrl that shows the Desktop node with the user's
// folders and the drives under it, fills folders when they are first expanded, and answers
// which path and kind each node stands for. Paths are UTF-8 bytes as the file system holds them.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/treectrl.h>

#include "picker/FolderListing.h"
#include "picker/SelectionHistory.h"
#include "picker/TreeLayout.h"

class CFileTreeCtrl : public wxTreeCtrl {
public:
    CFileTreeCtrl() = default;
    CFileTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE);

    // Gives the nodes their icons (from the desktop theme, the toolkit's own where the theme has
    // none) and fills the tree if it is still empty.
    void UseSystemImageList();

    // Options. Each change shows at once (the tree is refilled, keeping the selection).
    void SetComputerNode(bool show);       // drives under a "Computer" node (default on)
    void SetDocumentsNode(bool show);      // the documents folder under the Desktop node
    void SetProfileNode(bool show);        // the home folder under the Desktop node
    void SetFolderHideAttributes(unsigned attributes);  // picker::HideAttribute bits
    void SetFileHideAttributes(unsigned attributes);
    void SetListFiles(bool list);          // files as well as folders
    // The tree never creates, deletes, opens, renames or shows properties of anything, never
    // watches the file system, and has no network neighbourhood to show (mounted shares are
    // drives). These setters record the caller's wish; only false is honoured, as the only value
    // the tree offers.
    void SetNetworkNode(bool show) { m_NetworkNode = show; }
    void SetCanCreateFolder(bool allow) { m_CanCreateFolder = allow; }
    void SetCanDelete(bool allow) { m_CanDelete = allow; }
    void SetCanOpen(bool allow) { m_CanOpen = allow; }
    void SetCanShowProperties(bool allow) { m_CanShowProperties = allow; }
    void SetCanRename(bool allow) { m_CanRename = allow; }
    void SetWatchChanges(bool watch) { m_WatchChanges = watch; }
    // Tests show these drive roots instead of the machine's mounted volumes (a mount point is
    // not something a test can make); takes effect at the next fill.
    void SetVolumesForTesting(std::vector<std::string> roots) { m_VolumesForTesting = std::move(roots); }

    // Selects the node of `path`, expanding the nodes on the way down; where part of the path is
    // not in the tree the deepest node found is selected. With `expand` the node itself is
    // expanded too. Returns the selected node, or an invalid id when not even the first part was
    // found (the selection is then left as it was).
    wxTreeItemId SelectPath(const std::string& path, bool expand);
    // The node's path; empty for an invalid id and for the computer node.
    std::string PathOfItem(const wxTreeItemId& item) const;
    // True for listed folders, the three user folders and mounted volumes; false for the
    // file-system root, the computer node, files and none.
    bool IsFolderEntry(const wxTreeItemId& item) const;
    // What the node stands for (File for none).
    picker::NodeKind KindOfItem(const wxTreeItemId& item) const;

    // What the keys do: F5, Backspace, Alt+Left, Alt+Right.
    void Refill();
    bool SelectParent();
    bool GoBack();
    bool GoForward();

    void OnInternalIdle() override;

private:
    struct NodeStep {
        picker::NodeKind kind;
        std::string path;
        bool operator==(const NodeStep&) const = default;
    };
    using NodeKey = std::vector<NodeStep>;
    class NodeData;

    NodeData* DataOf(const wxTreeItemId& item) const;
    // Adds the node as the parent's last child, or with `first` as its first.
    wxTreeItemId AddNode(const wxTreeItemId& parent, const picker::LayoutNode& node, bool first = false);
    // Keeps the visible nodes in place after `rows` rows came in above them.
    void KeepViewAfterInsertingAbove(int rows, int rowHeight);
    // A folder node's children are a run of its listed entries; these widen the run to take in
    // entries [first, end) (clamped to the listing), keeping the order.
    void MakeEntries(const wxTreeItemId& item, size_t first, size_t end);
    // Makes more of every folder that is in the tree only in part: a chunk at each end of the run
    // that is near the visible area.
    bool GrowPartlyFilled();
    // Makes the entries that end the tree, the target of the End key, and gives its last node.
    wxTreeItemId MakeLastEntries();
    void Fill();
    void FillDesktop(const wxTreeItemId& desktop);
    // Lists a folder node's children once; false when it has none to show (unreadable, vanished,
    // empty, or a link back to a folder above it).
    bool FillChildren(const wxTreeItemId& item);
    bool IsLinkLoop(const wxTreeItemId& item) const;
    const std::string& RealPathOf(const wxTreeItemId& item) const;
    // Expands a node (filling it first); false when it has nothing to show.
    bool ExpandNode(const wxTreeItemId& item);
    wxTreeItemId FindChild(const wxTreeItemId& parent, picker::NodeKind kind,
                           const std::string& path);
    wxTreeItemId FindDrive(const std::string& root);

    NodeKey KeyOf(const wxTreeItemId& item) const;
    // The node of `key`, filling and expanding the way down; the deepest node found.
    wxTreeItemId ItemOf(const NodeKey& key);
    void SelectQuietly(const wxTreeItemId& item);
    // Scrolls the node into view, down and sideways, so that its label can be seen.
    void ShowItem(const wxTreeItemId& item);
    void SetOption(bool& option, bool value);
    void SetOption(unsigned& option, unsigned value);

    void OnItemExpanding(wxTreeEvent& event);
    void OnSelectionChanged(wxTreeEvent& event);
    void OnRightClick(wxTreeEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    // Folders whose listing is in the tree only in part: a big folder shows its first screen at
    // once and the rest is added as it comes into view.
    std::vector<wxTreeItemId> m_PartlyFilled;

    bool m_Filled = false;
    bool m_HasIcons = false;
    bool m_Navigating = false;  // selection moves made by the tree itself stay out of the history

    bool m_ComputerNode = true;
    bool m_DocumentsNode = false;
    bool m_ProfileNode = false;
    bool m_NetworkNode = true;
    bool m_CanCreateFolder = true, m_CanDelete = true, m_CanOpen = true;
    bool m_CanShowProperties = true, m_CanRename = true, m_WatchChanges = true;
    picker::ListingOptions m_Listing;
    std::vector<std::string> m_Volumes;
    std::optional<std::vector<std::string>> m_VolumesForTesting;

    picker::SelectionHistory<NodeKey> m_History;
};
