#pragma once
// Presents a drawn tree to screen readers as the tree it is: role tree, with the selected node as
// its item, which carries the node's name, its level and whether it can expand and is expanded.
// Moving to another node, expanding and collapsing are announced as a native tree announces them.
// The control is given by its native handle (wxWindow::GetHandle()). Failures are silent: the tree
// still works without them.
#include <functional>
#include <string>

namespace platform {

// What the tree shows, asked for whenever a screen reader reads it or a change is announced.
struct TreeContent {
    std::function<const void*()> current;  // the selected node's identity, nullptr for none
    std::function<std::string()> name;     // the selected node's text
    std::function<int()> level;            // the selected node's depth, 1 for the top node
    std::function<bool()> expandable;      // the selected node has (or may have) children
    std::function<bool()> expanded;        // the selected node shows its children
};

// Call once, before the control is first shown and before it is named; the content's functions are
// called only while the control exists.
void PresentAsTree(void* control, TreeContent content);
// Tells screen readers that the selected node, its name or its expanded state may have changed;
// nothing is said when nothing did.
void AnnounceTreeChange(void* control);

} // namespace platform
