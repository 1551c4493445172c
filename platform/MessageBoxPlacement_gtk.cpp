#include "platform/MessageBoxPlacement.h"

#include <gtk/gtk.h>

namespace platform {

namespace {

// Runs as any widget gets its window, which for a top-level window is before it is placed: a
// message box is a GTK dialog created and shown inside the toolkit, so this is the one moment to
// say where it goes. Without it a box with no parent lands in the screen's top-left corner.
gboolean PlaceMessageBox(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count == 0)
        return TRUE;
    GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (object && GTK_IS_MESSAGE_DIALOG(object)) {
        GtkWindow* box = GTK_WINDOW(object);
        gtk_window_set_position(box, gtk_window_get_transient_for(box) ? GTK_WIN_POS_CENTER_ON_PARENT
                                                                       : GTK_WIN_POS_CENTER);
    }
    return TRUE;   // stay installed
}

} // namespace

void CentreMessageBoxes() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, PlaceMessageBox, nullptr, nullptr);
}

} // namespace platform
