#include "platform/gtk/AccessibleHook.h"

#include <vector>

namespace platform::gtk {

namespace {

// What a widget carries in place of its own accessible object.
struct Replacement {
    AtkObject* object;
    void (*forget)(AtkObject*);
};

GQuark ReplacementQuark() {
    static const GQuark quark = g_quark_from_static_string("brindlecast-accessible");
    return quark;
}

void ReleaseReplacement(gpointer data) {
    auto* replacement = static_cast<Replacement*>(data);
    gtk_accessible_set_widget(GTK_ACCESSIBLE(replacement->object), nullptr);
    replacement->forget(replacement->object);
    g_object_unref(replacement->object);
    delete replacement;
}

// The toolkit asks a widget's class for its accessible object; the container class the drawn
// controls share answers with ours for the widgets that carry one, and as it did before for the
// rest. One hook per class, whichever kind of control asked for it first.
using GetAccessible = AtkObject* (*)(GtkWidget*);
struct ClassHook {
    GType type;
    GetAccessible original;
};
std::vector<ClassHook>& Hooks() {
    static std::vector<ClassHook> hooks;
    return hooks;
}

AtkObject* HookedGetAccessible(GtkWidget* widget) {
    if (AtkObject* replaced = ReplacedAccessible(widget))
        return replaced;
    for (GType type = G_OBJECT_TYPE(widget); type; type = g_type_parent(type))
        for (const ClassHook& hook : Hooks())
            if (hook.type == type)
                return hook.original(widget);
    return nullptr;
}

void HookClass(GType type) {
    for (const ClassHook& hook : Hooks())
        if (hook.type == type)
            return;
    auto* klass = GTK_WIDGET_CLASS(g_type_class_ref(type));
    // A class made after its parent was hooked inherits the hook, which finds the parent's original.
    if (klass->get_accessible == HookedGetAccessible)
        return;
    Hooks().push_back({type, klass->get_accessible});
    klass->get_accessible = HookedGetAccessible;
}

} // namespace

GType RegisterType(GType parent, const char* name, guint classSize, GClassInitFunc classInit, guint instanceSize,
                   std::initializer_list<Interface> interfaces) {
    const GTypeInfo info = {static_cast<guint16>(classSize), nullptr, nullptr, classInit, nullptr, nullptr,
                            static_cast<guint16>(instanceSize), 0, nullptr, nullptr};
    const GType type = g_type_register_static(parent, name, &info, GTypeFlags(0));
    for (const Interface& implemented : interfaces) {
        const GInterfaceInfo table = {implemented.init, nullptr, nullptr};
        g_type_add_interface_static(type, implemented.type, &table);
    }
    return type;
}

void AddStates(AtkStateSet* set, std::initializer_list<AtkStateType> states) {
    for (AtkStateType state : states)
        atk_state_set_add_state(set, state);
}

AtkStateSet* DefunctStateSet() {
    AtkStateSet* set = atk_state_set_new();
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
}

gint OnlyChildCount(AtkObject* child) { return child ? 1 : 0; }

AtkObject* RefOnlyChild(AtkObject* child, gint i) {
    return child && i == 0 ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

GtkWidget* WidgetOf(void* control) {
    auto* widget = static_cast<GtkWidget*>(control);
    return widget && GTK_IS_WIDGET(widget) ? widget : nullptr;
}

void ReplaceAccessible(GtkWidget* widget, AtkObject* object, void (*forget)(AtkObject*)) {
    HookClass(G_OBJECT_TYPE(widget));
    g_object_set_qdata_full(G_OBJECT(widget), ReplacementQuark(), new Replacement{object, forget},
                            ReleaseReplacement);
}

AtkObject* ReplacedAccessible(GtkWidget* widget) {
    auto* replacement = static_cast<Replacement*>(g_object_get_qdata(G_OBJECT(widget), ReplacementQuark()));
    return replacement ? replacement->object : nullptr;
}

} // namespace platform::gtk
