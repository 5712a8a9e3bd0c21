/*
 * Drives the GTK main loop and shows each window's content in a WebKit view with its own web
 * context. A navigation goes from the policy signal to the window's host, sometimes after asking
 * the page whether it belongs to a frame, and document requests then arrive over a channel shared
 * by all windows and are matched to a window by page id. Pages post text that must carry the
 * backend's token; scripts go the other way as messages. The channel must be open before a window
 * is created, and a window's page must be registered before its first load.
 */
#include "document_channel.hpp"
#include "extension/local_http.hpp"
#include "extension/page_messages.hpp"
#include "framework/detached_thread.hpp"
#include "framework/gtk.hpp"
#include "framework/origins.hpp"
#include "gtk_engine.hpp"
#include "orlu/base/gobject_ptr.hpp"
#include "orlu/base/log.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <gtk/gtk.h>
#include <map>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <webkit2/webkit2.h>

#ifndef FRAMEWORK_GTK_EXTENSION_DIR
#error "FRAMEWORK_GTK_EXTENSION_DIR comes from the build"
#endif

namespace framework::gtk {

using orlu::GObjectPtr;

namespace {

// The target given to the log macros in this backend, so that its lines can be told apart from
// those of other parts.
constexpr std::string_view log_target = "framework::gtk";

// Joins four random 32-bit numbers, each padded to eight hex digits, so the result is 32
// characters long whatever the numbers are: 0x2a contributes "0000002a", not "2a". The fixed
// alphabet also means the token can stand inside a quoted script string without escaping.
std::string random_token() {
    std::string token;
    for (int i = 0; i < 4; ++i) {
        token += fmt::format("{:08x}", g_random_int());
    }
    return token;
}

// The environment is read at run time and wins over the directory fixed by the build. The name
// inside the quotes is the variable's; the bare name in the last line is the macro, which the
// preprocessor leaves alone within a string literal.
std::filesystem::path extension_directory() {
    if (const char* overridden = g_getenv("FRAMEWORK_GTK_EXTENSION_DIR")) {
        return overridden;
    }
    return FRAMEWORK_GTK_EXTENSION_DIR;
}

// A development build trusts the certificates in one file, made at test time for its loopback
// test servers, for the hosts it names (comma-separated); other builds name none. WebKit accepts a
// host's certificate only when it is exactly the one given, so the file holds the server's own
// certificate (an authority in it changes nothing here).
void trust_build_certificates(WebKitWebContext* context) {
    const std::string file = FRAMEWORK_GTK_TRUSTED_CERTIFICATES;
    const std::string_view hosts = FRAMEWORK_GTK_TRUSTED_HOSTS;
    // Either value missing turns the whole function into a no-op, so a build that names no hosts
    // leaves the context's certificate handling as it was.
    if (file.empty() || hosts.empty()) {
        return;
    }
    GError* error = nullptr;
    GList* certificates = g_tls_certificate_list_new_from_file(file.c_str(), &error);
    if (error != nullptr) {
        ORLU_WARN(log_target, "could not read the trusted certificates in {}: {}", file,
                  error->message);
        g_error_free(error);
        return;
    }
    // Walks the comma-separated list by cutting off one host per round: "a,b" gives "a" with "b"
    // left, then "b" with nothing left, which ends the loop. Spaces around a comma are not trimmed
    // and would become part of the host name. Every certificate in the file is allowed for every
    // host in the list.
    std::string_view rest = hosts;
    while (!rest.empty()) {
        const auto end = rest.find(',');
        const std::string host(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        for (GList* item = certificates; item != nullptr; item = item->next) {
            webkit_web_context_allow_tls_certificate_for_host(
                context, G_TLS_CERTIFICATE(item->data), host.c_str());
        }
    }
    // The list and one reference to each certificate belong to this function, so both are released
    // here once the context has been told about them.
    g_list_free_full(certificates, g_object_unref);
}

// Remembers an address among the last few; the oldest goes first.
void remember(std::deque<std::string>& addresses, std::string address) {
    // The bound keeps the list from growing when remembered addresses are never taken back out.
    // With 64 stored, adding one more briefly makes 65 and then drops the front entry.
    constexpr std::size_t kept = 64;
    addresses.push_back(std::move(address));
    while (addresses.size() > kept) {
        addresses.pop_front();
    }
}

// Removes one matching entry and tells whether there was one. Duplicates are kept apart: an
// address remembered twice can be taken twice, and the third attempt returns false. The oldest
// match goes first, since the search starts at the front.
bool take(std::deque<std::string>& addresses, const std::string& address) {
    const auto found = std::find(addresses.begin(), addresses.end(), address);
    if (found == addresses.end()) {
        return false;
    }
    addresses.erase(found);
    return true;
}

// Searching backwards from position 0 can only match at the very start, so this is a prefix test
// that doesn't scan the rest of the address. It is case-sensitive and expects the scheme in lower
// case.
bool is_http(std::string_view address) {
    return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

// Mnemonic labels would eat underscores; the labels are shown as given.
std::string escape_mnemonic(std::string_view label) {
    std::string escaped;
    for (const char c : label) {
        escaped.push_back(c);
        if (c == '_') {
            escaped.push_back('_');
        }
    }
    return escaped;
}

// Builds a complete answer for a custom-scheme request out of a status, headers and an owned body,
// and finishes the request with it. An empty reason is replaced by libsoup's standard phrase for
// the status, so a 403 without one is sent as "Forbidden". Used both for local content and for
// stored or refused documents.
void send_response(WebKitURISchemeRequest* request, int status, std::string_view reason,
                   const std::vector<std::pair<std::string, std::string>>& headers,
                   std::vector<std::uint8_t> body) {
    // The body moves to the heap because WebKit goes on reading the stream after this function has
    // returned; a local vector would be gone by then. The stream gets no free function of its own,
    // and the vector is instead tied to the stream object below.
    auto* bytes = new std::vector<std::uint8_t>(std::move(body));
    GObjectPtr<GInputStream> stream =
        GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_data(
            bytes->data(), static_cast<gssize>(bytes->size()), nullptr));
    // The stream reads the bytes in place; they live as long as the stream does.
    g_object_set_data_full(G_OBJECT(stream.get()), "framework-body", bytes, [](gpointer data) {
        delete static_cast<std::vector<std::uint8_t>*>(data);
    });
    GObjectPtr<WebKitURISchemeResponse> response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes->size())));
    const std::string phrase(reason.empty() ? soup_status_get_phrase(static_cast<guint>(status))
                                            : reason);
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status),
                                          phrase.c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) {
        // The response object keeps the content type apart from the header list, so this header is
        // given to both. Names are compared without regard to case, as HTTP header names are; if
        // the header is repeated, the last value is the one set as the content type.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
            webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
        }
        soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
    }
    // The response takes over the header list here, which is why it is not freed afterwards.
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Splits a CRLF-separated block into name and value pairs, keeping order and duplicates. Lines
// without a colon, or with nothing before it, are skipped, which also covers empty lines: "A:
// 1\r\nbad\r\nB:2" gives A with "1" and B with "2". Only the first colon splits, so a value may
// contain more of them.
std::vector<std::pair<std::string, std::string>> parse_header_lines(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> headers;
    while (!text.empty()) {
        const auto end = text.find("\r\n");
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            continue;
        }
        std::string_view value = line.substr(colon + 1);
        // Strips leading spaces only; tabs and trailing spaces stay in the value.
        while (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return headers;
}

class GtkBackend;

// One window and its web view. Lives on the main thread; GTK signals reach it through static
// trampolines that only translate and forward.
class GtkNativeWindow final : public NativeWindow {
public:
    // Only stores the host, the backend and the window's switches. The GTK objects come from
    // create(), so until that has run the methods guarded by live() report that the window is
    // gone. Both references must outlive this object.
    GtkNativeWindow(GtkBackend& backend, WindowHost& host, const WindowOptions& options)
        : m_backend(backend), m_host(host), m_alive(std::make_shared<bool>(true)),
          m_resizable(options.resizable), m_minimizable(options.minimizable),
          m_maximizable(options.maximizable), m_closable(options.closable),
          m_zoom_hotkeys(options.zoom_hotkeys) {}

    // Detaches this object from everything that could still call it before the widgets are
    // destroyed; see the definition for the order.
    ~GtkNativeWindow() override;

    // Builds the context, the view and the window, registers them with the backend and starts the
    // first load. It expects the backend's document channel to be open, which create_window sees
    // to.
    orlu::Result<void> create(const WindowOptions& options);

    orlu::Result<NativeHandle> native_handle() override {
        // Both pointers are nulled when the platform destroys the window, so methods that start
        // with this check return an error afterwards instead of handing a dead widget to GTK.
        ORLU_TRY(live());
        return NativeHandle{NativeHandle::Kind::Gtk, reinterpret_cast<std::uintptr_t>(m_window)};
    }
    orlu::Result<void> set_title(std::string_view title) override {
        ORLU_TRY(live());
        gtk_window_set_title(m_window, std::string(title).c_str());
        return {};
    }
    orlu::Result<void> set_decorations(bool on) override {
        ORLU_TRY(live());
        gtk_window_set_decorated(m_window, on);
        return {};
    }
    orlu::Result<void> set_resizable(bool on) override {
        ORLU_TRY(live());
        m_resizable = on;
        // The size is pinned on the view before GTK is told that the window is fixed, because a
        // fixed window shrinks to its content's request. When turning resizing back on, the same
        // call removes the pin, without which the user could not make the window smaller than it
        // was.
        keep_size_when_fixed();
        gtk_window_set_resizable(m_window, on);
        return {};
    }
    // The new value is stored even when the window has no surface yet; apply_functions does
    // nothing then and runs again at realize, so the setting is not lost.
    orlu::Result<void> set_minimizable(bool on) override {
        ORLU_TRY(live());
        m_minimizable = on;
        apply_functions();
        return {};
    }
    orlu::Result<void> set_maximizable(bool on) override {
        ORLU_TRY(live());
        m_maximizable = on;
        apply_functions();
        return {};
    }
    orlu::Result<void> set_closable(bool on) override {
        ORLU_TRY(live());
        m_closable = on;
        // Deletable covers the close button, while the function mask applied next is the hint for
        // the window manager; both follow the same flag so that they agree.
        gtk_window_set_deletable(m_window, on);
        apply_functions();
        return {};
    }
    orlu::Result<void> set_always_on_top(bool on) override {
        ORLU_TRY(live());
        gtk_window_set_keep_above(m_window, on);
        return {};
    }
    orlu::Result<void> set_always_on_bottom(bool on) override {
        ORLU_TRY(live());
        gtk_window_set_keep_below(m_window, on);
        return {};
    }
    orlu::Result<void> set_fullscreen(bool on) override;
    orlu::Result<void> set_focus() override {
        ORLU_TRY(live());
        gtk_window_present(m_window);
        gtk_widget_grab_focus(GTK_WIDGET(m_view));
        return {};
    }
    orlu::Result<void> set_inner_size(LogicalSize size) override;
    orlu::Result<void> center() override;

    orlu::Result<void> navigate(std::string_view url) override {
        ORLU_TRY(live());
        // Recorded before the load starts so that the policy handler recognises the address as the
        // main frame's and doesn't ask the page about it. The host's navigation handler is still
        // consulted, as for any other main-frame navigation.
        m_own_navigation = std::string(url);
        webkit_web_view_load_uri(m_view, m_own_navigation.c_str());
        return {};
    }
    orlu::Result<void> eval(std::string_view script) override {
        ORLU_TRY(live());
        // Through the extension: the engine's own evaluation hands every result back as a script
        // value, which needs a script engine in this process.
        const std::string text(script);
        // The length is passed on purpose: with it, GLib also rejects a NUL inside the text. That
        // matters because the message is built from a C string, which would otherwise end at the
        // NUL and run only the first part of the script.
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
            return orlu::Error{"the script is not valid UTF-8"};
        }
        // Sent without a reply callback, so success here means only that the message was handed
        // over. A script that throws in the page, or a page that can't take it, is not reported to
        // the caller.
        webkit_web_view_send_message_to_page(
            m_view,
            webkit_user_message_new(page_script_message, g_variant_new_string(text.c_str())),
            nullptr, nullptr, nullptr);
        return {};
    }
    orlu::Result<void> reload() override {
        ORLU_TRY(live());
        webkit_web_view_reload(m_view);
        return {};
    }
    orlu::Result<void> set_zoom(double factor) override {
        ORLU_TRY(live());
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // factors. The limits that zooming with the wheel applies are not applied here.
        if (!(factor > 0)) {
            return orlu::Error{"the zoom factor must be positive"};
        }
        webkit_web_view_set_zoom_level(m_view, factor);
        return {};
    }
    orlu::Result<std::string> url() override {
        ORLU_TRY(live());
        const char* uri = webkit_web_view_get_uri(m_view);
        return std::string(uri != nullptr ? uri : "");
    }

    // Gives none before create() has made the engine state and again after the window was
    // destroyed, so a caller must be ready for its absence at both ends of the window's life.
    std::optional<engine::PlatformWebview> platform_webview() override {
        if (!m_engine || m_view == nullptr) {
            return std::nullopt;
        }
        return gtk::platform_webview(m_engine);
    }

    // Null once the window is gone; the dialog code compares it with a handle it was given and
    // relies on the pointer being current.
    [[nodiscard]] GtkWindow* gtk_window() const { return m_window; }

    // A main-frame document whose navigation was taken for a frame's: ask the navigation
    // handler now. False when it refuses.
    bool confirm_main_navigation(const DocumentQuestion& question) {
        // Settles an earlier guess now that the extension knows which frame the document is for. A
        // frame's document was guessed right, so its entry is just dropped. For a main-frame
        // document, no entry means the host was already asked when the navigation started; an
        // entry means it was passed as a frame's, and the host gets its say now, before the
        // document is let through.
        if (question.frame == FrameKind::Sub) {
            (void)take(m_unasked_navigations, question.uri);
            return true;
        }
        if (!take(m_unasked_navigations, question.uri)) {
            return true;
        }
        return m_host.navigation(question.uri);
    }
    // Null until create() has made it. It is shared, so holders may keep the state after the
    // window is gone; its view and window pointers are then null.
    [[nodiscard]] const std::shared_ptr<EngineState>& engine_state() const { return m_engine; }

private:
    // The common precondition of the window's operations. It tests both pointers, which are set in
    // create() and cleared together in on_destroy.
    orlu::Result<void> live() const {
        if (m_window == nullptr || m_view == nullptr) {
            return orlu::Error{"the window is gone"};
        }
        return {};
    }
    void apply_functions();
    void keep_size_when_fixed();
    void connect_signals();

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) noexcept;
    static void on_destroy(GtkWidget*, gpointer self) noexcept;
    static void on_realize(GtkWidget*, gpointer self) noexcept;
    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self) noexcept;
    static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self) noexcept;
    static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) noexcept;
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) noexcept;
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action,
                                gpointer self) noexcept;
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept;
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                   gpointer self) noexcept;
    static void on_uri(GObject*, GParamSpec*, gpointer self) noexcept;
    static void on_frame_answer(GObject* view, GAsyncResult* result, gpointer data) noexcept;
    // Gives the final answer on a navigation, directly or once the page has said whether a frame
    // is meant. Each path uses or ignores the decision, so a caller must not answer it as well.
    void decide_navigation(WebKitPolicyDecision* decision, const std::string& url, bool sub_frame);
    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                              gpointer self) noexcept;
    static void on_responsive(GObject*, GParamSpec*, gpointer self) noexcept;
    static void on_page_id(GObject*, GParamSpec*, gpointer self) noexcept;
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer self) noexcept;
    static gboolean on_page_message(WebKitWebView*, WebKitUserMessage* message,
                                    gpointer self) noexcept;
    static void on_download_started(WebKitWebContext*, WebKitDownload* download,
                                    gpointer self) noexcept;
    static void on_local_request(WebKitURISchemeRequest* request, gpointer self) noexcept;
    static void on_response_request(WebKitURISchemeRequest* request, gpointer self) noexcept;

    GtkBackend& m_backend;
    WindowHost& m_host;
    // The object behind it is owned by this window alone; pending callbacks hold weak references.
    // A callback that finds it expired, or false, must not touch the window.
    std::shared_ptr<bool> m_alive; // false once this object is going away
    GtkWindow* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    GObjectPtr<WebKitWebContext> m_context;
    GObjectPtr<WebKitUserContentManager> m_content;
    std::shared_ptr<EngineState> m_engine;
    // The key under which the backend knows this window's page. It stays 0 until create() reads
    // the real id, and it is kept so that the old entry can be removed when the view changes to
    // another page.
    std::uint64_t m_page_id = 0;
    // The address of the document shown now. The view's own address moves to a new page as soon
    // as its load starts, while the old document can still send messages.
    std::string m_committed_uri;
    // Navigations this program started itself are the main frame's without asking the page.
    std::string m_own_navigation;
    // A navigation the handler allowed already under its local http address.
    std::string m_asked_navigation;
    // Navigations that were taken for a frame's without asking the navigation handler.
    std::deque<std::string> m_unasked_navigations;
    // Addresses of downloads the host already allowed at the response stage. The context's
    // download signal follows for the same address, and its entry here keeps the host from being
    // asked twice.
    std::set<std::string> m_reported_downloads;
    // The main frame's load in progress. It is reported as a page load once it is known to be a
    // page: a response that is not a download, its content, or its end; a download never is.
    struct PageLoad {
        std::string address;
        bool started = false; // Started went out
        bool download = false;
        bool cancelled = false; // replaced by the next load, or stopped: it never finished
    };
    // Empty between loads. Begun by the engine's started event, and emptied by its finished event
    // or by the next load.
    std::optional<PageLoad> m_load;
    // The main frame's latest allowed navigation: a load's address before the view has one.
    std::string m_main_navigation;
    // These three turn the engine's load events into a Started and a Finished report for the host.
    // Started comes before Finished and goes out at most once per load, and a download or a
    // cancelled load gets no Finished.
    void begin_load(std::string address) noexcept;
    void report_started() noexcept;
    void end_load() noexcept;
    // The size last asked for, in logical pixels; empty if none was ever given. It takes
    // precedence over the measured size when a fixed window has to be held in shape.
    std::optional<LogicalSize> m_inner_size;
    bool m_resizable;
    bool m_minimizable;
    bool m_maximizable;
    bool m_closable;
    bool m_zoom_hotkeys;
    // Set when GTK destroyed the widget on its own, in which case the destructor must not destroy
    // it a second time.
    bool m_destroyed_by_platform = false;
};

// Owns what the windows share: the main loop, the token, the store of prepared responses and the
// document channel. It doesn't own the windows; it keeps plain pointers that each window adds in
// create() and removes in its destructor, so the backend must outlive them.
class GtkBackend final : public Backend {
public:
    GtkBackend() : m_token(random_token()), m_responses(std::string(LOCAL_SCHEME) + "-response") {
        // Builds the script expression pages use to post. With the handler name "framework" it
        // reads: (function(text){return
        // window.webkit.messageHandlers.framework.postMessage("<token>:"+text);}). The doubled
        // braces are fmt's way of writing single ones. The prefix must stay the same as the one
        // on_page_message checks and strips, or every message is dropped.
        m_post_function =
            fmt::format("(function(text){{return "
                        "window.webkit.messageHandlers.{}.postMessage(\"{}:\"+text);}})",
                        page_handler_name, m_token);
        m_wake = std::make_shared<WakeState>();
    }

    ~GtkBackend() override {
        // A wake callback may still be queued and holds its own share of this state. Clearing the
        // host makes it do nothing if it runs after the backend is gone.
        m_wake->host = nullptr;
        if (m_loop != nullptr) {
            g_main_loop_unref(m_loop);
        }
    }

    std::string_view name() const noexcept override { return "gtk"; }

    // Blocks until quit() stops the loop. The host is told of the start from inside the running
    // loop, through an idle callback at high priority, so that work it does there, including a
    // call to quit(), acts on a loop that is already running.
    void run(LoopHost& host) override {
        m_host = &host;
        m_wake->host = &host;
        if (m_loop != nullptr) {
            g_main_loop_unref(m_loop);
        }
        m_loop = g_main_loop_new(nullptr, FALSE);
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer self) -> gboolean {
                static_cast<GtkBackend*>(self)->m_host->loop_started();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_main_loop_run(m_loop);
        // Cut off before loop_ended so that a leftover wake can't run tasks on a host that has
        // been told the loop is over. The backend's own host pointer stays until that call
        // returns.
        m_wake->host = nullptr;
        host.loop_ended();
        m_host = nullptr;
    }

    void wake() noexcept override {
        // Many wakes collapse into one callback: whoever changes the flag from false to true
        // schedules it, and ten calls before it runs still give a single run_tasks. The flag is
        // atomic because the caller may be on another thread, while the host pointer beside it is
        // only read on the main thread.
        if (m_wake->scheduled.exchange(true)) {
            return;
        }
        // The callback gets its own share of the state instead of a pointer to the backend, so it
        // can run even after the backend was destroyed. The share is deleted by the source's
        // destroy function, whether or not the callback ever ran.
        auto* keep = new std::shared_ptr<WakeState>(m_wake);
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                const auto& state = *static_cast<std::shared_ptr<WakeState>*>(data);
                // Cleared before the tasks run, not after. A task posted while run_tasks is
                // working can then schedule another callback; cleared afterwards, that wake would
                // be swallowed and its task would wait for the next one.
                state->scheduled.store(false);
                if (state->host != nullptr) {
                    state->host->run_tasks();
                }
                return G_SOURCE_REMOVE;
            },
            keep, [](gpointer data) { delete static_cast<std::shared_ptr<WakeState>*>(data); });
    }

    void detach() noexcept override {
        m_host = nullptr;
        m_wake->host = nullptr;
    }

    void quit() override {
        if (m_loop != nullptr) {
            g_main_loop_quit(m_loop);
        }
    }

    orlu::Result<std::unique_ptr<NativeWindow>> create_window(const WindowOptions& options,
                                                              WindowHost& host) override {
        // The channel comes first because create() passes its socket path to the web context. If
        // create() fails, the half-built window is destroyed on return, which its destructor
        // allows for by checking each pointer.
        ORLU_TRY(open_channel());
        auto window = std::make_unique<GtkNativeWindow>(*this, host, options);
        ORLU_TRY(window->create(options));
        return std::unique_ptr<NativeWindow>(std::move(window));
    }

    std::string_view local_origin() const noexcept override { return CUSTOM_SCHEME_ORIGIN; }
    std::string_view ipc_post_function() const noexcept override { return m_post_function; }

    orlu::Result<void> show_message_dialog(const MessageDialogOptions& options,
                                           std::function<void(bool ok)> closed) override;

    orlu::Result<void> register_shortcut(const Shortcut& /*shortcut*/) override {
        return orlu::Error{"global shortcuts are not available with the GTK backend"};
    }
    orlu::Result<void> unregister_shortcut(const Shortcut& /*shortcut*/) override {
        return orlu::Error{"global shortcuts are not available with the GTK backend"};
    }

    orlu::Result<std::filesystem::path> local_app_data_folder() override {
        return std::filesystem::path(g_get_user_data_dir());
    }

    // Used by the windows.
    [[nodiscard]] LoopHost* loop_host() const { return m_host; }
    [[nodiscard]] const std::string& token() const { return m_token; }
    [[nodiscard]] ResponseStore& responses() { return m_responses; }
    // Dereferences without a check: it may be called only after open_channel has succeeded.
    [[nodiscard]] const DocumentChannel& channel() const { return *m_channel; }
    void add_window(GtkNativeWindow* window) { m_windows.insert(window); }
    void remove_window(GtkNativeWindow* window) {
        m_windows.erase(window);
        // Drops every page id that leads to this window, since decide() follows these plain
        // pointers and would otherwise reach a destroyed object.
        for (auto it = m_pages.begin(); it != m_pages.end();) {
            it = it->second == window ? m_pages.erase(it) : std::next(it);
        }
    }
    // Moves a window from one page id to another. For a new window the old id is 0, which erases
    // nothing as long as no page is stored under it.
    void set_page(std::uint64_t old_id, std::uint64_t page_id, GtkNativeWindow* window) {
        m_pages.erase(old_id);
        m_pages[page_id] = window;
    }

private:
    struct WakeState {
        std::atomic<bool> scheduled{false};
        LoopHost* host = nullptr; // main thread only
    };

    // Opens the channel with the first window and reuses it for later ones. After a failure the
    // pointer stays empty, so the next window tries again.
    orlu::Result<void> open_channel() {
        if (m_channel) {
            return {};
        }
        std::string error;
        m_channel = DocumentChannel::open(
            [this](const DocumentQuestion& question, std::string& response_uri) {
                return decide(question, response_uri);
            },
            error);
        if (!m_channel) {
            return orlu::Error{error};
        }
        return {};
    }

    // Answers the extension's question about one document request. The window is found by page id,
    // then a navigation passed without asking is put to the host, and only what remains goes to
    // the engine's dispatch, which may name a prepared response through response_uri. The order
    // matters: a navigation the host refuses must never reach the dispatch.
    DocumentAnswer decide(const DocumentQuestion& question, std::string& response_uri) {
        const auto found = m_pages.find(question.page_id);
        if (found == m_pages.end() || !found->second->engine_state()) {
            // A page this backend doesn't know can't be let through unasked.
            return DocumentAnswer::Refuse;
        }
        if (!found->second->confirm_main_navigation(question)) {
            return DocumentAnswer::Cancel;
        }
        return dispatch_document(found->second->engine_state(), question, response_uri);
    }

    std::string m_token;
    std::string m_post_function;
    ResponseStore m_responses;
    std::unique_ptr<DocumentChannel> m_channel;
    GMainLoop* m_loop = nullptr;
    LoopHost* m_host = nullptr;
    // Shared with queued wake callbacks, which may outlive the backend.
    std::shared_ptr<WakeState> m_wake;
    std::set<GtkNativeWindow*> m_windows;
    std::map<std::uint64_t, GtkNativeWindow*> m_pages;

    friend class GtkNativeWindow;
};

// --- the window ---------------------------------------------------------------------------------

orlu::Result<void> GtkNativeWindow::create(const WindowOptions& options) {
    const std::filesystem::path extensions = extension_directory();
    std::error_code ignored;
    // The error_code overload is used so that an unreadable path counts as missing instead of
    // throwing. The check comes before any GTK object exists, so failing here leaves nothing to
    // undo.
    if (!std::filesystem::is_directory(extensions, ignored)) {
        // Without the extension no document request would be filtered.
        return orlu::Error{
            fmt::format("the web-process extension is missing from {}", extensions.string())};
    }

    // Incognito wins when a data directory is given too: nothing is then stored on disk. With
    // neither option the manager stays empty and the context is created with WebKit's default
    // storage.
    GObjectPtr<WebKitWebsiteDataManager> data;
    if (options.incognito) {
        data = GObjectPtr<WebKitWebsiteDataManager>::adopt(
            webkit_website_data_manager_new_ephemeral());
    } else if (options.data_directory) {
        const std::string base = options.data_directory->string();
        const std::string cache = (*options.data_directory / "cache").string();
        data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    }
    m_context = GObjectPtr<WebKitWebContext>::adopt(
        data ? webkit_web_context_new_with_website_data_manager(data.get())
             : webkit_web_context_new());
    WebKitWebContext* context = m_context.get();
    // The sandbox, its paths and the extension settings must be in place before the context starts
    // a web process, because a running one doesn't pick them up. The extension directory is
    // mounted read-only (TRUE); the channel's directory is writable (FALSE), since the extension
    // connects to the socket in it.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
    webkit_web_context_add_path_to_sandbox(context, extensions.c_str(), TRUE);
    const DocumentChannel& channel = m_backend.channel();
    webkit_web_context_add_path_to_sandbox(context, channel.directory().c_str(), FALSE);
    const std::string local_http(LOCAL_HTTP_ORIGIN);
    const std::string custom_origin(CUSTOM_SCHEME_ORIGIN);
    // The extension receives these four strings by position: socket path, response scheme, local
    // http origin, custom origin. A change of order or type here must be matched where it reads
    // them. The variant is floating, so the context takes it over and nothing is released here.
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new("(ssss)", channel.socket_path().c_str(),
                               m_backend.responses().scheme().c_str(), local_http.c_str(),
                               custom_origin.c_str()));

    const std::string local_scheme(LOCAL_SCHEME);
    webkit_web_context_register_uri_scheme(context, local_scheme.c_str(), on_local_request, this,
                                           nullptr);
    webkit_web_context_register_uri_scheme(context, m_backend.responses().scheme().c_str(),
                                           on_response_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure keeps pages on this scheme from counting as insecure content, and CORS-enabled lets
    // requests to it take part in cross-origin checks. Registering it as local means that pages of
    // other, non-local schemes can't link to or load it.
    webkit_security_manager_register_uri_scheme_as_secure(security, local_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, local_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_local(security, local_scheme.c_str());
    // Refusals stand in for documents of any page, so their scheme must be loadable from all.
    webkit_security_manager_register_uri_scheme_as_secure(security,
                                                          m_backend.responses().scheme().c_str());
    trust_build_certificates(context);

    // The scripts are registered before the view exists, so that they are already in place for its
    // first document. Each is released after being added because the content manager holds its own
    // reference.
    m_content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    for (const auto& script : options.init_scripts) {
        WebKitUserScript* user_script =
            webkit_user_script_new(script.source.c_str(),
                                   script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                          : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(m_content.get(), user_script);
        webkit_user_script_unref(user_script);
    }

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, options.devtools);
    // Every window.open reaches the new-window handler, which decides; none is dropped unseen.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

    // The context and the content manager can be given to a view only at construction, hence the
    // property form. The view keeps its own reference to the settings, so the local one is dropped
    // right after.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "user-content-manager", m_content.get(), "settings",
                                          settings, nullptr));
    g_object_unref(settings);

    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(m_window, options.title.c_str());
    // The icon is used only if its buffer is exactly width times height times 4 bytes: a 16 by 16
    // icon needs 1024. A shorter one would make the pixbuf read past its end. The product starts
    // from size_t so that large dimensions don't overflow a narrower type. An icon that doesn't
    // fit is left out without an error.
    if (options.icon && options.icon->width > 0 && options.icon->height > 0 &&
        options.icon->rgba.size() == std::size_t{options.icon->width} * options.icon->height * 4) {
        // The bytes are copied, so the icon doesn't depend on the options after create() returns.
        // The pixbuf holds its own reference to the copy, which is why this one can go at once.
        // The row length is width times 4, meaning rows without padding.
        GBytes* pixels = g_bytes_new(options.icon->rgba.data(), options.icon->rgba.size());
        GObjectPtr<GdkPixbuf> pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
            pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(options.icon->width),
            static_cast<int>(options.icon->height), static_cast<int>(options.icon->width * 4)));
        g_bytes_unref(pixels);
        gtk_window_set_icon(m_window, pixbuf.get());
    }
    if (options.inner_size) {
        m_inner_size = options.inner_size;
        gtk_window_set_default_size(m_window, static_cast<int>(options.inner_size->width),
                                    static_cast<int>(options.inner_size->height));
    } else {
        gtk_window_set_default_size(m_window, 800, 600);
    }
    if (options.center) {
        gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
    }
    if (!options.minimizable && !options.maximizable) {
        // Window managers offer neither button on dialog-type windows.
        gtk_window_set_type_hint(m_window, GDK_WINDOW_TYPE_HINT_DIALOG);
    }
    gtk_window_set_deletable(m_window, options.closable);
    gtk_window_set_decorated(m_window, options.decorations);
    gtk_window_set_keep_above(m_window, options.always_on_top);
    gtk_window_set_keep_below(m_window, options.always_on_bottom);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    // The view is already in the window here, and the request goes on it before the window is made
    // fixed; the other way round the window could collapse to the view's own small request.
    keep_size_when_fixed();
    gtk_window_set_resizable(m_window, options.resizable);
    if (!options.focused) {
        gtk_window_set_focus_on_map(m_window, FALSE);
    }

    // Everything from here to the load has a fixed order. The engine state needs both widgets; the
    // page id must be in the backend's map before the first document request, or decide() refuses
    // it as unknown; and the signals must be connected before the load, or its first policy
    // decision would pass unseen.
    m_engine = make_engine(m_view, m_window, m_backend.responses());
    m_page_id = webkit_web_view_get_page_id(m_view);
    m_backend.add_window(this);
    m_backend.set_page(0, m_page_id, this);
    connect_signals();

    if (options.fullscreen) {
        (void)set_fullscreen(true);
    }
    if (options.visible) {
        gtk_widget_show_all(GTK_WIDGET(m_window));
        // Focus inside the window goes to the page, so that keys reach it without a click first.
        if (options.focused) {
            gtk_widget_grab_focus(GTK_WIDGET(m_view));
        }
    }
    webkit_web_view_load_uri(m_view, options.url.c_str());

    // The host learns of the engine objects once this window is its own, after create returns.
    std::weak_ptr<bool> alive = m_alive;
    // Carries the liveness flag next to the raw pointer. The window can be destroyed before the
    // idle callback runs; the flag is then expired or false and the pointer is left alone. The
    // pair is freed by the source's destroy function in either case.
    auto* pending = new std::pair<std::weak_ptr<bool>, GtkNativeWindow*>(alive, this);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer idle) -> gboolean {
            auto* target = static_cast<std::pair<std::weak_ptr<bool>, GtkNativeWindow*>*>(idle);
            if (const auto live = target->first.lock(); live && *live) {
                target->second->m_host.webview_ready();
            }
            return G_SOURCE_REMOVE;
        },
        pending,
        [](gpointer idle) {
            delete static_cast<std::pair<std::weak_ptr<bool>, GtkNativeWindow*>*>(idle);
        });
    return {};
}

GtkNativeWindow::~GtkNativeWindow() {
    *m_alive = false;
    // The backend forgets the window before its parts go, so that a document question can't be
    // routed to an object in the middle of destruction.
    m_backend.remove_window(this);
    if (m_context) {
        g_signal_handlers_disconnect_by_data(m_context.get(), this);
    }
    if (m_content) {
        g_signal_handlers_disconnect_by_data(m_content.get(), this);
    }
    // The engine state is shared and may outlive this window; with null pointers its holders can
    // see that the widgets are gone.
    if (m_engine) {
        m_engine->view = nullptr;
        m_engine->window = nullptr;
    }
    // Handlers are disconnected before the widget is destroyed. Otherwise gtk_widget_destroy would
    // run on_destroy and report to the host a destruction it had asked for itself. Destroying the
    // window also destroys the view inside it.
    if (m_window != nullptr) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        if (m_view != nullptr) {
            g_signal_handlers_disconnect_by_data(m_view, this);
        }
        if (!m_destroyed_by_platform) {
            gtk_widget_destroy(GTK_WIDGET(m_window));
        }
    }
}

// Each handler gets this object as its data, which is what lets the destructor disconnect them all
// by that pointer. Key press and release share one handler. The download signal sits on the
// context, not the view, but each window has its own context, so only its own downloads arrive.
void GtkNativeWindow::connect_signals() {
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(m_window, "realize", G_CALLBACK(on_realize), this);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_window, "key-release-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_window, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(m_view, "scroll-event", G_CALLBACK(on_scroll), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(m_view, "notify::uri", G_CALLBACK(on_uri), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(m_view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive), this);
    g_signal_connect(m_view, "notify::page-id", G_CALLBACK(on_page_id), this);
    g_signal_connect(m_view, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(m_view, "user-message-received", G_CALLBACK(on_page_message), this);
    g_signal_connect(m_context.get(), "download-started", G_CALLBACK(on_download_started), this);
}

void GtkNativeWindow::apply_functions() {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_window));
    // Function hints belong to the GDK window, which exists only once the widget is realized.
    // Until then the flags in the members are enough, since on_realize calls this again.
    if (surface == nullptr) {
        return; // applied at realize
    }
    // The mask is rebuilt from all the flags every time because setting it replaces the old one.
    // Moving is always allowed.
    int functions = GDK_FUNC_MOVE;
    if (m_resizable) {
        functions |= GDK_FUNC_RESIZE;
    }
    if (m_minimizable) {
        functions |= GDK_FUNC_MINIMIZE;
    }
    if (m_maximizable) {
        functions |= GDK_FUNC_MAXIMIZE;
    }
    if (m_closable) {
        functions |= GDK_FUNC_CLOSE;
    }
    gdk_window_set_functions(surface, static_cast<GdkWMFunction>(functions));
}

void GtkNativeWindow::keep_size_when_fixed() {
    // A window that can't be resized takes its content's requested size, and a web view asks
    // for almost none: hold the inner size on the view instead.
    if (m_resizable) {
        // A request of -1 by -1 means no request, so the user can shrink the window again.
        gtk_widget_set_size_request(GTK_WIDGET(m_view), -1, -1);
        return;
    }
    int width = 0;
    int height = 0;
    // Picks the best size known: the one asked for, then the one the view really has on screen,
    // then the window's default, which is what remains for a window not yet shown. Fractions are
    // cut off, so 640.7 becomes 640.
    if (m_inner_size) {
        width = static_cast<int>(m_inner_size->width);
        height = static_cast<int>(m_inner_size->height);
    } else if (gtk_widget_get_realized(GTK_WIDGET(m_view))) {
        width = gtk_widget_get_allocated_width(GTK_WIDGET(m_view));
        height = gtk_widget_get_allocated_height(GTK_WIDGET(m_view));
    } else {
        gtk_window_get_default_size(m_window, &width, &height);
    }
    gtk_widget_set_size_request(GTK_WIDGET(m_view), width, height);
}

orlu::Result<void> GtkNativeWindow::set_fullscreen(bool on) {
    ORLU_TRY(live());
    if (!on) {
        gtk_window_unfullscreen(m_window);
        return {};
    }
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_window));
    // A window that isn't realized is on no monitor yet, so the primary one is taken. A display
    // may have no primary monitor, and then the first one serves.
    GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface)
                                             : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    // GTK wants the monitor's number, not the object, so the list is searched for it. If nothing
    // matches, the number stays 0.
    int number = 0;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        if (gdk_display_get_monitor(display, i) == monitor) {
            number = i;
        }
    }
    gtk_window_fullscreen_on_monitor(m_window, gtk_window_get_screen(m_window), number);
    return {};
}

orlu::Result<void> GtkNativeWindow::set_inner_size(LogicalSize size) {
    ORLU_TRY(live());
    // Negated so that NaN fails as well. The lower bound of 1 also means that the cast to int
    // below can't give 0, which GTK doesn't accept as a window size.
    if (!(size.width >= 1 && size.height >= 1)) {
        return orlu::Error{"the inner size must be at least 1 by 1"};
    }
    m_inner_size = size;
    keep_size_when_fixed();
    // A window that can't be resized keeps at least its default size, so that moves too.
    gtk_window_set_default_size(m_window, static_cast<int>(size.width),
                                static_cast<int>(size.height));
    // The default size only matters for a window not yet shown or a fixed one; a window already on
    // screen is changed by this call.
    gtk_window_resize(m_window, static_cast<int>(size.width), static_cast<int>(size.height));
    return {};
}

orlu::Result<void> GtkNativeWindow::center() {
    ORLU_TRY(live());
    // A hidden window has no position worth computing, so GTK is asked to centre it when it is
    // shown. Only a visible window is moved directly.
    if (!gtk_widget_get_visible(GTK_WIDGET(m_window))) {
        gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
        return {};
    }
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_window));
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, surface);
    if (monitor == nullptr) {
        return orlu::Error{"the window is on no monitor"};
    }
    GdkRectangle area{};
    // The work area leaves out panels and docks and has its own origin. With an area of 1920 by
    // 1053 starting at (0, 27) and a window of 800 by 600, x is 0 + 1120 / 2 = 560 and y is 27 +
    // 453 / 2 = 253, with the half pixel cut off. A window larger than the area gets a negative
    // offset and sticks out on both sides.
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(m_window, &width, &height);
    gtk_window_move(m_window, area.x + (area.width - width) / 2,
                    area.y + (area.height - height) / 2);
    return {};
}

gboolean GtkNativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) noexcept {
    // Returning TRUE keeps GTK from destroying the window by default, so a close click is no more
    // than a request to the host.
    static_cast<GtkNativeWindow*>(self)->m_host.close_requested();
    return TRUE; // the core decides, and destroys the window itself
}

// Reached when GTK destroys the window itself, since the destructor disconnects this handler
// first. The pointers are cleared before the host hears of it, so calls it makes in response get
// an error from live(). The host call comes last, and nothing of this object is used after it.
void GtkNativeWindow::on_destroy(GtkWidget*, gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    window->m_destroyed_by_platform = true;
    if (window->m_engine) {
        window->m_engine->view = nullptr;
        window->m_engine->window = nullptr;
    }
    window->m_view = nullptr;
    window->m_window = nullptr;
    window->m_host.destroyed();
}

void GtkNativeWindow::on_realize(GtkWidget*, gpointer self) noexcept {
    static_cast<GtkNativeWindow*>(self)->apply_functions();
}

gboolean GtkNativeWindow::on_key(GtkWidget*, GdkEventKey* event, gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    if (!window->m_engine) {
        return FALSE;
    }
    // Runs for both presses and releases, ahead of the view because it is connected to the window.
    // TRUE stops the event there, so a key taken by the engine's dispatch never reaches the page.
    return dispatch_key(window->m_engine, *event) ? TRUE : FALSE;
}

gboolean GtkNativeWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    if (window->m_engine) {
        // The release of a key held while focus moves away goes to another window and is never
        // seen here. Forgetting the held keys keeps them from counting as still pressed when focus
        // comes back.
        window->m_engine->keys.clear();
    }
    return FALSE;
}

gboolean GtkNativeWindow::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    // Without Ctrl, or with the hotkeys turned off, the event is passed on and scrolls the page as
    // usual.
    if (!window->m_zoom_hotkeys || (event->state & GDK_CONTROL_MASK) == 0) {
        return FALSE;
    }
    double step = 0;
    if (event->direction == GDK_SCROLL_UP) {
        step = 0.1;
    } else if (event->direction == GDK_SCROLL_DOWN) {
        step = -0.1;
    } else if (event->direction == GDK_SCROLL_SMOOTH) {
        // Touchpads and many wheels send smooth events, where only the sign of the vertical
        // movement counts: up (negative) zooms in, down zooms out. A purely horizontal movement
        // leaves the step at 0, and the event goes to the page.
        step = event->delta_y < 0 ? 0.1 : (event->delta_y > 0 ? -0.1 : 0);
    }
    if (step == 0) {
        return FALSE;
    }
    const double zoom = webkit_web_view_get_zoom_level(window->m_view) + step;
    // The level is held between 0.25 and 5: from 0.3, one step down would give 0.2 and is set to
    // 0.25. The event is consumed even when the limit is already reached, so the page doesn't
    // start scrolling instead.
    webkit_web_view_set_zoom_level(window->m_view, zoom < 0.25 ? 0.25 : (zoom > 5 ? 5 : zoom));
    return TRUE;
}

// Decides navigations, new windows and responses. TRUE means that the decision is handled here,
// perhaps later; FALSE leaves it to WebKit, which lets it proceed. Since exceptions must not leave
// a GTK callback, a failure ends in ignoring the decision, so it counts as a refusal.
gboolean GtkNativeWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    try {
        switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const std::string url = uri != nullptr ? uri : "";
            // The second pass of a navigation that decide_navigation moved to the custom scheme.
            // The host allowed it under its http address, and asking again would report one
            // navigation twice. The mark is cleared so that it covers a single pass; a later visit
            // to the same address is asked about normally.
            if (!window->m_asked_navigation.empty() && url == window->m_asked_navigation) {
                window->m_asked_navigation.clear();
                window->m_own_navigation.clear();
                window->m_main_navigation = url;
                return FALSE;
            }
            if (window->m_committed_uri.empty() || url == window->m_own_navigation) {
                // Nothing shown yet, or this program's own navigation: the main frame's.
                window->m_own_navigation.clear();
                window->decide_navigation(decision, url, false);
                return TRUE;
            }
            // Ask the page whether one of its frames is about to show the address.
            struct Pending {
                std::weak_ptr<bool> alive;
                GtkNativeWindow* window;
                WebKitPolicyDecision* decision;
                std::string url;
            };
            // The answer comes asynchronously, so the decision is kept alive with an extra
            // reference, released in the callback. The liveness flag travels along because the
            // window may be gone by the time the page replies.
            auto* pending = new Pending{window->m_alive, window,
                                        WEBKIT_POLICY_DECISION(g_object_ref(decision)), url};
            webkit_web_view_send_message_to_page(
                window->m_view,
                webkit_user_message_new("framework-frame-of", g_variant_new_string(url.c_str())),
                nullptr,
                [](GObject* view, GAsyncResult* result, gpointer data) {
                    auto* asked = static_cast<Pending*>(data);
                    WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(
                        WEBKIT_WEB_VIEW(view), result, nullptr);
                    GVariant* answer =
                        reply != nullptr ? webkit_user_message_get_parameters(reply) : nullptr;
                    // No reply, or one of another type, counts as not a frame. The navigation is
                    // then treated as the main frame's and put to the host, so a silent page can't
                    // get around the navigation handler.
                    const bool sub_frame = answer != nullptr &&
                                           g_variant_is_of_type(answer, G_VARIANT_TYPE_BOOLEAN) &&
                                           g_variant_get_boolean(answer);
                    if (const auto live = asked->alive.lock(); live && *live) {
                        asked->window->decide_navigation(asked->decision, asked->url, sub_frame);
                    } else {
                        // The window is gone, but the decision still needs an answer; ignoring it
                        // ends the navigation.
                        webkit_policy_decision_ignore(asked->decision);
                    }
                    if (reply != nullptr) {
                        g_object_unref(reply);
                    }
                    g_object_unref(asked->decision);
                    delete asked;
                },
                pending);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            (void)window->m_host.new_window(uri != nullptr ? uri : "", NewWindowFeatures{});
            // The host is told of the address and may act on it, but whatever it returns, WebKit
            // opens nothing itself.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            WebKitURIResponse* response =
                webkit_response_policy_decision_get_response(response_decision);
            SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
            const char* disposition =
                headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition")
                                   : nullptr;
            // Compares just the first ten characters and ignores case, so "Attachment;
            // filename=a.zip" counts. Such a response becomes a download even if the view could
            // show its type.
            const bool attachment =
                disposition != nullptr && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
            const bool main_document =
                webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
            const char* uri = webkit_uri_response_get_uri(response);
            const std::string url = uri != nullptr ? uri : "";
            if (!attachment &&
                webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
                // From here the main frame's load is known to be a page, so Started can go out,
                // under the response's address, which may differ from the one first requested
                // after redirects.
                if (main_document && window->m_load) {
                    window->m_load->address = url;
                    window->report_started();
                }
                return FALSE;
            }
            // Marked whether or not the host allows the download below: in both cases no page
            // appears, and the load must not be reported as one when it ends.
            if (main_document && window->m_load)
                window->m_load->download = true;
            DownloadEvent event;
            event.kind = DownloadEvent::Kind::Requested;
            event.url = url;
            if (window->m_host.download(event)) {
                // Recorded before the decision turns into a download, because the context's
                // download signal follows from it and looks the address up here.
                window->m_reported_downloads.insert(url);
                webkit_policy_decision_download(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        default:
            return FALSE;
        }
    } catch (const std::exception& failure) {
        ORLU_WARN(log_target, "a policy decision failed: {}", failure.what());
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
}

void GtkNativeWindow::decide_navigation(WebKitPolicyDecision* decision, const std::string& url,
                                        bool sub_frame) {
    try {
        if (sub_frame) {
            // The extension raises FrameNavigationStarting for http documents as they are
            // requested; the others are raised here.
            if (is_http(url)) {
                // Remembered because the page's answer could be wrong. The request comes back
                // through the document channel with its real frame kind, and
                // confirm_main_navigation then asks the host if it was the main frame's after all.
                remember(m_unasked_navigations, url);
                webkit_policy_decision_use(decision);
            } else if (m_engine && dispatch_frame_navigation(m_engine, url)) {
                webkit_policy_decision_ignore(decision);
            } else {
                webkit_policy_decision_use(decision);
            }
            return;
        }
        // The host sees the address as it was requested, before any move to the custom scheme, so
        // its rules can be written against the http form.
        if (!m_host.navigation(url)) {
            webkit_policy_decision_ignore(decision);
            return;
        }
        // The engine loses a document now and then when its request is moved to another scheme
        // on the way, so the main frame goes to the local http origin's custom-scheme twin here.
        if (auto local = local_http_to_custom(url, LOCAL_HTTP_ORIGIN, CUSTOM_SCHEME_ORIGIN)) {
            // The current navigation is dropped and a new load takes its place. Both marks are set
            // before that load starts: the policy handler compares the new address with
            // m_asked_navigation and lets it through without a second question. Without the mark
            // the host would be asked again, under an address it never allowed.
            webkit_policy_decision_ignore(decision);
            m_own_navigation = *local;
            m_asked_navigation = *local;
            webkit_web_view_load_uri(m_view, local->c_str());
            return;
        }
        // Kept for begin_load, which needs an address when a load starts before the view has one.
        m_main_navigation = url;
        webkit_policy_decision_use(decision);
    } catch (const std::exception& failure) {
        ORLU_WARN(log_target, "a navigation decision failed: {}", failure.what());
        webkit_policy_decision_ignore(decision);
    }
}

GtkWidget* GtkNativeWindow::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                      gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    (void)window->m_host.new_window(uri != nullptr ? uri : "", NewWindowFeatures{});
    return nullptr; // no window is opened, and none is handed to the page
}

void GtkNativeWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event,
                                      gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    const char* uri = webkit_web_view_get_uri(view);
    // These two events are the points at which the view's address and the shown document agree.
    // The address is passed to the host with each page message, so it must not follow the view any
    // earlier.
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
        // A failed load ends here too, with the view back at the document still shown.
        window->m_committed_uri = uri != nullptr ? uri : "";
    }
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        window->begin_load(uri != nullptr ? uri : "");
        break;
    case WEBKIT_LOAD_REDIRECTED:
        if (window->m_load && uri != nullptr)
            window->m_load->address = uri;
        break;
    case WEBKIT_LOAD_COMMITTED:
        // At commit, content has arrived, so the load is certainly a page. Started goes out here
        // if the response stage didn't already send it; report_started sees to it that it isn't
        // sent twice.
        if (window->m_load) {
            if (uri != nullptr)
                window->m_load->address = uri;
            window->report_started();
        }
        break;
    case WEBKIT_LOAD_FINISHED:
        window->end_load();
        break;
    }
}

gboolean GtkNativeWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                         gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    // A cancelled load still gets its finished event afterwards; the mark makes end_load drop it
    // without a report. Other failures are left unmarked and are reported as finished.
    if (window->m_load &&
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        window->m_load->cancelled = true;
    }
    return FALSE; // the engine shows its error page for the others
}

void GtkNativeWindow::begin_load(std::string address) noexcept {
    // A load that never reported its end is over when the next one begins.
    end_load();
    // A window's first load starts before the view has an address.
    m_load = PageLoad{address.empty() ? m_main_navigation : std::move(address)};
}

void GtkNativeWindow::report_started() noexcept {
    if (!m_load || m_load->started || m_load->download)
        return;
    // Set before the host is called, so that anything the host triggers from within the report
    // can't send it again.
    m_load->started = true;
    m_host.page_load(m_load->address, PageLoadEvent::Started);
}

void GtkNativeWindow::end_load() noexcept {
    if (!m_load)
        return;
    // The load is taken out before the host is called. A host that starts another load from its
    // handler then finds no load in progress, and this one can't be ended twice.
    const PageLoad load = std::exchange(m_load, std::nullopt).value();
    if (load.download || load.cancelled)
        return;
    if (!load.started)
        m_host.page_load(load.address, PageLoadEvent::Started);
    // A load that ended without a response or commit being seen has its Started sent just above,
    // so the host gets the pair in order.
    m_host.page_load(load.address, PageLoadEvent::Finished);
}

void GtkNativeWindow::on_uri(GObject*, GParamSpec*, gpointer self) noexcept {
    // Changes outside a load are the shown document's own (history.pushState, fragments).
    auto* window = static_cast<GtkNativeWindow*>(self);
    // While a load is running, the view may already carry the next page's address although the old
    // document is still shown; those changes are left to on_load_changed.
    if (window->m_view != nullptr && !webkit_web_view_is_loading(window->m_view)) {
        const char* uri = webkit_web_view_get_uri(window->m_view);
        window->m_committed_uri = uri != nullptr ? uri : "";
    }
}

void GtkNativeWindow::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    ORLU_WARN(log_target, "the page process ended ({})", static_cast<int>(reason));
    if (window->m_engine) {
        // The keys held at the time belong to a page that no longer exists, so they are forgotten
        // as on a loss of focus. The reason is only logged: a crash and an exceeded memory limit
        // are both dispatched as the same kind of failure.
        window->m_engine->keys.clear();
        dispatch_process_failed(window->m_engine,
                                engine::process_failed_kind::RENDER_PROCESS_EXITED);
    }
}

void GtkNativeWindow::on_responsive(GObject*, GParamSpec*, gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    // The signal fires on every change of the property, also when the process recovers. Only the
    // change to unresponsive is dispatched.
    if (window->m_engine && window->m_view != nullptr &&
        !webkit_web_view_get_is_web_process_responsive(window->m_view)) {
        dispatch_process_failed(window->m_engine,
                                engine::process_failed_kind::RENDER_PROCESS_UNRESPONSIVE);
    }
}

void GtkNativeWindow::on_page_id(GObject*, GParamSpec*, gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    const std::uint64_t page_id = webkit_web_view_get_page_id(window->m_view);
    // The view can switch to a page with another id, for example when a navigation gets a new web
    // process. If the map weren't updated, decide() would not find the new page and would refuse
    // its documents.
    window->m_backend.set_page(window->m_page_id, page_id, window);
    window->m_page_id = page_id;
}

gboolean GtkNativeWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                          WebKitHitTestResult*, gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    // TRUE suppresses WebKit's menu. Without engine state, or with default menus left on, the menu
    // is shown.
    return window->m_engine && !window->m_engine->default_context_menus ? TRUE : FALSE;
}

gboolean GtkNativeWindow::on_page_message(WebKitWebView*, WebKitUserMessage* message,
                                          gpointer self) noexcept {
    // Messages under other names are left to other handlers; FALSE says that this one wasn't
    // taken.
    if (g_strcmp0(webkit_user_message_get_name(message), page_post_message) != 0) {
        return FALSE;
    }
    auto* window = static_cast<GtkNativeWindow*>(self);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    bool received = false;
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING) &&
        window->m_view != nullptr) {
        gsize length = 0;
        const char* text = g_variant_get_string(parameters, &length);
        const std::string_view posted(text, length);
        // The post must begin with the token and a colon, 33 characters in all, and only what
        // follows is passed on: "<token>:hello" reaches the host as "hello". The size is checked
        // first, so a shorter text simply counts as not matching. An empty rest is still
        // delivered.
        const std::string prefix = window->m_backend.token() + ":";
        if (posted.size() >= prefix.size() && posted.compare(0, prefix.size(), prefix) == 0) {
            // Set before the host is called: the reply tells the page whether its message was
            // taken, not whether handling it succeeded.
            received = true;
            try {
                window->m_host.ipc_message(posted.substr(prefix.size()), window->m_committed_uri);
            } catch (...) {
                // The host answers failures itself; nothing of it may cross into the engine.
            }
        } else {
            ORLU_DEBUG(log_target, "dropped a message without the bridge's token");
        }
    }
    // Sent on every path, also for a wrong type or a missing token, because the page's promise is
    // waiting for it. The boolean is the type the extension checks for; anything else would be
    // read there as not taken.
    webkit_user_message_send_reply(
        message, webkit_user_message_new(page_post_message, g_variant_new_boolean(received)));
    return TRUE;
}

void GtkNativeWindow::on_download_started(WebKitWebContext*, WebKitDownload* download,
                                          gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string url = uri != nullptr ? uri : "";
    // An entry covers one download: it is erased when found, so the next download of the same
    // address is put to the host again. Downloads that never passed the response stage have no
    // entry and are asked about below.
    if (window->m_reported_downloads.erase(url) > 0) {
        return; // reported and allowed when its response arrived
    }
    DownloadEvent event;
    event.kind = DownloadEvent::Kind::Requested;
    event.url = url;
    if (!window->m_host.download(event)) {
        webkit_download_cancel(download);
    }
}

void GtkNativeWindow::on_local_request(WebKitURISchemeRequest* request, gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    LoopHost* host = window->m_backend.loop_host();
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The loop host is absent before run() and after detach(). The request still has to be
    // finished, or the page would wait for it without end, so it gets an empty 500 answer.
    if (host == nullptr || uri == nullptr) {
        send_response(request, 500, "", {}, {});
        return;
    }
    LocalRequest local;
    local.method = method != nullptr ? method : "GET";
    local.url = uri;
    // Called on the main thread, with the request answered before the handler returns, so a slow
    // host holds up every window while it works.
    LocalResponse response = host->serve_local(local);
    send_response(request, response.status, "", response.headers, std::move(response.body));
}

void GtkNativeWindow::on_response_request(WebKitURISchemeRequest* request, gpointer self) noexcept {
    auto* window = static_cast<GtkNativeWindow*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // Taking removes the entry, so a prepared response is served once. Addresses that were never
    // stored, a missing one included, go down the refusal path below.
    const auto response = window->m_backend.responses().take(uri != nullptr ? uri : "");
    // Without a type the engine would take the answer for a download.
    const std::pair<std::string, std::string> empty_document{"Content-Type", "text/html"};
    if (!response) {
        // The plain refusal, also for an address asked twice.
        send_response(request, 403, "Forbidden", {empty_document}, {});
        return;
    }
    auto headers = parse_header_lines(response->headers);
    // The default type is added only when the stored headers name none in any spelling of the
    // case, so a type that was given is never overridden.
    if (std::none_of(headers.begin(), headers.end(), [](const auto& header) {
            return g_ascii_strcasecmp(header.first.c_str(), "Content-Type") == 0;
        })) {
        headers.push_back(empty_document);
    }
    // A response without content is sent with an empty body, and one without a reason phrase gets
    // the standard one for its status.
    send_response(request, response->status_code, response->reason_phrase, headers,
                  response->content.value_or(std::vector<std::uint8_t>{}));
}

// --- the message dialog -------------------------------------------------------------------------

orlu::Result<void> GtkBackend::show_message_dialog(const MessageDialogOptions& options,
                                                   std::function<void(bool ok)> closed) {
    GtkWindow* parent = nullptr;
    if (options.parent) {
        if (options.parent->kind != NativeHandle::Kind::Gtk) {
            return orlu::Error{"the dialog's parent is not a GTK window"};
        }
        // The handle is only a number from the caller, so it is compared with the windows this
        // backend knows and never cast back to a pointer. A handle to a window that is already
        // gone then gives an error rather than a use of dead memory.
        for (GtkNativeWindow* window : m_windows) {
            if (reinterpret_cast<std::uintptr_t>(window->gtk_window()) == options.parent->value) {
                parent = window->gtk_window();
            }
        }
        if (parent == nullptr) {
            return orlu::Error{"the dialog's parent is not a window of this application"};
        }
    }
    GtkMessageType type = GTK_MESSAGE_INFO;
    if (options.kind == MessageKind::Warning) {
        type = GTK_MESSAGE_WARNING;
    } else if (options.kind == MessageKind::Error) {
        type = GTK_MESSAGE_ERROR;
    }
    if (options.cancel_label) {
        // A second button turns plain information into a question; warnings and errors keep their
        // own type.
        type = options.kind == MessageKind::Info ? GTK_MESSAGE_QUESTION : type;
    }
    // Over its parent the dialog is modal, like a task dialog: the window waits for the answer.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent,
        parent != nullptr
            ? static_cast<GtkDialogFlags>(GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_MODAL)
            : GtkDialogFlags{},
        type, GTK_BUTTONS_NONE, "%s", options.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), escape_mnemonic(options.ok_label).c_str(),
                          GTK_RESPONSE_OK);
    if (options.cancel_label) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), escape_mnemonic(*options.cancel_label).c_str(),
                              GTK_RESPONSE_CANCEL);
        // Enter must not confirm a question by accident.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    } else {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // The answer function lives on the heap until the signal connection is dropped, when the
    // closure's destroy function deletes it.
    auto* answer = new std::function<void(bool)>(std::move(closed));
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer data) noexcept {
            auto* pending = static_cast<std::function<void(bool)>*>(data);
            // Moved out and emptied at the first response, so the caller is answered at most once.
            // Only the OK button gives true; Cancel, Escape and closing the dialog all give false.
            if (*pending) {
                const bool ok = response == GTK_RESPONSE_OK;
                auto callback = std::move(*pending);
                *pending = nullptr;
                try {
                    // The answer runs on a thread of its own, so a callback that blocks can't
                    // stall the main loop. It must therefore not touch GTK directly. If no thread
                    // can be started, the failure is logged and the caller gets no answer.
                    framework::start_detached([callback = std::move(callback), ok] {
                        pthread_setname_np(pthread_self(), "dialog-answer");
                        callback(ok);
                    });
                } catch (const std::exception& failure) {
                    ORLU_ERROR(log_target, "could not answer the dialog: {}", failure.what());
                }
            }
            // A response doesn't close a GTK dialog by itself, so it is destroyed here, after the
            // answer has been moved out of the data that goes with it.
            gtk_widget_destroy(GTK_WIDGET(shown));
        }),
        answer,
        [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
        GConnectFlags{});
    gtk_widget_show_all(dialog);
    return {};
}

} // namespace

// The checked form of GTK's initialisation reports a missing display as an error, where the plain
// one would end the process. No other GTK call is made before it, and the backend is only created
// once it has succeeded.
orlu::Result<std::unique_ptr<Backend>> make_backend() {
    if (!gtk_init_check(nullptr, nullptr)) {
        return orlu::Error{"GTK could not open a display"};
    }
    return std::unique_ptr<Backend>(std::make_unique<GtkBackend>());
}

} // namespace framework::gtk
