// The HTTP transport on Linux: one libcurl easy handle, kept for the client's life so that its
// connection cache carries idle connections from one exchange to the next.

#include "orlu/app/http.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <dlfcn.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace orlu::http {

namespace {

// libcurl is loaded by the first transport rather than linked: the libraries it brings (TLS, LDAP,
// SSH, RTMP) then cost the shell's start nothing, and are mapped on the launcher's thread when it
// first needs them. Only these functions are used.
struct Curl {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_version_info) version_info = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

struct LibraryCloser {
    void operator()(void* library) const noexcept { dlclose(library); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

template <typename Function>
bool bind(void* library, const char* name, Function& function) noexcept {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The library stays mapped once loaded (its TLS library keeps process-wide state), so a handle
// closed here only drops a reference. Null when it cannot be loaded or lacks a function.
Library load_curl(const std::string& soname, Curl& curl) noexcept {
    Library library(dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!library)
        return {};
    void* l = library.get();
    const bool bound = bind(l, "curl_global_init", curl.global_init) &&
                       bind(l, "curl_version_info", curl.version_info) &&
                       bind(l, "curl_easy_init", curl.easy_init) &&
                       bind(l, "curl_easy_cleanup", curl.easy_cleanup) &&
                       bind(l, "curl_easy_reset", curl.easy_reset) &&
                       bind(l, "curl_easy_setopt", curl.easy_setopt) &&
                       bind(l, "curl_easy_getinfo", curl.easy_getinfo) &&
                       bind(l, "curl_easy_perform", curl.easy_perform) &&
                       bind(l, "curl_easy_strerror", curl.easy_strerror) &&
                       bind(l, "curl_slist_append", curl.slist_append) &&
                       bind(l, "curl_slist_free_all", curl.slist_free_all);
    return bound ? std::move(library) : Library();
}

struct CurlDeleter {
    decltype(&::curl_easy_cleanup) cleanup = nullptr;
    void operator()(CURL* curl) const noexcept { cleanup(curl); }
};
struct SlistDeleter {
    decltype(&::curl_slist_free_all) free_all = nullptr;
    void operator()(curl_slist* list) const noexcept { free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void global_init(const Curl& curl) {
    static std::once_flag once;
    std::call_once(once, [&] { curl.global_init(CURL_GLOBAL_DEFAULT); });
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream contents;
    contents << file.rdbuf();
    return std::move(contents).str();
}

// The TLS library's name, as libcurl reports it ("OpenSSL/3.0.15" gives "OpenSSL").
std::string tls_name(const Curl& curl) {
    const auto* info = curl.version_info(CURLVERSION_NOW);
    std::string_view version = info && info->ssl_version ? info->ssl_version : "tls";
    return std::string(version.substr(0, version.find('/')));
}

bool is_tls_failure(CURLcode code) noexcept {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

// Both callbacks only hand libcurl's pieces to the portable reader.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    const std::size_t length = size * count;
    return static_cast<AnswerReader*>(user)->head_line({data, length}) ? length : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    const std::size_t length = size * count;
    return static_cast<AnswerReader*>(user)->body_piece({data, length}) ? length : 0;
}

std::string proxy_url(const ProxyAddress& proxy) {
    const bool ipv6 = proxy.host.find(':') != std::string::npos;
    return fmt::format("http://{}{}{}:{}", ipv6 ? "[" : "", proxy.host, ipv6 ? "]" : "",
                       proxy.port);
}

class CurlTransport final : public Transport {
public:
    explicit CurlTransport(const TransportOptions& options)
        : m_library(load_curl(options.curl_library, m_api)) {
        if (!m_library)
            return;
        global_init(m_api);
        m_curl = CurlHandle(m_api.easy_init(), CurlDeleter{m_api.easy_cleanup});
        if (!m_curl)
            return;
        // The system's roots are looked up one at a time in its hashed directory, when a handshake
        // needs one, rather than decoded all at once from the bundle before the first handshake.
        const char* system_directory = nullptr;
        m_api.easy_getinfo(m_curl.get(), CURLINFO_CAPATH, &system_directory);
        std::error_code ignored;
        if (system_directory && std::filesystem::is_directory(system_directory, ignored))
            m_ca_directory = system_directory;
        if (options.extra_ca_file.empty())
            return;
        // The extra certificate is trusted beside the system's roots.
        m_ca_blob = read_file(options.extra_ca_file);
        if (!m_ca_directory.empty())
            return;
        const char* system_bundle = nullptr;
        m_api.easy_getinfo(m_curl.get(), CURLINFO_CAINFO, &system_bundle);
        if (system_bundle)
            m_ca_blob = read_file(system_bundle).append("\n").append(m_ca_blob);
    }

    Result<Response> exchange(const Exchange& exchange) override {
        if (!m_curl)
            return Error{"other: libcurl could not start"};
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            exchange.deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0)
            return Error{std::string(TIMEOUT_GLOBAL)};

        CURL* curl = m_curl.get();
        // A reset keeps the handle's live connections; only the options start afresh.
        m_api.easy_reset(curl);
        const std::string url(exchange.url);
        m_api.easy_setopt(curl, CURLOPT_URL, url.c_str());
        m_api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        m_api.easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        m_api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        m_api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        m_api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
        m_api.easy_setopt(curl, CURLOPT_MAXCONNECTS, static_cast<long>(MAX_IDLE_CONNECTIONS));
        m_api.easy_setopt(curl, CURLOPT_MAXAGE_CONN, static_cast<long>(MAX_IDLE_TIME.count()));
        m_api.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        m_api.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_ca_directory.empty()) {
            m_api.easy_setopt(curl, CURLOPT_CAPATH, m_ca_directory.c_str());
            m_api.easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        }
        if (!m_ca_blob.empty()) {
            curl_blob blob{m_ca_blob.data(), m_ca_blob.size(), CURL_BLOB_NOCOPY};
            m_api.easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
        }

        // The proxy is always set explicitly, so libcurl never consults the environment itself.
        const std::string proxy = exchange.proxy ? proxy_url(*exchange.proxy) : std::string();
        m_api.easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        m_api.easy_setopt(curl, CURLOPT_NOPROXY, "");
        if (exchange.proxy) {
            m_api.easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
            m_api.easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
            if (!exchange.proxy->username.empty()) {
                m_api.easy_setopt(curl, CURLOPT_PROXYUSERNAME, exchange.proxy->username.c_str());
                m_api.easy_setopt(curl, CURLOPT_PROXYPASSWORD, exchange.proxy->password.c_str());
            }
        }

        const std::string method(exchange.method);
        if (method == "GET") {
            m_api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            m_api.easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else {
            m_api.easy_setopt(curl, CURLOPT_POST, 1L);
            m_api.easy_setopt(curl, CURLOPT_POSTFIELDS, exchange.body.data());
            m_api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                              static_cast<curl_off_t>(exchange.body.size()));
            if (method != "POST")
                m_api.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        HeaderList headers(nullptr, SlistDeleter{m_api.slist_free_all});
        const auto add = [&](const std::string& line) {
            headers.reset(m_api.slist_append(headers.release(), line.c_str()));
        };
        for (const auto& header : exchange.headers)
            add(fmt::format("{}: {}", header.name, header.value));
        // The body is small; waiting for "100 Continue" would only delay it.
        add("Expect:");
        m_api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

        AnswerReader answer;
        m_api.easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
        m_api.easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
        m_api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
        m_api.easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        char error_text[CURL_ERROR_SIZE] = {};
        m_api.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);

        const CURLcode code = m_api.easy_perform(curl);
        // The option points at this frame's buffer; clear it before the frame goes.
        m_api.easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
        if (answer.head_overflow())
            return Error{head_too_big(answer.head_bytes())};
        if (code == CURLE_OK)
            return Response{answer.status(), std::move(answer.headers()), std::move(answer.body())};
        if (answer.body_overflow())
            return Response{answer.status(), std::move(answer.headers()), Error{body_too_big()}};
        auto failure = describe(code, error_text, exchange);
        if (answer.head_done())
            return Response{answer.status(), std::move(answer.headers()),
                            Error{std::move(failure)}};
        return Error{std::move(failure)};
    }

private:
    std::string describe(CURLcode code, const char* error_text, const Exchange& exchange) {
        std::string detail = error_text[0] ? error_text : m_api.easy_strerror(code);
        if (exchange.proxy) {
            long connect_code = 0;
            m_api.easy_getinfo(m_curl.get(), CURLINFO_HTTP_CONNECTCODE, &connect_code);
            if (connect_code != 0 && (connect_code < 200 || connect_code > 299))
                return fmt::format("CONNECT proxy failed: {}",
                                   status_text(static_cast<std::uint16_t>(connect_code)));
        }
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return std::string(UNKNOWN_HOST);
        case CURLE_COULDNT_CONNECT:
            return std::string(CONNECTION_FAILED);
        case CURLE_OPERATION_TIMEDOUT:
            return std::string(TIMEOUT_GLOBAL);
        case CURLE_TOO_MANY_REDIRECTS:
            return std::string(TOO_MANY_REDIRECTS);
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR: {
            long os_error = 0;
            m_api.easy_getinfo(m_curl.get(), CURLINFO_OS_ERRNO, &os_error);
            return fmt::format("io: {}",
                               os_error != 0 ? std::strerror(static_cast<int>(os_error)) : detail);
        }
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP3:
        // The client lets only http and https through, so this comes from the answer (HTTP/0.9).
        case CURLE_UNSUPPORTED_PROTOCOL:
            return fmt::format("protocol: {}", detail);
        case CURLE_URL_MALFORMAT:
            return fmt::format("bad uri: {}", exchange.url);
        default:
            if (is_tls_failure(code))
                return fmt::format("{}: {}", tls_name(m_api), detail);
            return fmt::format("other: {}", detail);
        }
    }

    // Declared first, so the handles below are gone before the library's reference is.
    Curl m_api;
    Library m_library;
    CurlHandle m_curl;
    // The system's certificate directory, or empty to keep libcurl's bundle.
    std::string m_ca_directory;
    // Certificates trusted in memory: the extra one, and the system's bundle when there is no
    // directory to look roots up in.
    std::string m_ca_blob;
};

} // namespace

std::unique_ptr<Transport> make_system_transport(const TransportOptions& options) {
    return std::make_unique<CurlTransport>(options);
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
