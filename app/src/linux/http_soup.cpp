// The HTTP transport on Linux: one libsoup session on a main context of its own, kept for the
// client's life so that its pool carries idle connections from one exchange to the next. The web
// engine has libsoup and the TLS library in the process already, so the launcher adds next to
// nothing to the shell's memory. The session is made and used on the launcher's thread only, and
// runs only while an exchange waits on it; the GTK main context is never touched.

#include "orlu/app/http.hpp"
#include "orlu/base/gobject_ptr.hpp"
#include "root_certificates.hpp"

#include <array>
#include <fmt/format.h>
#include <libsoup/soup.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlu::http {

namespace {

using orlu::GMemory;
using orlu::GObjectPtr;

struct ContextDeleter {
    void operator()(GMainContext* context) const noexcept { g_main_context_unref(context); }
};
struct ErrorDeleter {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;
struct UriDeleter {
    void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};
struct BytesDeleter {
    void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
struct SourceDeleter {
    void operator()(GSource* source) const noexcept {
        g_source_destroy(source);
        g_source_unref(source);
    }
};

// The session's context is the thread's default while it is used, as libsoup asks.
class ContextScope {
public:
    explicit ContextScope(GMainContext* context) : m_context(context) {
        g_main_context_push_thread_default(m_context);
    }
    ~ContextScope() { g_main_context_pop_thread_default(m_context); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    GMainContext* m_context;
};

// The TLS library's name, as the TLS backend's type names it ("GTlsBackendGnutls" gives "GnuTLS").
std::string tls_name() {
    const std::string_view type = G_OBJECT_TYPE_NAME(g_tls_backend_get_default());
    if (type.find("Gnutls") != std::string_view::npos)
        return "GnuTLS";
    if (type.find("Openssl") != std::string_view::npos)
        return "OpenSSL";
    return "tls";
}

// What libsoup words as "Header too big" when a head passes its own bound of 64 KiB, in the
// language it speaks.
bool is_head_too_big(const GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT) &&
           std::string_view(error->message) == g_dgettext("libsoup-3.0", "Header too big");
}

// GIO's text for a failed socket call puts its own words before the system's ("Error receiving
// data: Connection reset by peer"); the description is the system's.
std::string system_part(const GError* error) {
    const std::string_view text = error->message;
    const auto colon = text.rfind(": ");
    return std::string(colon == std::string_view::npos ? text : text.substr(colon + 2));
}

std::string basic_credentials(const ProxyAddress& proxy) {
    const std::string pair = proxy.username + ":" + proxy.password;
    const GMemory<gchar> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size()));
    return fmt::format("Basic {}", encoded.get());
}

std::string proxy_url(const ProxyAddress& proxy) {
    const bool ipv6 = proxy.host.find(':') != std::string::npos;
    return fmt::format("http://{}{}{}:{}", ipv6 ? "[" : "", proxy.host, ipv6 ? "]" : "",
                       proxy.port);
}

// One exchange in flight: what the callbacks hand back to the waiting loop.
struct Pending {
    bool done = false;
    bool timed_out = false;
    std::uint16_t tunnel_status = 0;
    // Why the server's certificate was refused, when it was.
    GTlsCertificateFlags certificate_errors = GTlsCertificateFlags(0);
    const ProxyAddress* proxy = nullptr;
    const std::vector<Header>* headers = nullptr;
    // Said to a proxy that is asked for a plain request; empty for none.
    std::string proxy_authorization;
    GCancellable* cancellable = nullptr;
    GAsyncResult* result = nullptr;
};

// The status code as a number: libsoup's enum type has no value for most codes.
std::uint16_t status_of(SoupMessage* message) {
    guint status = 0;
    g_object_get(message, "status-code", &status, nullptr);
    return static_cast<std::uint16_t>(status);
}

void on_done(GObject*, GAsyncResult* result, gpointer data) noexcept {
    auto* pending = static_cast<Pending*>(data);
    pending->result = G_ASYNC_RESULT(g_object_ref(result));
    pending->done = true;
}

gboolean on_deadline(gpointer data) noexcept {
    auto* pending = static_cast<Pending*>(data);
    pending->timed_out = true;
    g_cancellable_cancel(pending->cancellable);
    return G_SOURCE_REMOVE;
}

// Only HTTP/1.1 is offered in the TLS handshake (libsoup would offer HTTP/2 as well).
void on_network_event(SoupMessage*, GSocketClientEvent event, GIOStream* connection,
                      gpointer) noexcept {
    if (event != G_SOCKET_CLIENT_TLS_HANDSHAKING || !G_IS_TLS_CONNECTION(connection))
        return;
    static const gchar* const protocols[] = {"http/1.1", nullptr};
    g_tls_connection_set_advertised_protocols(G_TLS_CONNECTION(connection), protocols);
}

// libsoup adds its own headers at the end ("Host" and "Connection: Keep-Alive", which HTTP/1.1
// implies), just before it writes the head; the head is written here as the client always sends it:
// "Host", the default "Accept", the exchange's own headers, then the body's length.
void on_starting(SoupMessage* message, gpointer data) noexcept {
    const auto* pending = static_cast<Pending*>(data);
    auto* headers = soup_message_get_request_headers(message);
    try {
        const auto value_of = [&](const char* name) {
            const char* value = soup_message_headers_get_one(headers, name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        };
        const auto host = value_of("Host");
        const auto length = value_of("Content-Length");
        soup_message_headers_clear(headers);
        if (host)
            soup_message_headers_append(headers, "Host", host->c_str());
        if (!find_header(*pending->headers, "Accept"))
            soup_message_headers_append(headers, "Accept", "*/*");
        for (const auto& header : *pending->headers)
            soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
        if (!pending->proxy_authorization.empty())
            soup_message_headers_append(headers, "Proxy-Authorization",
                                        pending->proxy_authorization.c_str());
        if (length)
            soup_message_headers_append(headers, "Content-Length", length->c_str());
    } catch (...) {
        // Left as libsoup wrote them.
    }
}

gboolean on_refused_certificate(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags errors,
                                gpointer data) noexcept {
    static_cast<Pending*>(data)->certificate_errors = errors;
    return FALSE;
}

// The reasons a certificate was refused, as the TLS layer gives them.
std::string certificate_reasons(GTlsCertificateFlags errors) {
    static constexpr std::pair<GTlsCertificateFlags, std::string_view> reasons[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "the issuer is not trusted"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "the certificate does not match the host name"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "the certificate is not valid yet"},
        {G_TLS_CERTIFICATE_EXPIRED, "the certificate has expired"},
        {G_TLS_CERTIFICATE_REVOKED, "the certificate has been revoked"},
        {G_TLS_CERTIFICATE_INSECURE, "the certificate's algorithm is insecure"},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, "the certificate could not be verified"},
    };
    std::string text;
    for (const auto& [flag, reason] : reasons) {
        if (!(errors & flag))
            continue;
        text.append(text.empty() ? "" : ", ").append(reason);
    }
    return text;
}

void on_tunnel_head(SoupMessage* message, gpointer data) noexcept {
    static_cast<Pending*>(data)->tunnel_status = status_of(message);
}

// libsoup makes the CONNECT of a tunnel itself; its answer and the proxy's credentials are ours.
void on_request_queued(SoupSession*, SoupMessage* message, gpointer data) noexcept {
    auto* pending = *static_cast<Pending**>(data);
    if (pending == nullptr || std::string_view(soup_message_get_method(message)) != "CONNECT")
        return;
    g_signal_connect(message, "got-headers", G_CALLBACK(on_tunnel_head), pending);
    if (pending->proxy != nullptr && !pending->proxy->username.empty()) {
        try {
            soup_message_headers_replace(soup_message_get_request_headers(message),
                                         "Proxy-Authorization",
                                         basic_credentials(*pending->proxy).c_str());
        } catch (...) {
            // Without credentials the proxy answers for itself.
        }
    }
}

// A new TLS connection takes the backend's default database when it is made, before libsoup hands
// it the session's; the default one decodes every root of the system at once and keeps them (some
// 4 MiB). The process's default becomes one that trusts the same roots, looked up when needed.
// Nothing else in this process makes TLS connections: the web engine's are in its own processes.
void use_lazy_default_roots() {
    static std::once_flag once;
    std::call_once(once, [] {
        const auto roots =
            GObjectPtr<GTlsDatabase>::adopt(root_certificates_database({SYSTEM_ROOTS_FILE}));
        g_tls_backend_set_default_database(g_tls_backend_get_default(), roots.get());
    });
}

class SoupTransport final : public Transport {
public:
    explicit SoupTransport(const TransportOptions& options)
        : m_context(g_main_context_new()), m_tls_name(tls_name()) {
        use_lazy_default_roots();
        ContextScope scope(m_context.get());
        m_session = GObjectPtr<SoupSession>::adopt(soup_session_new_with_options(
            "max-conns", MAX_IDLE_CONNECTIONS, "max-conns-per-host", MAX_IDLE_CONNECTIONS_PER_HOST,
            "idle-timeout", static_cast<guint>(MAX_IDLE_TIME.count()), "timeout", 0U, nullptr));
        // The answer's bytes as they come (nothing is asked for compressed), and no
        // authentication on the client's behalf.
        soup_session_remove_feature_by_type(m_session.get(), SOUP_TYPE_CONTENT_DECODER);
        soup_session_remove_feature_by_type(m_session.get(), SOUP_TYPE_AUTH_MANAGER);
        // The proxy is always set explicitly, so GIO never consults the environment itself.
        m_proxies = GObjectPtr<GSimpleProxyResolver>::adopt(
            G_SIMPLE_PROXY_RESOLVER(g_simple_proxy_resolver_new(nullptr, nullptr)));
        std::vector<std::string> roots{SYSTEM_ROOTS_FILE};
        // The extra certificate is trusted beside the system's roots.
        if (!options.extra_ca_file.empty())
            roots.push_back(options.extra_ca_file);
        m_roots = GObjectPtr<GTlsDatabase>::adopt(root_certificates_database(std::move(roots)));
        soup_session_set_tls_database(m_session.get(), m_roots.get());
        g_signal_connect(m_session.get(), "request-queued", G_CALLBACK(on_request_queued),
                         &m_pending);
    }

    ~SoupTransport() override {
        ContextScope scope(m_context.get());
        // Idle connections are closed now, not when the context next runs (it never will).
        soup_session_abort(m_session.get());
        m_session.reset();
    }

    Result<Response> exchange(const Exchange& exchange) override {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            exchange.deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0)
            return Error{std::string(TIMEOUT_GLOBAL)};
        ContextScope scope(m_context.get());

        const std::string url(exchange.url);
        const std::unique_ptr<GUri, UriDeleter> uri(
            g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
        if (!uri)
            return Error{fmt::format("bad uri: {}", exchange.url)};
        const std::string method(exchange.method);
        const auto message =
            GObjectPtr<SoupMessage>::adopt(soup_message_new_from_uri(method.c_str(), uri.get()));
        if (!message)
            return Error{fmt::format("bad uri: {}", exchange.url)};
        SoupMessage* msg = message.get();
        // Every exchange may take an idle connection of the pool; libsoup would give a POST a
        // connection of its own unless told that it may.
        soup_message_add_flags(
            msg, static_cast<SoupMessageFlags>(SOUP_MESSAGE_NO_REDIRECT | SOUP_MESSAGE_IDEMPOTENT));
        g_signal_connect(msg, "network-event", G_CALLBACK(on_network_event), nullptr);

        if (method != "GET" && method != "HEAD") {
            const std::unique_ptr<GBytes, BytesDeleter> body(
                g_bytes_new(exchange.body.data(), exchange.body.size()));
            soup_message_set_request_body_from_bytes(msg, nullptr, body.get());
        }

        // A direct exchange has no resolver at all: with one, even a resolver that names no
        // proxy, GIO's proxy lookup loads the system's proxy modules and their settings.
        if (exchange.proxy) {
            g_simple_proxy_resolver_set_default_proxy(m_proxies.get(),
                                                      proxy_url(*exchange.proxy).c_str());
            soup_session_set_proxy_resolver(m_session.get(), G_PROXY_RESOLVER(m_proxies.get()));
        } else {
            soup_session_set_proxy_resolver(m_session.get(), nullptr);
        }

        const auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
        Pending pending;
        pending.proxy = exchange.proxy ? &*exchange.proxy : nullptr;
        pending.headers = &exchange.headers;
        // A plain request through the proxy carries the proxy's credentials itself.
        if (exchange.proxy && !exchange.proxy->username.empty() &&
            std::string_view(g_uri_get_scheme(uri.get())) == "http")
            pending.proxy_authorization = basic_credentials(*exchange.proxy);
        g_signal_connect(msg, "starting", G_CALLBACK(on_starting), &pending);
        g_signal_connect(msg, "accept-certificate", G_CALLBACK(on_refused_certificate), &pending);
        pending.cancellable = cancellable.get();
        m_pending = &pending;
        struct Reset {
            Pending*& pending;
            ~Reset() { pending = nullptr; }
        } reset{m_pending};
        const std::unique_ptr<GSource, SourceDeleter> deadline(
            g_timeout_source_new(static_cast<guint>(remaining.count())));
        g_source_set_callback(deadline.get(), on_deadline, &pending, nullptr);
        g_source_attach(deadline.get(), m_context.get());

        soup_session_send_async(m_session.get(), msg, G_PRIORITY_DEFAULT, cancellable.get(),
                                on_done, &pending);
        GError* raw_error = nullptr;
        const auto stream = GObjectPtr<GInputStream>::adopt(
            soup_session_send_finish(m_session.get(), wait(pending).get(), &raw_error));
        ErrorPtr error(raw_error);
        // A refused tunnel comes back as the message's own status, with nothing of the server.
        if (!stream || refused_tunnel(pending))
            return Error{describe(error.get(), pending)};

        AnswerReader answer;
        if (!read_head(msg, answer))
            return Error{head_too_big(answer.head_bytes())};
        std::array<char, 16 * 1024> buffer{};
        while (true) {
            g_input_stream_read_async(stream.get(), buffer.data(), buffer.size(),
                                      G_PRIORITY_DEFAULT, cancellable.get(), on_done, &pending);
            raw_error = nullptr;
            const gssize got =
                g_input_stream_read_finish(stream.get(), wait(pending).get(), &raw_error);
            error.reset(raw_error);
            if (got < 0)
                return Response{answer.status(), std::move(answer.headers()),
                                Error{describe(error.get(), pending)}};
            if (got == 0)
                break;
            if (!answer.body_piece({buffer.data(), static_cast<std::size_t>(got)}))
                return Response{answer.status(), std::move(answer.headers()),
                                Error{answer.body_overflow()
                                          ? body_too_big()
                                          : std::string("other: out of memory")}};
        }
        // Closing the read-out body hands the connection back to the pool before the next
        // exchange looks for one.
        g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, cancellable.get(), on_done,
                                   &pending);
        (void)g_input_stream_close_finish(stream.get(), wait(pending).get(), nullptr);
        return Response{answer.status(), std::move(answer.headers()), std::move(answer.body())};
    }

private:
    static bool refused_tunnel(const Pending& pending) noexcept {
        return pending.tunnel_status != 0 &&
               (pending.tunnel_status < 200 || pending.tunnel_status > 299);
    }

    // Runs the session's context until the step that was started has finished; answers its
    // result.
    GObjectPtr<GAsyncResult> wait(Pending& pending) {
        while (!pending.done)
            g_main_context_iteration(m_context.get(), TRUE);
        pending.done = false;
        return GObjectPtr<GAsyncResult>::adopt(std::exchange(pending.result, nullptr));
    }

    // The head as libsoup read it, line by line through the shared reader. False when it is over
    // the limit.
    static bool read_head(SoupMessage* msg, AnswerReader& answer) {
        const auto version = soup_message_get_http_version(msg) == SOUP_HTTP_1_0 ? "1.0" : "1.1";
        const char* reason = soup_message_get_reason_phrase(msg);
        if (!answer.head_line(
                fmt::format("HTTP/{} {:03} {}\r\n", version, status_of(msg), reason ? reason : "")))
            return false;
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, soup_message_get_response_headers(msg));
        const char* name = nullptr;
        const char* value = nullptr;
        while (soup_message_headers_iter_next(&iter, &name, &value))
            if (!answer.head_line(fmt::format("{}: {}\r\n", name, value)))
                return false;
        return answer.head_line("\r\n");
    }

    std::string describe(const GError* error, const Pending& pending) const {
        if (pending.timed_out)
            return std::string(TIMEOUT_GLOBAL);
        if (refused_tunnel(pending))
            return fmt::format("CONNECT proxy failed: {}", status_text(pending.tunnel_status));
        if (error == nullptr)
            return "other: no answer";
        const std::string detail = error->message;
        if (error->domain == G_RESOLVER_ERROR)
            return std::string(UNKNOWN_HOST);
        if (error->domain == G_TLS_ERROR) {
            const auto reasons = certificate_reasons(pending.certificate_errors);
            if (reasons.empty())
                return fmt::format("{}: {}", m_tls_name, detail);
            return fmt::format("{}: {} ({})", m_tls_name, detail, reasons);
        }
        if (error->domain == SOUP_SESSION_ERROR)
            return fmt::format("protocol: {}", detail);
        if (error->domain != G_IO_ERROR)
            return fmt::format("other: {}", detail);
        if (is_head_too_big(error))
            // libsoup stops at its own bound without saying how far it read.
            return head_too_big(MAX_HEAD_BYTES + 1);
        switch (error->code) {
        case G_IO_ERROR_HOST_NOT_FOUND:
            return std::string(UNKNOWN_HOST);
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return std::string(CONNECTION_FAILED);
        case G_IO_ERROR_TIMED_OUT:
            return std::string(TIMEOUT_GLOBAL);
        case G_IO_ERROR_PARTIAL_INPUT:
        case G_IO_ERROR_INVALID_DATA:
            return fmt::format("protocol: {}", detail);
        case G_IO_ERROR_CONNECTION_CLOSED: // also a broken pipe
        case G_IO_ERROR_FAILED:
            return fmt::format("io: {}", system_part(error));
        default:
            return fmt::format("other: {}", detail);
        }
    }

    std::unique_ptr<GMainContext, ContextDeleter> m_context;
    GObjectPtr<SoupSession> m_session;
    GObjectPtr<GSimpleProxyResolver> m_proxies;
    GObjectPtr<GTlsDatabase> m_roots;
    // The exchange in flight, for the session's signals; null between exchanges.
    Pending* m_pending = nullptr;
    std::string m_tls_name;
};

} // namespace

std::unique_ptr<Transport> make_system_transport(const TransportOptions& options) {
    return std::make_unique<SoupTransport>(options);
}

Environment system_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

} // namespace orlu::http
