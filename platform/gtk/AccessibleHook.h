#pragma once
// For the _gtk accessibility files only: what the drawn controls' accessible objects share. A drawn
// control is a plain toolkit container, which the accessibility toolkit reports as a panel; its
// accessible object is replaced by one of ours, registered here as a GType, and the widget's class
// is hooked once so that it answers with that object.
#include <gtk/gtk.h>
#include <gtk/gtk-a11y.h>

#include <initializer_list>

namespace platform::gtk {

// An interface a registered type implements, with the function that fills its table.
struct Interface {
    GType type;
    GInterfaceInitFunc init;
};

// Registers a type of accessible object derived from parent; call once per type (from a function's
// static) and keep the result.
GType RegisterType(GType parent, const char* name, guint classSize, GClassInitFunc classInit, guint instanceSize,
                   std::initializer_list<Interface> interfaces = {});

// Adds each of the states to the set.
void AddStates(AtkStateSet* set, std::initializer_list<AtkStateType> states);
// A new state set that says only that the object is gone.
AtkStateSet* DefunctStateSet();

// For an object whose one child is child (none when null): its number of children, and a new
// reference to child i.
gint OnlyChildCount(AtkObject* child);
AtkObject* RefOnlyChild(AtkObject* child, gint i);

// The toolkit widget behind a control's native handle, none when it is not a widget.
GtkWidget* WidgetOf(void* control);

// Makes object the widget's accessible object from now on: the widget owns the reference given,
// and when it goes, forget(object) cuts the object's ties to the control before the object is let
// go. A widget carries one such object.
void ReplaceAccessible(GtkWidget* widget, AtkObject* object, void (*forget)(AtkObject*));
// The object that replaces the widget's own, none when there is none.
AtkObject* ReplacedAccessible(GtkWidget* widget);

} // namespace platform::gtk
