#pragma once
// The launcher's HTTP client: redirects, the proxy choice and the overall deadline are decided
// here, in portable code; one exchange on the wire is the transport's (libsoup on Linux, WinHTTP on
// Windows). The proxy is read from the environment by this code and handed to the transport, so
// both platforms choose it the same way.

#include "orlu/base/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlu::http {

inline constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;
inline constexpr std::size_t MAX_BODY_BYTES = 10'485'760;
inline constexpr int MAX_REDIRECTS = 10;
inline constexpr std::chrono::milliseconds OVERALL_TIMEOUT{10'000};

// Connection reuse between attempts.
inline constexpr int MAX_IDLE_CONNECTIONS = 10;
inline constexpr int MAX_IDLE_CONNECTIONS_PER_HOST = 3;
inline constexpr std::chrono::seconds MAX_IDLE_TIME{15};

struct Header {
    std::string name;
    std::string value;

    bool operator==(const Header&) const = default;
};

// The first header of that name (names compare without regard to case).
std::optional<std::string_view> find_header(const std::vector<Header>& headers,
                                            std::string_view name);

// An HTTP proxy ("http://[user:password@]host[:port]", or "host[:port]").
struct ProxyAddress {
    std::string host; // without brackets for IPv6
    std::uint16_t port = 80;
    std::string username; // percent-decoded
    std::string password;

    bool operator==(const ProxyAddress&) const = default;
};

// The proxy value as the client accepts it; nothing for a value it does not.
std::optional<ProxyAddress> parse_proxy(std::string_view value);

struct ProxySettings {
    std::optional<ProxyAddress> proxy;
    std::vector<std::string> exclusions; // host patterns, lower case, without a leading dot

    // The proxy for a request to `host`, or nothing to go direct.
    [[nodiscard]] std::optional<ProxyAddress> for_host(std::string_view host) const;

    bool operator==(const ProxySettings&) const = default;
};

// Reads an environment variable: its bytes, or nothing when it is unset.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The process's environment (on Windows, each value as UTF-8; a value that is not valid UTF-16
// comes back as bytes that are not valid UTF-8).
Environment system_environment();

// The proxy of the first usable ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY,
// http_proxy; the exclusions of NO_PROXY when it is set, else of no_proxy.
ProxySettings proxy_from_environment(const Environment& environment);

// The standard reason phrase, or empty for a code that has none.
std::string_view reason_phrase(std::uint16_t status) noexcept;
// "502 Bad Gateway", or "599 <unknown status code>".
std::string status_text(std::uint16_t status);

// One exchange on the wire; the transport follows no redirect.
struct Exchange {
    std::string_view method;
    std::string_view url;
    const std::vector<Header>& headers;
    std::string_view body;
    std::optional<ProxyAddress> proxy;
    std::chrono::steady_clock::time_point deadline;
};

struct Response {
    std::uint16_t status = 0;
    std::vector<Header> headers;
    // The body, or why it could not be read whole once the head had arrived.
    Result<std::string> body = std::string();
};

// An answer as it comes off the wire: the head line by line (an interim 1xx head, then the final
// one), then the body in pieces, each within its limit. Transports that see the raw lines feed them
// here, so every platform reads a head the same way.
class AnswerReader {
public:
    // One head line, with or without its line end. False when the exchange must stop: the head is
    // over MAX_HEAD_BYTES or could not be stored.
    [[nodiscard]] bool head_line(std::string_view line) noexcept;
    // A piece of the body. False when the exchange must stop: the body is over MAX_BODY_BYTES or
    // could not be stored.
    [[nodiscard]] bool body_piece(std::string_view piece) noexcept;

    [[nodiscard]] std::uint16_t status() const noexcept { return m_status; }
    // True once the final head's empty line has arrived.
    [[nodiscard]] bool head_done() const noexcept { return m_head_done; }
    [[nodiscard]] std::size_t head_bytes() const noexcept { return m_head_bytes; }
    [[nodiscard]] bool head_overflow() const noexcept { return m_head_overflow; }
    [[nodiscard]] bool body_overflow() const noexcept { return m_body_overflow; }
    [[nodiscard]] std::vector<Header>& headers() noexcept { return m_headers; }
    [[nodiscard]] std::string& body() noexcept { return m_body; }

private:
    std::size_t m_head_bytes = 0;
    bool m_head_done = false;
    bool m_head_overflow = false;
    bool m_body_overflow = false;
    std::uint16_t m_status = 0;
    std::vector<Header> m_headers;
    std::string m_body;
};

// The header fields of a whole head (its status line first, lines ending in CRLF or LF).
std::vector<Header> head_fields(std::string_view head);

// Failure texts every transport words the same way.
inline constexpr std::string_view UNKNOWN_HOST = "host not found";
inline constexpr std::string_view CONNECTION_FAILED = "connection failed";
inline constexpr std::string_view TIMEOUT_GLOBAL = "timeout: global";
inline constexpr std::string_view TOO_MANY_REDIRECTS = "too many redirects";
inline constexpr std::string_view REDIRECT_FAILED = "redirect failed";
std::string head_too_big(std::size_t size);
std::string body_too_big();

class Transport {
public:
    virtual ~Transport() = default;
    // The response, or (when no response arrived) the failure text.
    [[nodiscard]] virtual Result<Response> exchange(const Exchange& exchange) = 0;
};

struct TransportOptions {
    // A PEM file trusted besides the system's roots; empty for none. Only the libsoup transport
    // takes it: WinHTTP trusts the system's roots alone.
    std::string extra_ca_file;
};

// The platform's transport: libsoup on Linux, WinHTTP on Windows.
std::unique_ptr<Transport> make_system_transport(const TransportOptions& options);

struct Request {
    std::string method;
    std::string url;
    std::vector<Header> headers;
    std::string body;
};

class Client {
public:
    Client(std::unique_ptr<Transport> transport, ProxySettings proxy,
           std::chrono::milliseconds timeout = OVERALL_TIMEOUT);

    // Sends the request and follows at most MAX_REDIRECTS redirects, all within the time-out. The
    // response of any status, or the failure text when none arrived.
    [[nodiscard]] Result<Response> send(Request request);

    [[nodiscard]] const ProxySettings& proxy() const noexcept { return m_proxy; }

private:
    std::unique_ptr<Transport> m_transport;
    ProxySettings m_proxy;
    std::chrono::milliseconds m_timeout;
};

} // namespace orlu::http
