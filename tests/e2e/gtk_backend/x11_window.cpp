// The X11 window id of a GTK window, for xdotool.
#include <cstdint>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace gtk_backend_test {

unsigned long x11_window_id(std::uintptr_t gtk_window) {
    GdkWindow* surface =
        gtk_widget_get_window(GTK_WIDGET(reinterpret_cast<GtkWindow*>(gtk_window)));
    return surface != nullptr ? gdk_x11_window_get_xid(surface) : 0;
}

} // namespace gtk_backend_test
