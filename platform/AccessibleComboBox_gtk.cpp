/*
 * Gives a drawn drop-down control a tree of ATK objects: a combo box, its list, and an item for
 * each entry asked for. PresentAsComboBox builds the first two around one heap-allocated
 * ComboState and must run before AnnounceComboBoxChange has any effect. The ATK callbacks find
 * that state through the object they are called on and read the content functions afresh, so they
 * hold no copy of the entries. AnnounceComboBoxChange compares the present values with the last
 * ones recorded and sends signals for the differences. ForgetCombo cuts the objects off from the
 * state before deleting it, so callbacks must cope with a null state.
 */
#include "platform/AccessibleComboBox.h"

#include "platform/gtk/AccessibleHook.h"

#include <string>
#include <vector>

// The drawn list is a plain toolkit container to GTK, which an accessibility toolkit reports as a
// panel. Its accessible object is replaced by one that speaks as GTK's own combo box does: role
// combo box, the selected entry as its text and selection, and a list child with one item per
// entry. The items are made only when a screen reader asks for them.

namespace platform {

namespace {

struct ComboState;

// The parent instance must stay the first member, here and in the structs below: GObject treats a
// pointer to the object as a pointer to its parent, and the casts in this code rely on it. GObject
// zero-fills new instances, so state is null until it is set.
struct ComboAccessible {
    GtkWidgetAccessible parent;
    ComboState* state;
};
struct ComboAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

struct ListAccessible {
    AtkObject parent;
    ComboState* state;
};
struct ListAccessibleClass {
    AtkObjectClass parent_class;
};

struct ItemAccessible {
    AtkObject parent;
    ComboState* state;
    // The item stands for a position in the list, not for a particular text; if the entries
    // change, the same object reports whatever is now at this index.
    int index;
};
struct ItemAccessibleClass {
    AtkObjectClass parent_class;
};

struct ComboState {
    ComboBoxContent content;
    // Not released by the destructor, unlike the list and the items, for which the state holds one
    // reference each.
    AtkObject* combo = nullptr;
    AtkObject* list = nullptr;
    std::vector<AtkObject*> items;  // made on demand, kept while the control lives
    // The last three values are what screen readers were last told; AnnounceComboBoxChange
    // measures changes against them.
    int lastSelection = -1;
    std::string lastText;
    bool lastOpen = false;

    // A content function that was not supplied reads as an empty list, no selection or a closed
    // list, so the callbacks need not test for it.
    int Count() const { return content.count ? content.count() : 0; }
    int Selection() const {
        const int selected = content.selection ? content.selection() : -1;
        // A selection outside the entries counts as none: with 3 entries, 3 gives -1. Callers can
        // therefore use a result of 0 or more as an index.
        return selected >= 0 && selected < Count() ? selected : -1;
    }
    bool Open() const { return content.isOpen && content.isOpen(); }
    std::string Text() const {
        const int selected = Selection();
        return selected >= 0 && content.entry ? content.entry(selected) : std::string();
    }
    AtkObject* Item(int index);

    ~ComboState() {
        // Slots may be null where no item was asked for. Dropping the reference does not destroy
        // an item that a screen reader still holds, which is why ForgetCombo clears the items'
        // state pointers first.
        for (AtkObject* item : items)
            if (item)
                g_object_unref(item);
        if (list)
            g_object_unref(list);
    }
};

// Declared early because StateOf and ComboState::Item need the types before the functions that
// register them.
GType ComboAccessibleType();
GType ListAccessibleType();
GType ItemAccessibleType();

// Finds the shared state from any of the three kinds of object. The result is null for other
// objects and also for these once ForgetCombo has run, so callers have to test it.
ComboState* StateOf(AtkObject* object) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(object, ComboAccessibleType()))
        return reinterpret_cast<ComboAccessible*>(object)->state;
    if (G_TYPE_CHECK_INSTANCE_TYPE(object, ListAccessibleType()))
        return reinterpret_cast<ListAccessible*>(object)->state;
    if (G_TYPE_CHECK_INSTANCE_TYPE(object, ItemAccessibleType()))
        return reinterpret_cast<ItemAccessible*>(object)->state;
    return nullptr;
}

AtkObject* ComboState::Item(int index) {
    if (index < 0 || index >= Count())
        return nullptr;
    // The vector grows just far enough for this index: asking for entry 4 first makes 5 slots, 4
    // of them null. It does not shrink when entries go away; items past the end stay and report
    // themselves defunct.
    if (static_cast<size_t>(index) >= items.size())
        items.resize(static_cast<size_t>(index) + 1, nullptr);
    AtkObject*& item = items[static_cast<size_t>(index)];
    if (!item) {
        item = ATK_OBJECT(g_object_new(ItemAccessibleType(), nullptr));
        reinterpret_cast<ItemAccessible*>(item)->state = this;
        reinterpret_cast<ItemAccessible*>(item)->index = index;
        item->role = ATK_ROLE_LIST_ITEM;
        atk_object_set_parent(item, list);
    }
    // The reference stays with the state. A callback that hands the item to ATK as a new reference
    // must add one with g_object_ref.
    return item;
}

// ---- text: the selected entry -------------------------------------------------------------

gchar* ComboGetText(AtkText* text, gint start, gint end) {
    ComboState* state = StateOf(ATK_OBJECT(text));
    const std::string value = state ? state->Text() : std::string();
    const glong length = g_utf8_strlen(value.c_str(), -1);
    // ATK offsets count characters, not bytes, and an end of -1 means the end of the text. The
    // limits are applied in this order so that start finally lies between 0 and end; a start past
    // the end gives an empty string.
    if (end < 0 || end > length)
        end = static_cast<gint>(length);
    if (start < 0)
        start = 0;
    if (start > end)
        start = end;
    // Character offsets become byte positions here. In "Größe", start 2 and end 4 select "öß",
    // which is 4 bytes long. The pointers go into value, so the text is copied out before value is
    // destroyed; the caller frees the copy.
    const gchar* from = g_utf8_offset_to_pointer(value.c_str(), start);
    const gchar* to = g_utf8_offset_to_pointer(value.c_str(), end);
    return g_strndup(from, static_cast<gsize>(to - from));
}

gint ComboGetCharacterCount(AtkText* text) {
    ComboState* state = StateOf(ATK_OBJECT(text));
    return state ? static_cast<gint>(g_utf8_strlen(state->Text().c_str(), -1)) : 0;
}

gunichar ComboGetCharacterAtOffset(AtkText* text, gint offset) {
    ComboState* state = StateOf(ATK_OBJECT(text));
    const std::string value = state ? state->Text() : std::string();
    // An offset equal to the length is refused too, as no character starts there.
    if (offset < 0 || offset >= g_utf8_strlen(value.c_str(), -1))
        return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(value.c_str(), offset));
}

// The value is not edited in place, so there is no caret to follow and the start of the text is
// reported.
gint ComboGetCaretOffset(AtkText*) { return 0; }

gchar* ComboGetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity, gint* start, gint* end) {
    // The value is one short line: every granularity gives the whole of it.
    const gint length = ComboGetCharacterCount(text);
    *start = 0;
    *end = length;
    // The position just after the last character is accepted, as a caret could stand there. Other
    // offsets give an empty string, though start and end still describe the whole value.
    return offset >= 0 && offset <= length ? ComboGetText(text, 0, length) : g_strdup("");
}

void ComboTextInit(gpointer gIface, gpointer) {
    auto* iface = static_cast<AtkTextIface*>(gIface);
    iface->get_text = ComboGetText;
    iface->get_character_count = ComboGetCharacterCount;
    iface->get_character_at_offset = ComboGetCharacterAtOffset;
    iface->get_caret_offset = ComboGetCaretOffset;
    iface->get_string_at_offset = ComboGetStringAtOffset;
}

// ---- selection: the combo box and its list both report the selected entry ------------------

AtkObject* RefSelection(AtkSelection* selection, gint i) {
    ComboState* state = StateOf(ATK_OBJECT(selection));
    // At most one entry is selected, so 0 is the one valid index among the selected items. It is
    // not the entry's place in the list, which comes from Selection().
    if (!state || i != 0 || state->Selection() < 0)
        return nullptr;
    AtkObject* item = state->Item(state->Selection());
    return item ? ATK_OBJECT(g_object_ref(item)) : nullptr;
}

gint GetSelectionCount(AtkSelection* selection) {
    ComboState* state = StateOf(ATK_OBJECT(selection));
    return state && state->Selection() >= 0 ? 1 : 0;
}

gboolean IsChildSelected(AtkSelection* selection, gint i) {
    ComboState* state = StateOf(ATK_OBJECT(selection));
    if (!state)
        return FALSE;
    // The combo box's only child is the list; the list's children are the entries.
    if (G_TYPE_CHECK_INSTANCE_TYPE(selection, ComboAccessibleType()))
        return i == 0 && state->Selection() >= 0;
    return i == state->Selection();
}

void SelectionInit(gpointer gIface, gpointer) {
    auto* iface = static_cast<AtkSelectionIface*>(gIface);
    iface->ref_selection = RefSelection;
    iface->get_selection_count = GetSelectionCount;
    iface->is_child_selected = IsChildSelected;
}

// ---- the combo box --------------------------------------------------------------------------

gpointer comboParentClass = nullptr;

void ComboInitialize(AtkObject* object, gpointer data) {
    // The base class must set up its side of the object first; the role is written afterwards so
    // that nothing done there can replace it.
    ATK_OBJECT_CLASS(comboParentClass)->initialize(object, data);
    object->role = ATK_ROLE_COMBO_BOX;
}

// The combo box's one child, none once the control is gone.
AtkObject* ListOf(AtkObject* object) {
    ComboState* state = StateOf(object);
    return state ? state->list : nullptr;
}

gint ComboGetNChildren(AtkObject* object) { return gtk::OnlyChildCount(ListOf(object)); }

AtkObject* ComboRefChild(AtkObject* object, gint i) { return gtk::RefOnlyChild(ListOf(object), i); }

AtkStateSet* ComboRefStateSet(AtkObject* object) {
    // Starts from the toolkit's states for the widget, such as focus and visibility, and adds
    // those of a drop-down. Expandable is reported even while the list is closed, and expanded
    // just while it is open.
    AtkStateSet* set = ATK_OBJECT_CLASS(comboParentClass)->ref_state_set(object);
    atk_state_set_add_state(set, ATK_STATE_EXPANDABLE);
    if (ComboState* state = StateOf(object); state && state->Open())
        atk_state_set_add_state(set, ATK_STATE_EXPANDED);
    return set;
}

void ComboClassInit(gpointer klass, gpointer) {
    // Class initialisation runs before the first instance exists, so the overrides can rely on
    // this pointer when they call the base class.
    comboParentClass = g_type_class_peek_parent(klass);
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = ComboInitialize;
    atk->get_n_children = ComboGetNChildren;
    atk->ref_child = ComboRefChild;
    atk->ref_state_set = ComboRefStateSet;
}

GType ComboAccessibleType() {
    // The static local registers the type once, on first use; GObject type names must be unique in
    // the process. The sizes must be those of the structs above, since GObject allocates instances
    // and classes by them.
    static const GType type = gtk::RegisterType(
        GTK_TYPE_WIDGET_ACCESSIBLE, "BrindlecastComboBoxAccessible", sizeof(ComboAccessibleClass), ComboClassInit,
        sizeof(ComboAccessible), {{ATK_TYPE_TEXT, ComboTextInit}, {ATK_TYPE_SELECTION, SelectionInit}});
    return type;
}

// ---- the list -------------------------------------------------------------------------------

gint ListGetNChildren(AtkObject* object) {
    ComboState* state = StateOf(object);
    return state ? state->Count() : 0;
}

AtkObject* ListRefChild(AtkObject* object, gint i) {
    ComboState* state = StateOf(object);
    AtkObject* item = state ? state->Item(i) : nullptr;
    // ATK expects ref_child to return a reference the caller will release, so one is added to the
    // reference the state keeps.
    return item ? ATK_OBJECT(g_object_ref(item)) : nullptr;
}

gint ListGetIndexInParent(AtkObject*) { return 0; }

AtkStateSet* ListRefStateSet(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    gtk::AddStates(set, {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE});
    // The list and its items exist for screen readers while the drop-down is closed, but they
    // count as visible and showing just while it is open.
    if (ComboState* state = StateOf(object); state && state->Open())
        gtk::AddStates(set, {ATK_STATE_VISIBLE, ATK_STATE_SHOWING});
    return set;
}

void ListClassInit(gpointer klass, gpointer) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = ListGetNChildren;
    atk->ref_child = ListRefChild;
    atk->get_index_in_parent = ListGetIndexInParent;
    atk->ref_state_set = ListRefStateSet;
}

GType ListAccessibleType() {
    static const GType type =
        gtk::RegisterType(ATK_TYPE_OBJECT, "BrindlecastComboListAccessible", sizeof(ListAccessibleClass), ListClassInit,
                          sizeof(ListAccessible), {{ATK_TYPE_SELECTION, SelectionInit}});
    return type;
}

// ---- the entries ----------------------------------------------------------------------------

const gchar* ItemGetName(AtkObject* object) {
    auto* item = reinterpret_cast<ItemAccessible*>(object);
    ComboState* state = item->state;
    // Covers an item that outlived its control and one whose index is past the end after the
    // entries became fewer.
    if (!state || item->index >= state->Count() || !state->content.entry)
        return "";
    // The name is asked for again whenever the entries change: keep the latest text.
    g_free(object->name);
    // The object owns the copy, so the returned pointer holds until the name is next asked for or
    // the object is finalized.
    object->name = g_strdup(state->content.entry(item->index).c_str());
    return object->name;
}

gint ItemGetIndexInParent(AtkObject* object) { return reinterpret_cast<ItemAccessible*>(object)->index; }

AtkStateSet* ItemRefStateSet(AtkObject* object) {
    auto* item = reinterpret_cast<ItemAccessible*>(object);
    ComboState* state = item->state;
    // An item kept from a longer list is reported as defunct rather than as an entry that no
    // longer exists. If the list grows past its index again, it becomes usable once more.
    if (!state || item->index >= state->Count())
        return gtk::DefunctStateSet();
    AtkStateSet* set = atk_state_set_new();
    gtk::AddStates(set, {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_SELECTABLE});
    if (item->index == state->Selection())
        atk_state_set_add_state(set, ATK_STATE_SELECTED);
    if (state->Open())
        gtk::AddStates(set, {ATK_STATE_VISIBLE, ATK_STATE_SHOWING});
    return set;
}

void ItemClassInit(gpointer klass, gpointer) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = ItemGetName;
    atk->get_index_in_parent = ItemGetIndexInParent;
    atk->ref_state_set = ItemRefStateSet;
}

GType ItemAccessibleType() {
    static const GType type = gtk::RegisterType(ATK_TYPE_OBJECT, "BrindlecastComboItemAccessible",
                                                sizeof(ItemAccessibleClass), ItemClassInit, sizeof(ItemAccessible));
    return type;
}

// ---- hooking the control --------------------------------------------------------------------

// The combo box's object goes with the widget: its state goes with it, and the list and the items
// it made go defunct.
void ForgetCombo(AtkObject* combo) {
    ComboState* state = StateOf(combo);
    // The pointers in the combo box, the items and the list are cleared before the delete. The
    // objects may live on through references held elsewhere, and their callbacks would otherwise
    // read freed memory.
    reinterpret_cast<ComboAccessible*>(combo)->state = nullptr;
    if (state) {
        for (AtkObject* item : state->items)
            if (item)
                reinterpret_cast<ItemAccessible*>(item)->state = nullptr;
        if (state->list)
            reinterpret_cast<ListAccessible*>(state->list)->state = nullptr;
        delete state;
    }
}

AtkObject* ComboOf(void* control) {
    GtkWidget* widget = gtk::WidgetOf(control);
    return widget ? gtk::ReplacedAccessible(widget) : nullptr;
}

} // namespace

void PresentAsComboBox(void* control, ComboBoxContent content) {
    GtkWidget* widget = gtk::WidgetOf(control);
    // A control that already has a replaced accessible object is left alone, so a second call does
    // not change its content.
    if (!widget || gtk::ReplacedAccessible(widget))
        return;
    auto* state = new ComboState;
    state->content = std::move(content);
    AtkObject* combo = ATK_OBJECT(g_object_new(ComboAccessibleType(), "widget", widget, nullptr));
    // The state must be in place before the list is linked and the object initialised, because
    // callbacks reach the content through it.
    reinterpret_cast<ComboAccessible*>(combo)->state = state;
    state->combo = combo;
    state->list = ATK_OBJECT(g_object_new(ListAccessibleType(), nullptr));
    reinterpret_cast<ListAccessible*>(state->list)->state = state;
    state->list->role = ATK_ROLE_LIST;
    atk_object_set_parent(state->list, combo);
    atk_object_initialize(combo, widget);
    // Recording the present values keeps the first announcement from reporting what has not
    // changed. This already calls the content functions, so they must be ready to answer when
    // PresentAsComboBox is called.
    state->lastSelection = state->Selection();
    state->lastText = state->Text();
    state->lastOpen = state->Open();
    gtk::ReplaceAccessible(widget, combo, ForgetCombo);
}

void AnnounceComboBoxChange(void* control) {
    AtkObject* combo = ComboOf(control);
    ComboState* state = combo ? StateOf(combo) : nullptr;
    if (!state)
        return;
    const int selection = state->Selection();
    const std::string text = state->Text();
    const bool open = state->Open();
    // Opening and closing are handled apart from the selection, so dropping the list down without
    // choosing anything sends just these two state changes.
    if (open != state->lastOpen) {
        state->lastOpen = open;
        atk_object_notify_state_change(combo, ATK_STATE_EXPANDED, open);
        atk_object_notify_state_change(state->list, ATK_STATE_SHOWING, open);
    }
    // Both values are compared because the text at an unchanged index may be new, and the combo
    // box's value has then changed as well.
    if (selection == state->lastSelection && text == state->lastText)
        return;
    // Looks in items directly instead of calling Item: an object nobody asked for needs no notice
    // that it lost the selection, and the old index may now lie past the last entry.
    if (state->lastSelection >= 0 && static_cast<size_t>(state->lastSelection) < state->items.size())
        if (AtkObject* old = state->items[static_cast<size_t>(state->lastSelection)])
            atk_object_notify_state_change(old, ATK_STATE_SELECTED, FALSE);
    // Item makes the object if needed, so the newly selected entry can be announced even when no
    // screen reader has asked for it. With no selection, -1 gives null and nothing is sent.
    if (AtkObject* now = state->Item(selection))
        atk_object_notify_state_change(now, ATK_STATE_SELECTED, TRUE);
    // The new values are stored before the signals go out, so a handler that leads back here finds
    // nothing left to report. The old text is copied first because text-remove still needs it.
    const std::string oldText = state->lastText;
    state->lastSelection = selection;
    state->lastText = text;
    // The value is replaced as a whole, with lengths in characters: going from "Red" to "Green"
    // removes 3 at position 0, then inserts 5 at position 0.
    g_signal_emit_by_name(combo, "text-remove", 0, static_cast<gint>(g_utf8_strlen(oldText.c_str(), -1)),
                          oldText.c_str());
    g_signal_emit_by_name(combo, "text-insert", 0, static_cast<gint>(g_utf8_strlen(text.c_str(), -1)), text.c_str());
    // Sent for both objects because each offers the selection interface, and a screen reader may
    // be listening to either.
    g_signal_emit_by_name(state->list, "selection-changed");
    g_signal_emit_by_name(combo, "selection-changed");
    g_signal_emit_by_name(combo, "visible-data-changed");
}

} // namespace platform
