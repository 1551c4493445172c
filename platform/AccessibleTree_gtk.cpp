#include "platform/AccessibleTree.h"

#include "platform/gtk/AccessibleHook.h"

#include <string>

// The drawn tree is a plain toolkit container inside a scrolled window, which an accessibility
// toolkit reports as a panel without children. The container's accessible object is replaced by
// one that speaks as GTK's own tree view does: role tree, managing its descendants, with the
// selected node as its one child of role tree item. A move to another node gives a new item,
// announced as the tree's active descendant (and focused while the tree has the focus), so that a
// screen reader reads it as it reads a move in a native tree; expanding and collapsing the node are
// state changes of its item.

namespace platform {

namespace {

struct TreeState;

struct TreeAccessible {
    GtkWidgetAccessible parent;
    TreeState* state;
};
struct TreeAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

struct NodeAccessible {
    AtkObject parent;
    TreeState* state;  // none once another node is selected or the tree is gone: the item is defunct
    int level;
};
struct NodeAccessibleClass {
    AtkObjectClass parent_class;
};

GType TreeAccessibleType();
GType NodeAccessibleType();

// What was last announced, to tell what changed.
struct Announced {
    const void* node = nullptr;
    std::string name;
    bool expandable = false;
    bool expanded = false;
    bool focused = false;
};

struct TreeState {
    TreeContent content;
    GtkWidget* widget = nullptr;  // the widget that takes the focus; the state lives as long as it
    AtkObject* tree = nullptr;
    AtkObject* item = nullptr;  // the selected node's item, none while nothing is selected
    Announced last;

    const void* Node() const { return content.current ? content.current() : nullptr; }
    bool Expandable() const { return Node() && content.expandable && content.expandable(); }
    bool Expanded() const { return Node() && content.expanded && content.expanded(); }
    bool Focused() const { return widget && gtk_widget_has_focus(widget); }
};

TreeState* StateOf(AtkObject* object) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(object, TreeAccessibleType()))
        return reinterpret_cast<TreeAccessible*>(object)->state;
    if (G_TYPE_CHECK_INSTANCE_TYPE(object, NodeAccessibleType()))
        return reinterpret_cast<NodeAccessible*>(object)->state;
    return nullptr;
}

// ---- selection: the tree's selected child is the selected node's item ----------------------

// The selected node's item, none while nothing is selected or once the tree is gone.
AtkObject* ItemOf(AtkObject* object) {
    TreeState* state = StateOf(object);
    return state ? state->item : nullptr;
}

AtkObject* TreeRefSelection(AtkSelection* selection, gint i) {
    return gtk::RefOnlyChild(ItemOf(ATK_OBJECT(selection)), i);
}

gint TreeGetSelectionCount(AtkSelection* selection) { return gtk::OnlyChildCount(ItemOf(ATK_OBJECT(selection))); }

gboolean TreeIsChildSelected(AtkSelection* selection, gint i) { return ItemOf(ATK_OBJECT(selection)) && i == 0; }

void TreeSelectionInit(gpointer gIface, gpointer) {
    auto* iface = static_cast<AtkSelectionIface*>(gIface);
    iface->ref_selection = TreeRefSelection;
    iface->get_selection_count = TreeGetSelectionCount;
    iface->is_child_selected = TreeIsChildSelected;
}

// ---- the tree -------------------------------------------------------------------------------

gpointer treeParentClass = nullptr;

void TreeInitialize(AtkObject* object, gpointer data) {
    ATK_OBJECT_CLASS(treeParentClass)->initialize(object, data);
    object->role = ATK_ROLE_TREE;
}

gint TreeGetNChildren(AtkObject* object) { return gtk::OnlyChildCount(ItemOf(object)); }

AtkObject* TreeRefChild(AtkObject* object, gint i) { return gtk::RefOnlyChild(ItemOf(object), i); }

AtkStateSet* TreeRefStateSet(AtkObject* object) {
    AtkStateSet* set = ATK_OBJECT_CLASS(treeParentClass)->ref_state_set(object);
    // The children come and go with the selection: readers follow the active descendant.
    atk_state_set_add_state(set, ATK_STATE_MANAGES_DESCENDANTS);
    return set;
}

void TreeClassInit(gpointer klass, gpointer) {
    treeParentClass = g_type_class_peek_parent(klass);
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = TreeInitialize;
    atk->get_n_children = TreeGetNChildren;
    atk->ref_child = TreeRefChild;
    atk->ref_state_set = TreeRefStateSet;
}

GType TreeAccessibleType() {
    static const GType type =
        gtk::RegisterType(GTK_TYPE_WIDGET_ACCESSIBLE, "BrindlecastTreeAccessible", sizeof(TreeAccessibleClass),
                          TreeClassInit, sizeof(TreeAccessible), {{ATK_TYPE_SELECTION, TreeSelectionInit}});
    return type;
}

// ---- the selected node's item ---------------------------------------------------------------

gint NodeGetIndexInParent(AtkObject* object) {
    return reinterpret_cast<NodeAccessible*>(object)->state ? 0 : -1;
}

AtkStateSet* NodeRefStateSet(AtkObject* object) {
    TreeState* state = reinterpret_cast<NodeAccessible*>(object)->state;
    if (!state)
        return gtk::DefunctStateSet();
    AtkStateSet* set = atk_state_set_new();
    gtk::AddStates(set, {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING,
                         ATK_STATE_SELECTABLE, ATK_STATE_SELECTED, ATK_STATE_FOCUSABLE});
    if (state->Focused())
        atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    if (state->Expandable())
        atk_state_set_add_state(set, ATK_STATE_EXPANDABLE);
    if (state->Expanded())
        atk_state_set_add_state(set, ATK_STATE_EXPANDED);
    return set;
}

AtkAttributeSet* NodeGetAttributes(AtkObject* object) {
    // Readers say "tree level n" from this, as for GTK's own tree items.
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup("level");
    attribute->value = g_strdup_printf("%d", reinterpret_cast<NodeAccessible*>(object)->level);
    return g_slist_prepend(nullptr, attribute);
}

void NodeClassInit(gpointer klass, gpointer) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_index_in_parent = NodeGetIndexInParent;
    atk->ref_state_set = NodeRefStateSet;
    atk->get_attributes = NodeGetAttributes;
}

GType NodeAccessibleType() {
    static const GType type = gtk::RegisterType(ATK_TYPE_OBJECT, "BrindlecastTreeNodeAccessible",
                                                sizeof(NodeAccessibleClass), NodeClassInit, sizeof(NodeAccessible));
    return type;
}

AtkObject* MakeItem(TreeState* state, const std::string& name) {
    AtkObject* item = ATK_OBJECT(g_object_new(NodeAccessibleType(), nullptr));
    auto* node = reinterpret_cast<NodeAccessible*>(item);
    node->state = state;
    node->level = state->content.level ? state->content.level() : 1;
    item->role = ATK_ROLE_TREE_ITEM;
    // Set before anyone can see the item, so no change of name is announced for it.
    item->name = g_strdup(name.c_str());
    atk_object_set_parent(item, state->tree);
    return item;
}

// ---- announcing -----------------------------------------------------------------------------

void Announce(TreeState* state) {
    Announced now;
    now.node = state->Node();
    now.name = now.node && state->content.name ? state->content.name() : std::string();
    now.expandable = state->Expandable();
    now.expanded = state->Expanded();
    now.focused = state->Focused();
    const Announced last = state->last;
    state->last = now;

    if (now.node != last.node || now.name != last.name || (now.node && !state->item)) {
        // Another node: its item replaces the old one, which goes defunct.
        AtkObject* old = state->item;
        state->item = now.node ? MakeItem(state, now.name) : nullptr;
        if (old) {
            reinterpret_cast<NodeAccessible*>(old)->state = nullptr;
            atk_object_notify_state_change(old, ATK_STATE_DEFUNCT, TRUE);
            g_signal_emit_by_name(state->tree, "children-changed::remove", 0, old);
        }
        if (state->item) {
            g_signal_emit_by_name(state->tree, "children-changed::add", 0, state->item);
            g_signal_emit_by_name(state->tree, "active-descendant-changed", state->item);
            if (now.focused)
                atk_object_notify_state_change(state->item, ATK_STATE_FOCUSED, TRUE);
        }
        g_signal_emit_by_name(state->tree, "selection-changed");
        if (old)
            g_object_unref(old);
        return;
    }
    if (!state->item)
        return;
    if (now.expandable != last.expandable)
        atk_object_notify_state_change(state->item, ATK_STATE_EXPANDABLE, now.expandable);
    if (now.expanded != last.expanded)
        atk_object_notify_state_change(state->item, ATK_STATE_EXPANDED, now.expanded);
    if (now.focused != last.focused) {
        if (now.focused)
            g_signal_emit_by_name(state->tree, "active-descendant-changed", state->item);
        atk_object_notify_state_change(state->item, ATK_STATE_FOCUSED, now.focused);
    }
}

// ---- hooking the control --------------------------------------------------------------------

// The tree's object goes with the widget: its state goes with it, and the items go defunct.
void ForgetTree(AtkObject* tree) {
    TreeState* state = StateOf(tree);
    reinterpret_cast<TreeAccessible*>(tree)->state = nullptr;
    if (state) {
        if (state->item) {
            reinterpret_cast<NodeAccessible*>(state->item)->state = nullptr;
            g_object_unref(state->item);
        }
        delete state;
    }
}

// The widget a screen reader meets: a scrolled control's inner widget, which takes the focus.
GtkWidget* FocusWidgetOf(void* control) {
    GtkWidget* widget = gtk::WidgetOf(control);
    if (widget && GTK_IS_SCROLLED_WINDOW(widget))
        if (GtkWidget* inner = gtk_bin_get_child(GTK_BIN(widget)))
            return inner;
    return widget;
}

TreeState* TreeStateOf(GtkWidget* widget) {
    AtkObject* tree = widget ? gtk::ReplacedAccessible(widget) : nullptr;
    return tree ? StateOf(tree) : nullptr;
}

gboolean OnFocusChange(GtkWidget* widget, GdkEvent*, gpointer) {
    if (TreeState* state = TreeStateOf(widget))
        Announce(state);
    return FALSE;
}

} // namespace

void PresentAsTree(void* control, TreeContent content) {
    GtkWidget* widget = FocusWidgetOf(control);
    if (!widget || gtk::ReplacedAccessible(widget))
        return;
    auto* state = new TreeState;
    state->content = std::move(content);
    state->widget = widget;
    AtkObject* tree = ATK_OBJECT(g_object_new(TreeAccessibleType(), "widget", widget, nullptr));
    reinterpret_cast<TreeAccessible*>(tree)->state = state;
    state->tree = tree;
    atk_object_initialize(tree, widget);
    gtk::ReplaceAccessible(widget, tree, ForgetTree);
    // The item is focused with the tree: the reader hears the node when the tree gets the focus.
    g_signal_connect_after(widget, "focus-in-event", G_CALLBACK(OnFocusChange), nullptr);
    g_signal_connect_after(widget, "focus-out-event", G_CALLBACK(OnFocusChange), nullptr);
}

void AnnounceTreeChange(void* control) {
    if (TreeState* state = TreeStateOf(FocusWidgetOf(control)))
        Announce(state);
}

} // namespace platform
