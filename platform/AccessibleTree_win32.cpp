#include "platform/AccessibleTree.h"

namespace platform {

// On Windows the tree is the native tree view control, whose standard accessible object already
// reports each node as an outline item with its name, level and expanded or collapsed state, and
// announces focus and state changes itself: there is nothing to add.

void PresentAsTree(void*, TreeContent) {}

void AnnounceTreeChange(void*) {}

} // namespace platform
