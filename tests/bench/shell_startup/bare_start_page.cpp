// The floor of the shell's start-up: a GTK window with a WebKitGTK web view set up as the shell's
// own (an ephemeral context with the sandbox on, the window the shell opens when it has no
// lockdown, the test certificate trusted for the same hosts) that loads the same start page. It
// prints "finished" and the wall-clock time (ns since the epoch) at its first Finished load, then
// stays open until it is ended, so that its memory can be read a while later.
//
// Usage: bare_start_page URL CERTIFICATES HOSTS
//   HOSTS is comma-separated; CERTIFICATES a PEM file whose certificates are trusted for them.
#include <cstdio>
#include <ctime>
#include <gtk/gtk.h>
#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace {

// The exam window's size without a lockdown.
constexpr int window_width = 1280;
constexpr int window_height = 800;

bool finished = false;

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer /*data*/) {
    if (event != WEBKIT_LOAD_FINISHED || finished) {
        return;
    }
    finished = true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::printf("finished %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
}

bool trust(WebKitWebContext* context, const char* file, std::string_view hosts) {
    GError* error = nullptr;
    GList* certificates = g_tls_certificate_list_new_from_file(file, &error);
    if (error != nullptr) {
        std::fprintf(stderr, "bare_start_page: %s: %s\n", file, error->message);
        g_error_free(error);
        return false;
    }
    while (!hosts.empty()) {
        const auto end = hosts.find(',');
        const std::string host(hosts.substr(0, end));
        hosts = end == std::string_view::npos ? std::string_view{} : hosts.substr(end + 1);
        for (GList* item = certificates; item != nullptr; item = item->next) {
            webkit_web_context_allow_tls_certificate_for_host(
                context, G_TLS_CERTIFICATE(item->data), host.c_str());
        }
    }
    g_list_free_full(certificates, g_object_unref);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bare_start_page URL CERTIFICATES HOSTS\n");
        return 2;
    }
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    if (!trust(context, argv[2], argv[3])) {
        return 1;
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), window_width, window_height);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
