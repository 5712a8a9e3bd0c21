// The engine alone: a GTK window with a WebKitGTK web view that loads one page from a custom
// scheme and prints the wall-clock time (ns since the epoch) when that load finishes. It is the
// baseline that the framework's start-up is measured against, so it does only what any program
// showing a local page must do.
#include "finish_line.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr char page[] = "<!doctype html><html><head><meta charset=\"utf-8\"><title>start</title>"
                        "</head><body><p>ready</p></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer /*data*/) {
    GInputStream* body = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
    webkit_uri_scheme_request_finish(request, body, sizeof page - 1, "text/html");
    g_object_unref(body);
}

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer /*data*/) {
    if (event == WEBKIT_LOAD_FINISHED) {
        gtk_startup::print_finished_and_leave();
    }
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 1;
}
