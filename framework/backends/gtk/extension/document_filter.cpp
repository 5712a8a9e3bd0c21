// The web-process half of the document filter. WebKitGTK gives the UI process no hook that can
// answer a document request with its own response, so this extension asks the UI process about
// every document request of its pages (main frame and frames, first requests and redirects alike)
// over a private Unix socket and acts on the answer before the request leaves the web process:
// an allowed request goes on unchanged, a refused one is rewritten to the refusal address (which
// answers 403 "Forbidden" with an empty body), and a cancelled frame navigation is dropped.
//
// The UI process hands over, at start, the socket's path, the response scheme, and the two local
// origins: requests for the local http origin are sent to the custom-scheme origin, which the UI
// process serves. When the socket can't be reached or doesn't answer in time, document requests
// are refused: a filter that can't ask must not let pages through.
//
// The module's entry point, at the end, starts the page bridge's channel too (page_bridge.cpp).
#include "local_http.hpp"
#include "page_bridge.hpp"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

namespace {

constexpr int answer_timeout_ms = 10000;

enum class Answer { Allow, Refuse, Cancel };

struct Filter {
    std::string socket_path;
    std::string response_prefix; // "<scheme>://response/"
    std::string local_http_origin;
    std::string custom_scheme_origin;
    int fd = -1;
    unsigned long long next_sequence = 1;
    std::string pending; // bytes read past the last answer line

    bool connect_socket() {
        if (fd >= 0) {
            return true;
        }
        sockaddr_un address{};
        if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path) {
            return false;
        }
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            disconnect();
            return false;
        }
        return true;
    }

    void disconnect() {
        if (fd >= 0) {
            close(fd);
        }
        fd = -1;
        pending.clear();
    }

    bool write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<size_t>(written));
        }
        return true;
    }

    // Reads lines until the one that answers `sequence`; answers of requests that timed out
    // earlier are skipped. Gives up after the timeout.
    bool read_answer(unsigned long long sequence, char& answer, std::string& response_uri) {
        const std::string prefix = std::to_string(sequence) + " ";
        gint64 deadline = g_get_monotonic_time() + gint64{answer_timeout_ms} * 1000;
        for (;;) {
            for (auto end = pending.find('\n'); end != std::string::npos;
                 end = pending.find('\n')) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (line.size() > prefix.size() && line.compare(0, prefix.size(), prefix) == 0) {
                    answer = line[prefix.size()];
                    if (line.size() > prefix.size() + 2 && line[prefix.size() + 1] == ' ') {
                        response_uri = line.substr(prefix.size() + 2);
                    }
                    return true;
                }
            }
            const gint64 left_ms = (deadline - g_get_monotonic_time()) / 1000;
            if (left_ms <= 0) {
                return false;
            }
            pollfd watched{fd, POLLIN, 0};
            const int ready = poll(&watched, 1, static_cast<int>(left_ms));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                return false;
            }
            char buffer[512];
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            pending.append(buffer, static_cast<size_t>(got));
        }
    }

    Answer ask(guint64 page_id, bool main_frame, bool redirect, std::string_view uri,
               std::string& response_uri) {
        if (uri.find('\n') != std::string_view::npos || !connect_socket()) {
            return Answer::Refuse;
        }
        const unsigned long long sequence = next_sequence++;
        std::string line = std::to_string(sequence) + " " + std::to_string(page_id) +
                           (main_frame ? " m" : " s") + (redirect ? " r " : " n ");
        line.append(uri);
        line.push_back('\n');
        char answer = 0;
        if (!write_all(line) || !read_answer(sequence, answer, response_uri)) {
            disconnect();
            return Answer::Refuse;
        }
        switch (answer) {
        case 'A':
            return Answer::Allow;
        case 'C':
            return Answer::Cancel;
        default:
            return Answer::Refuse;
        }
    }
};

Filter* filter_instance() {
    static Filter* const instance = new Filter();
    return instance;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Subresources and frames of the local http origin; main-frame navigations there are sent to
// the custom scheme by the UI process before they start.
bool rewrite_local_http(const Filter& filter, WebKitURIRequest* request) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (uri == nullptr) {
        return false;
    }
    const auto rewritten = framework::gtk::local_http_to_custom(uri, filter.local_http_origin,
                                                                filter.custom_scheme_origin);
    if (!rewritten) {
        return false;
    }
    webkit_uri_request_set_uri(request, rewritten->c_str());
    return true;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request,
                         WebKitURIResponse* redirected_response, gpointer /*data*/) {
    Filter& filter = *filter_instance();
    if (rewrite_local_http(filter, request)) {
        return FALSE;
    }
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* destination =
        headers != nullptr ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
    if (destination == nullptr) {
        return FALSE;
    }
    // Fetch metadata is the only sign a request carries of being a document of a frame.
    const std::string_view kind = destination;
    const bool main_frame = kind == "document";
    if (!main_frame && kind != "iframe" && kind != "frame") {
        return FALSE;
    }
    const char* uri = webkit_uri_request_get_uri(request);
    if (filter.response_prefix.empty()) {
        return TRUE; // started without its settings: nothing may load unasked
    }
    if (uri == nullptr || starts_with(uri, filter.response_prefix)) {
        return FALSE;
    }
    std::string response_uri;
    switch (filter.ask(webkit_web_page_get_id(page), main_frame, redirected_response != nullptr,
                       uri, response_uri)) {
    case Answer::Allow:
        return FALSE;
    case Answer::Cancel:
        return TRUE;
    case Answer::Refuse:
        // Only the response scheme may stand in for a refused document; the bare prefix is its
        // plain refusal.
        if (!starts_with(response_uri, filter.response_prefix)) {
            response_uri = filter.response_prefix + "forbidden";
        }
        webkit_uri_request_set_uri(request, response_uri.c_str());
        return FALSE;
    }
    return FALSE;
}

// Page scripts can't reach a world of the extension's own, so they can't change its answers.
WebKitScriptWorld* own_world() {
    static WebKitScriptWorld* const world = webkit_script_world_new();
    return world;
}

// Whether a frame element of the page (in documents the main frame can reach) is about to show
// the address: WebKit's navigation policy doesn't say which frame navigates, the page does.
constexpr char frame_of_script[] = R"JS((function (url) {
  function search(doc, depth) {
    if (!doc || depth > 8) return false;
    var frames = doc.querySelectorAll('iframe, frame');
    for (var i = 0; i < frames.length; i++) {
      var element = frames[i];
      if (element.src === url) return true;
      if (url === 'about:srcdoc' && element.hasAttribute('srcdoc')) return true;
      var inner = null;
      try { inner = element.contentDocument; } catch (e) {}
      if (search(inner, depth + 1)) return true;
    }
    return false;
  }
  return search(document, 0);
}))JS";

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer /*data*/) {
    if (framework::gtk::run_page_script(page, message)) {
        return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), "framework-frame-of") != 0) {
        return FALSE;
    }
    GVariant* parameters = webkit_user_message_get_parameters(message);
    bool sub_frame = false;
    if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        // Deprecated for pages whose frames live in other processes; this engine keeps a page's
        // frames in its own process, and the main frame's document is the one to search.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        WebKitFrame* main_frame = webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
        JSCContext* js = webkit_frame_get_js_context_for_script_world(main_frame, own_world());
        JSCValue* search = jsc_context_evaluate(js, frame_of_script, -1);
        JSCValue* found = jsc_value_function_call(
            search, G_TYPE_STRING, g_variant_get_string(parameters, nullptr), G_TYPE_NONE);
        sub_frame = found != nullptr && jsc_value_is_boolean(found) && jsc_value_to_boolean(found);
        if (found != nullptr) {
            g_object_unref(found);
        }
        g_object_unref(search);
        g_object_unref(js);
    }
    webkit_user_message_send_reply(
        message, webkit_user_message_new("framework-frame-of", g_variant_new_boolean(sub_frame)));
    return TRUE;
}

void on_page_created(WebKitWebExtension* /*extension*/, WebKitWebPage* page, gpointer /*data*/) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                               const GVariant* user_data) {
    Filter& filter = *filter_instance();
    auto* data = const_cast<GVariant*>(user_data);
    if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE("(ssss)"))) {
        const char* socket_path = nullptr;
        const char* response_scheme = nullptr;
        const char* local_http_origin = nullptr;
        const char* custom_scheme_origin = nullptr;
        g_variant_get(data, "(&s&s&s&s)", &socket_path, &response_scheme, &local_http_origin,
                      &custom_scheme_origin);
        filter.socket_path = socket_path;
        filter.response_prefix = std::string(response_scheme) + "://response/";
        filter.local_http_origin = local_http_origin;
        filter.custom_scheme_origin = custom_scheme_origin;
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    framework::gtk::start_page_bridge(extension);
}
