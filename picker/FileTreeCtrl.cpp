#include "picker/FileTreeCtrl.h"

#include <algorithm>
#include <iterator>

#include <wx/artprov.h>
#include <wx/app.h>
#include <wx/imaglist.h>
#include <wx/wupdlock.h>

#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"
#include "platform/Mounts.h"
#include "platform/UserDirs.h"
#include "ui/TextConversion.h"
#include "ui/ScreenReader.h"

using picker::LayoutNode;
using picker::NodeKind;

namespace {

enum Icon {
    kIconFolder,
    kIconFolderOpen,
    kIconFile,
    kIconDrive,
    kIconRemovable,
    kIconDesktop,
    kIconHome,
    kIconDocuments,
    kIconComputer,
    kIconCount,
};

constexpr int kIconSize = 16;
// A big folder first gets this many nodes, a few screens' worth; more come in chunks as the end of
// what is in the tree nears the visible area, so a folder of 100,000 files opens at once.
constexpr size_t kFirstEntries = 200;
constexpr size_t kEntriesPerChunk = 500;

// A theme icon by its freedesktop name, else the toolkit's own picture for `fallback`.
wxBitmap LoadIcon(const char* themeName, const wxArtID& fallback) {
    const wxSize size(kIconSize, kIconSize);
    wxBitmap bitmap = wxArtProvider::GetBitmap(wxString::FromAscii(themeName), wxART_OTHER, size);
    if (!bitmap.IsOk())
        bitmap = wxArtProvider::GetBitmap(fallback, wxART_OTHER, size);
    if (!bitmap.IsOk()) {
        // Nothing at all: a plain square keeps the image list's indices in step.
        wxImage blank(kIconSize, kIconSize);
        blank.SetRGB(wxRect(0, 0, kIconSize, kIconSize), 160, 160, 160);
        bitmap = wxBitmap(blank);
    }
    if (bitmap.GetWidth() != kIconSize || bitmap.GetHeight() != kIconSize)
        bitmap = wxBitmap(bitmap.ConvertToImage().Scale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH));
    return bitmap;
}

int IconOf(NodeKind kind, const std::string& path) {
    switch (kind) {
    case NodeKind::Desktop: return kIconDesktop;
    case NodeKind::Profile: return kIconHome;
    case NodeKind::Documents: return kIconDocuments;
    case NodeKind::Computer: return kIconComputer;
    case NodeKind::Drive: return picker::IsRemovableVolume(path) ? kIconRemovable : kIconDrive;
    case NodeKind::Folder: return kIconFolder;
    case NodeKind::File: return kIconFile;
    }
    return kIconFile;
}

} // namespace

class CFileTreeCtrl::NodeData : public wxTreeItemData {
public:
    NodeData(NodeKind kind, std::string path) : kind(kind), path(std::move(path)) {}

    NodeKind kind;
    std::string path;
    bool filled = false;
    // While a big folder is in the tree only in part: what it lists, in order, and which of it
    // [firstMade, endMade) has nodes. The Desktop's user folders, drives and folders come first
    // as nodes of their own; its files, like a folder's entries, as listed.
    std::vector<LayoutNode> leadingNodes;
    std::vector<picker::FolderEntry> listing;
    size_t firstMade = 0, endMade = 0;

    size_t RunSize() const { return leadingNodes.size() + listing.size(); }
    LayoutNode RunNode(size_t i) const {
        if (i < leadingNodes.size())
            return leadingNodes[i];
        const picker::FolderEntry& entry = listing[i - leadingNodes.size()];
        return {KindOf(entry), picker::ChildPath(path, entry.name), picker::DisplayText(entry.name)};
    }
    bool RunNodeIs(size_t i, NodeKind nodeKind, const std::string& nodePath) const {
        if (i < leadingNodes.size())
            return leadingNodes[i].kind == nodeKind && leadingNodes[i].path == nodePath;
        const picker::FolderEntry& entry = listing[i - leadingNodes.size()];
        return KindOf(entry) == nodeKind && picker::ChildPath(path, entry.name) == nodePath;
    }
    static NodeKind KindOf(const picker::FolderEntry& entry) {
        return entry.isFolder ? NodeKind::Folder : NodeKind::File;
    }
    void ForgetRun() {
        leadingNodes = {};
        listing = {};
        firstMade = endMade = 0;
    }
    mutable bool realPathKnown = false;
    mutable std::string realPath;
};

CFileTreeCtrl::CFileTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size, long style) {
    Create(parent, id, pos, size, style);
}

bool CFileTreeCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, long style) {
    // Single selection: the picker hands back one node.
    if (!wxTreeCtrl::Create(parent, id, pos, size, (style & ~wxTR_MULTIPLE) | wxTR_SINGLE))
        return false;
    Bind(wxEVT_TREE_ITEM_EXPANDING, &CFileTreeCtrl::OnItemExpanding, this);
    Bind(wxEVT_TREE_SEL_CHANGED, &CFileTreeCtrl::OnSelectionChanged, this);
    Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, &CFileTreeCtrl::OnRightClick, this);
    // A run moved elsewhere takes its open sub-folders with it, and a big one among them must not
    // be grown after it is gone.
    Bind(wxEVT_TREE_DELETE_ITEM, [this](wxTreeEvent& event) {
        m_PartlyFilled.erase(std::remove(m_PartlyFilled.begin(), m_PartlyFilled.end(), event.GetItem()),
                             m_PartlyFilled.end());
        event.Skip();
    });
    // No menu of any kind: nothing may be created, deleted, renamed or opened.
    Bind(wxEVT_TREE_ITEM_MENU, [](wxTreeEvent&) {});
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
    Bind(wxEVT_KEY_DOWN, &CFileTreeCtrl::OnKeyDown, this);
    // Where the tree is drawn rather than native, screen readers see no nodes of it otherwise.
    PresentAsTreeForScreenReaders(this);
    return true;
}

void CFileTreeCtrl::UseSystemImageList() {
    auto* images = new wxImageList(kIconSize, kIconSize, true, kIconCount);
    images->Add(LoadIcon("folder", wxART_FOLDER));
    images->Add(LoadIcon("folder-open", wxART_FOLDER_OPEN));
    images->Add(LoadIcon("text-x-generic", wxART_NORMAL_FILE));
    images->Add(LoadIcon("drive-harddisk", wxART_HARDDISK));
    images->Add(LoadIcon("drive-removable-media", wxART_REMOVABLE));
    images->Add(LoadIcon("user-desktop", wxART_FOLDER));
    images->Add(LoadIcon("user-home", wxART_GO_HOME));
    images->Add(LoadIcon("folder-documents", wxART_FOLDER));
    images->Add(LoadIcon("computer", wxART_HARDDISK));
    AssignImageList(images);
    m_HasIcons = true;
    if (m_Filled)
        Refill();
    else
        Fill();
}

void CFileTreeCtrl::SetOption(bool& option, bool value) {
    if (option == value)
        return;
    option = value;
    if (m_Filled)
        Refill();
}

void CFileTreeCtrl::SetOption(unsigned& option, unsigned value) {
    if (option == value)
        return;
    option = value;
    if (m_Filled)
        Refill();
}

void CFileTreeCtrl::SetComputerNode(bool show) { SetOption(m_ComputerNode, show); }
void CFileTreeCtrl::SetDocumentsNode(bool show) { SetOption(m_DocumentsNode, show); }
void CFileTreeCtrl::SetProfileNode(bool show) { SetOption(m_ProfileNode, show); }
void CFileTreeCtrl::SetFolderHideAttributes(unsigned a) { SetOption(m_Listing.folderHideAttributes, a); }
void CFileTreeCtrl::SetFileHideAttributes(unsigned a) { SetOption(m_Listing.fileHideAttributes, a); }
void CFileTreeCtrl::SetListFiles(bool list) { SetOption(m_Listing.listFiles, list); }

CFileTreeCtrl::NodeData* CFileTreeCtrl::DataOf(const wxTreeItemId& item) const {
    return item.IsOk() ? static_cast<NodeData*>(GetItemData(item)) : nullptr;
}

std::string CFileTreeCtrl::PathOfItem(const wxTreeItemId& item) const {
    const NodeData* data = DataOf(item);
    return data ? data->path : std::string();
}

bool CFileTreeCtrl::IsFolderEntry(const wxTreeItemId& item) const {
    const NodeData* data = DataOf(item);
    return data && picker::IsFolderEntry(data->kind, data->path);
}

NodeKind CFileTreeCtrl::KindOfItem(const wxTreeItemId& item) const {
    const NodeData* data = DataOf(item);
    return data ? data->kind : NodeKind::File;
}

wxTreeItemId CFileTreeCtrl::AddNode(const wxTreeItemId& parent, const LayoutNode& node, bool first) {
    const int icon = m_HasIcons ? IconOf(node.kind, node.path) : -1;
    const wxString label = FromBytes(node.label);
    auto* data = new NodeData(node.kind, node.path);
    const wxTreeItemId item = !parent.IsOk() ? AddRoot(label, icon, -1, data)
                              : first        ? PrependItem(parent, label, icon, -1, data)
                                             : AppendItem(parent, label, icon, -1, data);
    if (picker::CanHaveChildren(node.kind)) {
        SetItemHasChildren(item, true);
        if (m_HasIcons && node.kind == NodeKind::Folder)
            SetItemImage(item, kIconFolderOpen, wxTreeItemIcon_Expanded);
    }
    if (node.kind == NodeKind::Computer) {
        for (const LayoutNode& drive : picker::DriveNodes(m_Volumes))
            AddNode(item, drive);
        data->filled = true;
    }
    return item;
}

void CFileTreeCtrl::Fill() {
    wxWindowUpdateLocker noUpdates(this);
    m_Navigating = true;
    DeleteAllItems();
    m_Navigating = false;
    m_PartlyFilled.clear();
    m_Volumes = m_VolumesForTesting ? *m_VolumesForTesting : platform::VolumeRoots();
    // A user without a desktop folder gets the home folder at the top instead.
    std::string desktopPath = platform::DesktopDirectory();
    if (!platform::IsDirectory(desktopPath))
        desktopPath = platform::HomeDirectory();
    const wxTreeItemId desktop =
        AddNode(wxTreeItemId(), {NodeKind::Desktop, picker::WithoutTrailingSeparators(desktopPath),
                                 picker::kDesktopLabel});
    // The generic control marks a new root as selected; nothing is selected until asked for.
    Unselect();
    m_Filled = true;
    FillChildren(desktop);
    Expand(desktop);
}

void CFileTreeCtrl::FillDesktop(const wxTreeItemId& desktop) {
    picker::DesktopLayout layout;
    layout.desktop = DataOf(desktop)->path;
    layout.profile = platform::HomeDirectory();
    layout.documents = platform::DocumentsDirectory();
    layout.volumes = m_Volumes;
    layout.profileNode = m_ProfileNode;
    layout.documentsNode = m_DocumentsNode;
    layout.computerNode = m_ComputerNode;
    // A desktop folder that cannot be read still shows the user folders and the drives.
    std::vector<picker::FolderEntry> entries;
    picker::ListFolder(layout.desktop, m_Listing, entries);
    // The listing has its folders first: they take their place among the user folders and drives,
    // and the files follow as listed.
    const auto files = std::find_if(entries.begin(), entries.end(),
                                    [](const picker::FolderEntry& entry) { return !entry.isFolder; });
    layout.desktopEntries.assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(files));
    NodeData* data = DataOf(desktop);
    data->leadingNodes = picker::DesktopChildren(layout);
    data->listing.assign(std::make_move_iterator(files), std::make_move_iterator(entries.end()));
    data->firstMade = data->endMade = 0;
    if (data->RunSize() == 0)
        return;
    // A desktop as full as a big folder is made in runs the same way.
    m_PartlyFilled.push_back(desktop);
    MakeEntries(desktop, 0, kFirstEntries);
}

const std::string& CFileTreeCtrl::RealPathOf(const wxTreeItemId& item) const {
    const NodeData* data = DataOf(item);
    if (!data->realPathKnown) {
        data->realPath = data->path.empty() ? std::string() : platform::RealPath(data->path);
        data->realPathKnown = true;
    }
    return data->realPath;
}

bool CFileTreeCtrl::IsLinkLoop(const wxTreeItemId& item) const {
    // A folder that is (through links) one of the folders above it would repeat forever. Only
    // the folders of its own branch count, up to the drive or user folder the branch starts
    // from: the Desktop node stands above every drive, and its folder is found on a drive too.
    const std::string& real = RealPathOf(item);
    if (real.empty())
        return false;
    for (wxTreeItemId above = GetItemParent(item); above.IsOk(); above = GetItemParent(above)) {
        if (RealPathOf(above) == real)
            return true;
        if (DataOf(above)->kind != NodeKind::Folder)
            break;
    }
    return false;
}

bool CFileTreeCtrl::FillChildren(const wxTreeItemId& item) {
    NodeData* data = DataOf(item);
    if (data->filled)
        return GetChildrenCount(item, false) > 0;
    data->filled = true;
    if (data->kind == NodeKind::Desktop) {
        FillDesktop(item);
        return GetChildrenCount(item, false) > 0;
    }
    if (!picker::CanHaveChildren(data->kind) || data->path.empty())
        return false;
    if (data->kind == NodeKind::Folder && IsLinkLoop(item))
        return false;

    std::vector<picker::FolderEntry> entries;
    if (!picker::ListFolder(data->path, m_Listing, entries) || entries.empty())
        return false;
    data->listing = std::move(entries);
    data->firstMade = data->endMade = 0;
    m_PartlyFilled.push_back(item);
    MakeEntries(item, 0, kFirstEntries);
    return true;
}

void CFileTreeCtrl::MakeEntries(const wxTreeItemId& item, size_t first, size_t end) {
    NodeData* data = DataOf(item);
    end = std::min(end, data->RunSize());
    first = std::min(first, end);
    if (first >= data->firstMade && end <= data->endMade)
        return;
    wxWindowUpdateLocker noUpdates(this);
    if (data->endMade == data->firstMade) {
        data->firstMade = data->endMade = first;
    }
    for (; data->endMade < end; ++data->endMade)
        AddNode(item, data->RunNode(data->endMade));
    // Entries before the run go in front of it, nearest first.
    for (; data->firstMade > first; --data->firstMade)
        AddNode(item, data->RunNode(data->firstMade - 1), true);
    if (data->firstMade == 0 && data->endMade >= data->RunSize()) {
        data->ForgetRun();
        m_PartlyFilled.erase(std::remove(m_PartlyFilled.begin(), m_PartlyFilled.end(), item), m_PartlyFilled.end());
    }
}

bool CFileTreeCtrl::GrowPartlyFilled() {
    bool grew = false;
    const std::vector<wxTreeItemId> folders = m_PartlyFilled;  // making may finish a folder
    for (const wxTreeItemId& item : folders) {
        NodeData* data = DataOf(item);
        bool shown = true;
        for (wxTreeItemId node = item; shown && node.IsOk(); node = GetItemParent(node))
            shown = node == GetRootItem() && HasFlag(wxTR_HIDE_ROOT) ? true : IsExpanded(node);
        if (!shown)
            continue;
        // An end of the run within a screen of the visible area: make the next chunk there. What
        // is shown stays where it is on the screen: when a chunk comes in above the visible area,
        // the view moves down by what came in; one that comes in below it moves nothing. The
        // start of a run further below waits until it is near.
        const int height = GetClientSize().y;
        wxRect last, first;
        if (data->endMade < data->RunSize() && GetBoundingRect(GetLastChild(item), last) &&
            last.y < 2 * height) {
            // Counted on the tree: a folder made whole forgets its run.
            const size_t before = GetChildrenCount(item, false);
            MakeEntries(item, data->firstMade, data->endMade + kEntriesPerChunk);
            if (last.GetBottom() < 0)
                KeepViewAfterInsertingAbove(static_cast<int>(GetChildrenCount(item, false) - before), last.height);
            grew = true;
        }
        wxTreeItemIdValue cookie;
        if (data->firstMade > 0 && GetBoundingRect(GetFirstChild(item, cookie), first) &&
            first.y > -height && first.y < 2 * height) {
            const size_t before = GetChildrenCount(item, false);
            MakeEntries(item, data->firstMade > kEntriesPerChunk ? data->firstMade - kEntriesPerChunk : 0,
                        data->endMade);
            if (first.y < height)
                KeepViewAfterInsertingAbove(static_cast<int>(GetChildrenCount(item, false) - before), first.height);
            grew = true;
        }
    }
    return grew;
}

wxTreeItemId CFileTreeCtrl::MakeLastEntries() {
    // The tree's last node is at the end of the chain of last children of open folders; only the
    // folders on that chain have to reach their last entry.
    wxTreeItemId last = GetRootItem();
    while (last.IsOk() && IsExpanded(last)) {
        NodeData* data = DataOf(last);
        const size_t size = data->RunSize();
        if (size - data->endMade > kEntriesPerChunk) {
            // Far from the end: the run moves there, and the rest comes as it is scrolled back up,
            // where making every entry of a folder of 100,000 would freeze the dialog.
            m_Navigating = true;
            DeleteChildren(last);
            m_Navigating = false;
            data->firstMade = data->endMade = 0;
            MakeEntries(last, size - kFirstEntries, size);
        } else if (data->endMade < size) {
            MakeEntries(last, data->firstMade, size);
        }
        const wxTreeItemId child = GetLastChild(last);
        if (!child.IsOk())
            break;
        last = child;
    }
    return last;
}

bool CFileTreeCtrl::ExpandNode(const wxTreeItemId& item) {
    if (!IsExpanded(item))
        Expand(item);
    return IsExpanded(item);
}

void CFileTreeCtrl::OnItemExpanding(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    if (!FillChildren(item)) {
        // Nothing to show: say so, so that the node stops offering to expand.
        SetItemHasChildren(item, false);
        event.Veto();
        AnnounceTreeChangeForScreenReaders(this);
    }
}

wxTreeItemId CFileTreeCtrl::FindChild(const wxTreeItemId& parent, NodeKind kind,
                                      const std::string& path) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk();
         child = GetNextChild(parent, cookie)) {
        const NodeData* data = DataOf(child);
        if (data->kind == kind && data->path == path)
            return child;
    }
    // Not made yet: a run of entries around it is made, joined to the nodes there when near,
    // else in their place, so that the children stay a run of the listing in its order.
    NodeData* data = DataOf(parent);
    if (!data)
        return wxTreeItemId();
    for (size_t i = 0; i < data->RunSize(); ++i) {
        if (!data->RunNodeIs(i, kind, path))
            continue;
        size_t first = i > kFirstEntries / 2 ? i - kFirstEntries / 2 : 0;
        size_t end = i + kFirstEntries / 2;
        if (first > data->endMade + kEntriesPerChunk || end + kEntriesPerChunk < data->firstMade) {
            m_Navigating = true;
            DeleteChildren(parent);
            m_Navigating = false;
            data->firstMade = data->endMade = 0;
        } else {
            first = std::min(first, data->firstMade);
            end = std::max(end, data->endMade);
        }
        MakeEntries(parent, first, end);
        wxTreeItemIdValue cookie;
        wxTreeItemId child = GetFirstChild(parent, cookie);
        for (size_t at = data->firstMade; at < i && child.IsOk(); ++at)
            child = GetNextChild(parent, cookie);
        return child;
    }
    return wxTreeItemId();
}

wxTreeItemId CFileTreeCtrl::FindDrive(const std::string& root) {
    const wxTreeItemId desktop = GetRootItem();
    if (!desktop.IsOk())
        return wxTreeItemId();
    wxTreeItemId holder = desktop;
    if (m_ComputerNode) {
        holder = FindChild(desktop, NodeKind::Computer, std::string());
        if (!holder.IsOk())
            return wxTreeItemId();
        ExpandNode(holder);
    }
    return FindChild(holder, NodeKind::Drive, root);
}

wxTreeItemId CFileTreeCtrl::SelectPath(const std::string& path, bool expand) {
    if (!m_Filled)
        return wxTreeItemId();
    const int volume = picker::VolumeHolding(path, m_Volumes);
    if (volume < 0)
        return wxTreeItemId();
    const std::string& root = m_Volumes[static_cast<size_t>(volume)];
    wxTreeItemId node = FindDrive(root);
    if (!node.IsOk())
        return wxTreeItemId();

    {
        wxWindowUpdateLocker noUpdates(this);
        const std::vector<std::string> parts = picker::PathComponents(path);
        for (size_t i = picker::PathComponents(root).size(); i < parts.size(); ++i) {
            if (!ExpandNode(node))
                break;
            const std::string childPath = picker::ChildPath(DataOf(node)->path, parts[i]);
            wxTreeItemId child = FindChild(node, NodeKind::Folder, childPath);
            if (!child.IsOk())
                child = FindChild(node, NodeKind::File, childPath);
            if (!child.IsOk())
                break;
            node = child;
        }
        SelectItem(node);
        if (expand)
            ExpandNode(node);
    }
    ShowItem(node);
    return node;
}

CFileTreeCtrl::NodeKey CFileTreeCtrl::KeyOf(const wxTreeItemId& item) const {
    NodeKey key;
    for (wxTreeItemId node = item; node.IsOk() && node != GetRootItem(); node = GetItemParent(node)) {
        const NodeData* data = DataOf(node);
        key.push_back({data->kind, data->path});
    }
    std::reverse(key.begin(), key.end());
    return key;
}

wxTreeItemId CFileTreeCtrl::ItemOf(const NodeKey& key) {
    wxTreeItemId node = GetRootItem();
    for (const NodeStep& step : key) {
        // The computer node may have come or gone since the key was taken: the drives stand
        // under it or directly under the Desktop node.
        if (step.kind == NodeKind::Computer && !m_ComputerNode)
            continue;
        if (step.kind == NodeKind::Drive && m_ComputerNode && node == GetRootItem()) {
            node = FindDrive(step.path);
            if (!node.IsOk())
                return GetRootItem();
            continue;
        }
        if (!node.IsOk() || !ExpandNode(node))
            break;
        const wxTreeItemId child = FindChild(node, step.kind, step.path);
        if (!child.IsOk())
            break;
        node = child;
    }
    return node;
}

void CFileTreeCtrl::SelectQuietly(const wxTreeItemId& item) {
    if (!item.IsOk())
        return;
    m_Navigating = true;
    SelectItem(item);
    m_Navigating = false;
    ShowItem(item);
}

void CFileTreeCtrl::Refill() {
    if (!m_Filled) {
        Fill();
        return;
    }
    const wxTreeItemId selected = GetSelection();
    const bool hadSelection = selected.IsOk();
    const NodeKey selectedKey = hadSelection ? KeyOf(selected) : NodeKey();

    // Folders open before stay open, parents before children.
    std::vector<NodeKey> expanded;
    std::vector<wxTreeItemId> pending{GetRootItem()};
    while (!pending.empty()) {
        const wxTreeItemId node = pending.back();
        pending.pop_back();
        if (!node.IsOk() || !IsExpanded(node))
            continue;
        if (node != GetRootItem())
            expanded.push_back(KeyOf(node));
        std::vector<wxTreeItemId> children;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = GetFirstChild(node, cookie); child.IsOk();
             child = GetNextChild(node, cookie))
            if (IsExpanded(child))
                children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }

    wxWindowUpdateLocker noUpdates(this);
    Fill();
    for (const NodeKey& key : expanded) {
        const wxTreeItemId node = ItemOf(key);
        if (node.IsOk() && !key.empty() && DataOf(node)->kind == key.back().kind &&
            DataOf(node)->path == key.back().path)
            ExpandNode(node);
    }
    if (hadSelection)
        SelectQuietly(ItemOf(selectedKey));
}

void CFileTreeCtrl::KeepViewAfterInsertingAbove(int rows, int rowHeight) {
#ifdef wxHAS_GENERIC_TREECTRL
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    if (rows <= 0 || unitY <= 0)
        return;
    DoDirtyProcessing();
    int viewX = 0, viewY = 0;
    GetViewStart(&viewX, &viewY);
    Scroll(-1, viewY + rows * rowHeight / unitY);
#else
    (void)rows;
    (void)rowHeight;  // the native tree keeps its top node in place by itself
#endif
}

bool CFileTreeCtrl::SelectParent() {
    const wxTreeItemId selected = GetSelection();
    if (!selected.IsOk())
        return false;
    const wxTreeItemId parent = GetItemParent(selected);
    if (!parent.IsOk())
        return false;
    SelectItem(parent);
    ShowItem(parent);
    return true;
}

bool CFileTreeCtrl::GoBack() {
    const std::optional<NodeKey> key = m_History.Back();
    if (!key)
        return false;
    SelectQuietly(ItemOf(*key));
    return true;
}

bool CFileTreeCtrl::GoForward() {
    const std::optional<NodeKey> key = m_History.Forward();
    if (!key)
        return false;
    SelectQuietly(ItemOf(*key));
    return true;
}

void CFileTreeCtrl::ShowItem(const wxTreeItemId& item) {
    EnsureVisible(item);
#ifdef wxHAS_GENERIC_TREECTRL
    // The generic tree scrolls only up and down to a node. Deep in the tree the node stands far to
    // the right, and the pane would show nothing of it: scroll sideways to its icon and label too.
    wxRect label;
    int unitX = 0, unitY = 0;
    GetScrollPixelsPerUnit(&unitX, &unitY);
    if (unitX <= 0 || !GetBoundingRect(item, label, true))
        return;
    const int clientWidth = GetClientSize().x;
    if (label.x >= 0 && label.GetRight() < clientWidth)
        return;
    int viewX = 0, viewY = 0;
    GetViewStart(&viewX, &viewY);
    // The label's start, with room for the node's icon and a little of its parent's indent.
    const int start = viewX * unitX + label.x - 2 * static_cast<int>(GetIndent());
    Scroll(std::max(0, start) / unitX, -1);
#endif
}

void CFileTreeCtrl::OnSelectionChanged(wxTreeEvent& event) {
    if (!m_Navigating && event.GetItem().IsOk())
        m_History.Visit(KeyOf(event.GetItem()));
    AnnounceTreeChangeForScreenReaders(this);
    if (event.GetItem().IsOk()) {
        // A selection moved by the keyboard or a click deep in the tree stays in view too.
        if (!m_Navigating)
            ShowItem(event.GetItem());
    }
    event.Skip();  // the owner hears of the change after the tree has handled it
}

void CFileTreeCtrl::OnInternalIdle() {
#ifdef wxHAS_GENERIC_TREECTRL
    // The generic control selects its root whenever nothing is selected; an empty starting path
    // has to leave the tree without a selection, so only its pending redraw work is done here.
    wxTreeCtrlBase::OnInternalIdle();
    if (m_dirty)
        DoDirtyProcessing();
    if (!m_PartlyFilled.empty() && GrowPartlyFilled())
        wxWakeUpIdle();
#else
    // The native Windows tree leaves an empty selection alone.
    wxTreeCtrl::OnInternalIdle();
    if (!m_PartlyFilled.empty() && GrowPartlyFilled())
        wxWakeUpIdle();
#endif
}

void CFileTreeCtrl::OnRightClick(wxTreeEvent& event) {
    if (event.GetItem().IsOk())
        SelectItem(event.GetItem());
}

void CFileTreeCtrl::OnKeyDown(wxKeyEvent& event) {
    const int modifiers = event.GetModifiers();
    const int key = event.GetKeyCode();
    // With nothing selected the moving keys start at the top node.
    if (!GetSelection().IsOk() && GetRootItem().IsOk() &&
        (key == WXK_UP || key == WXK_DOWN || key == WXK_HOME || key == WXK_END ||
         key == WXK_LEFT || key == WXK_RIGHT)) {
        SelectItem(GetRootItem());
        return;
    }
    switch (key) {
    case WXK_END:
    case WXK_NUMPAD_END:
        // The last node is the last of everything listed, not of what is in the tree so far. It
        // is selected here: the selected node may have gone with a run that moved to the end.
        if (const wxTreeItemId last = MakeLastEntries(); last.IsOk()) {
            SelectItem(last);
            ShowItem(last);  // also when it was selected already and scrolled away
            return;
        }
        break;
    case WXK_F5:
        if (modifiers == wxMOD_NONE) {
            Refill();
            return;
        }
        break;
    case WXK_BACK:
        if (modifiers == wxMOD_NONE) {
            SelectParent();
            return;
        }
        break;
    case WXK_LEFT:
        if (modifiers == wxMOD_ALT) {
            GoBack();
            return;
        }
        break;
    case WXK_RIGHT:
        if (modifiers == wxMOD_ALT) {
            GoForward();
            return;
        }
        break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_F2:
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
        // Opening, properties, renaming and deleting are not offered; the keys stay with the
        // tree so that Enter does not press the dialog's default button either.
        return;
    default:
        break;
    }
    event.Skip();
}
