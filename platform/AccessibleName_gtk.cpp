#include "platform/AccessibleName.h"

#include <gtk/gtk.h>

namespace platform {

namespace {

// The widgets a screen reader meets for this control: the control itself and, for a scrolled
// control (a drawn tree), the inner widget that takes the focus.
template <class Apply>
void ForEachAccessible(void* control, Apply apply) {
    auto* widget = static_cast<GtkWidget*>(control);
    if (!widget || !GTK_IS_WIDGET(widget))
        return;
    apply(gtk_widget_get_accessible(widget));
    if (GTK_IS_SCROLLED_WINDOW(widget)) {
        if (GtkWidget* inner = gtk_bin_get_child(GTK_BIN(widget)))
            apply(gtk_widget_get_accessible(inner));
    }
}

} // namespace

void SetAccessibleName(void* control, const std::string& name) {
    ForEachAccessible(control, [&](AtkObject* object) {
        if (object)
            atk_object_set_name(object, name.c_str());
    });
}

void SetAccessibleDescription(void* control, const std::string& text) {
    ForEachAccessible(control, [&](AtkObject* object) {
        if (object)
            atk_object_set_description(object, text.c_str());
    });
}

void SetAccessibleLabel(void* control, void* label) {
    auto* labelWidget = static_cast<GtkWidget*>(label);
    if (!labelWidget || !GTK_IS_WIDGET(labelWidget))
        return;
    AtkObject* labelObject = gtk_widget_get_accessible(labelWidget);
    ForEachAccessible(control, [&](AtkObject* object) {
        if (!object || !labelObject)
            return;
        atk_object_add_relationship(object, ATK_RELATION_LABELLED_BY, labelObject);
        atk_object_add_relationship(labelObject, ATK_RELATION_LABEL_FOR, object);
    });
}

void PresentAsStatus(void* control) {
    ForEachAccessible(control, [](AtkObject* object) {
        if (object)
            atk_object_set_role(object, ATK_ROLE_STATUSBAR);
    });
}

void AnnounceStatus(void* control, const std::string& text) {
    // A status bar's name change is what screen readers speak; visible-data-changed tells those
    // that read the shown text again.
    ForEachAccessible(control, [&](AtkObject* object) {
        if (!object)
            return;
        atk_object_set_name(object, text.c_str());
        g_signal_emit_by_name(object, "visible-data-changed");
    });
}

} // namespace platform
