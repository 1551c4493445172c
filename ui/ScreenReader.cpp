/*
 * Gives wx controls the names, roles and change announcements that a screen reader uses, by
 * handing each control's native handle and UTF-8 text to the platform layer. Names and
 * descriptions are pushed once per call. The combo box and the tree instead hand over callbacks
 * that read the live control, so no copy of their content is kept here to go stale.
 */
#include "ui/ScreenReader.h"

#include "platform/AccessibleComboBox.h"
#include "platform/AccessibleName.h"
#include "platform/AccessibleTree.h"
#include "ui/TextConversion.h"

void NameForScreenReaders(wxWindow* control, const wxString& name) {
    platform::SetAccessibleName(control->GetHandle(), ToBytes(name));
}

void DescribeForScreenReaders(wxWindow* control, const wxString& text) {
    platform::SetAccessibleDescription(control->GetHandle(), ToBytes(text));
}

void LabelForScreenReaders(wxWindow* control, wxStaticText* label) {
    // GetLabelText drops the mnemonic "&", which would otherwise end up in the spoken name.
    NameForScreenReaders(control, label->GetLabelText());
    platform::SetAccessibleLabel(control->GetHandle(), label->GetHandle());
}

void PresentAsStatusForScreenReaders(wxWindow* control) {
    platform::PresentAsStatus(control->GetHandle());
}

void AnnounceStatusForScreenReaders(wxWindow* control, const wxString& text) {
    platform::AnnounceStatus(control->GetHandle(), ToBytes(text));
}

void PresentAsComboBoxForScreenReaders(wxOwnerDrawnComboBox* list) {
    platform::ComboBoxContent content;
    // The callbacks hold the bare pointer, so they may run only while the list exists.
    content.count = [list] { return static_cast<int>(list->GetCount()); };
    content.entry = [list](int i) { return ToBytes(list->GetString(static_cast<unsigned>(i))); };
    content.selection = [list] { return list->GetSelection(); };
    content.isOpen = [list] { return list->IsPopupShown(); };
    platform::PresentAsComboBox(list->GetHandle(), std::move(content));
    // The list changes by keys, clicks and the program alike; what changed is worked out at idle
    // time, when every change of a step is complete.
    list->Bind(wxEVT_IDLE, [list](wxIdleEvent& event) {
        platform::AnnounceComboBoxChange(list->GetHandle());
        event.Skip();
    });
}

void PresentAsTreeForScreenReaders(wxTreeCtrl* tree) {
    platform::TreeContent content;
    // The node's ID serves only as its identity; it is null when nothing is selected.
    content.current = [tree]() -> const void* { return tree->GetSelection().GetID(); };
    content.name = [tree] { return ToBytes(tree->GetItemText(tree->GetSelection())); };
    // Counts the selected node and its ancestors: the root gives 1, its child 2, no selection 0.
    content.level = [tree] {
        int level = 0;
        for (wxTreeItemId node = tree->GetSelection(); node.IsOk(); node = tree->GetItemParent(node))
            ++level;
        return level;
    };
    content.expandable = [tree] { return tree->ItemHasChildren(tree->GetSelection()); };
    content.expanded = [tree] { return tree->IsExpanded(tree->GetSelection()); };
    platform::PresentAsTree(tree->GetHandle(), std::move(content));
    auto announce = [tree](wxEvent& event) {
        platform::AnnounceTreeChange(tree->GetHandle());
        // Without Skip, other handlers of these events would not run.
        event.Skip();
    };
    tree->Bind(wxEVT_TREE_ITEM_EXPANDED, announce);
    tree->Bind(wxEVT_TREE_ITEM_COLLAPSED, announce);
    // Nodes that turn out to have no children, refills and the like change it too.
    tree->Bind(wxEVT_IDLE, announce);
}

void AnnounceTreeChangeForScreenReaders(wxTreeCtrl* tree) {
    platform::AnnounceTreeChange(tree->GetHandle());
}
