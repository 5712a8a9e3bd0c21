// The HTTP transport on Windows: WinHTTP sessions kept for the client's life, so that their pools
// carry idle connections from one exchange to the next. WinHTTP ignores the proxy environment; the
// client hands the proxy to every exchange, and WinHTTP's own redirects are off.

#include "orlu/app/http.hpp"

#include "orlu/base/win32/error.hpp"
#include "orlu/base/win32/unique_resource.hpp"
#include "orlu/base/win32/wide.hpp"

#include <windows.h>

#include <ada.h>
#include <condition_variable>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <winhttp.h>

namespace orlu::http {

namespace {

constexpr DWORD WINHTTP_HEAD_BOUND = 1024 * 1024;

using base::win32::wide;

struct InternetTraits {
    using Value = HINTERNET;
    static Value invalid() noexcept { return nullptr; }
    static void close(Value value) noexcept { WinHttpCloseHandle(value); }
};
using UniqueInternet = base::win32::UniqueResource<InternetTraits>;

// The text as UTF-8; empty when it is not valid UTF-16 (a lone surrogate).
std::string utf8_of(const wchar_t* text, std::size_t length) {
    return base::win32::narrow_strict(std::wstring_view(text, length)).value_or(std::string());
}

// The system's text for a WinHTTP or Windows error, without its final line break.
std::string message_of(DWORD error) {
    const bool winhttp = error >= WINHTTP_ERROR_BASE && error <= WINHTTP_ERROR_LAST;
    auto text =
        base::win32::system_message(error, winhttp ? GetModuleHandleW(L"winhttp.dll") : nullptr);
    return text.value_or(fmt::format("error {}", error));
}

std::string describe(DWORD error, std::string_view url) {
    switch (error) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return std::string(UNKNOWN_HOST);
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return std::string(CONNECTION_FAILED);
    case ERROR_WINHTTP_TIMEOUT:
    case 10060: // WSAETIMEDOUT: how Wine's WinHTTP reports a receive time-out
        return std::string(TIMEOUT_GLOBAL);
    case ERROR_WINHTTP_REDIRECT_FAILED:
        return std::string(REDIRECT_FAILED);
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        return fmt::format("Schannel: {}", message_of(error));
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return fmt::format("protocol: {}", message_of(error));
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        return fmt::format("bad uri: {}", url);
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return fmt::format("io: {}", message_of(error));
    default:
        return fmt::format("other: {}", message_of(error));
    }
}

void set_timeouts(HINTERNET request, int milliseconds) {
    WinHttpSetTimeouts(request, milliseconds, milliseconds, milliseconds, milliseconds);
    // The wait for the response head has its own setting beside the receive time-out.
    DWORD head = static_cast<DWORD>(milliseconds);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head, sizeof(head));
}

// WinHTTP has no overall time-out; at the deadline this closes the request handle, which ends a
// call that is blocked on it. The per-phase time-outs bound each call as well.
class DeadlineGuard {
public:
    DeadlineGuard(UniqueInternet& request, std::chrono::steady_clock::time_point deadline)
        : m_request(request), m_handle(request.get()) {
        try {
            m_thread = std::thread([this, deadline] {
                std::unique_lock lock(m_lock);
                if (!m_done_changed.wait_until(lock, deadline, [this] { return m_done; })) {
                    m_fired = true;
                    WinHttpCloseHandle(m_handle);
                }
            });
        } catch (const std::system_error&) {
            // Without the watcher the per-phase time-outs still bound every call.
        }
    }
    ~DeadlineGuard() {
        {
            std::lock_guard lock(m_lock);
            m_done = true;
        }
        m_done_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        if (m_fired)
            (void)m_request.release(); // closed already
    }
    DeadlineGuard(const DeadlineGuard&) = delete;
    DeadlineGuard& operator=(const DeadlineGuard&) = delete;

    [[nodiscard]] bool fired() {
        std::lock_guard lock(m_lock);
        return m_fired;
    }

private:
    UniqueInternet& m_request;
    HINTERNET m_handle;
    std::mutex m_lock;
    std::condition_variable m_done_changed;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

class WinHttpTransport final : public Transport {
public:
    // One session per way out (direct, or each proxy): a session fixes its proxy, and each keeps
    // its own pool of idle connections.
    HINTERNET session(const std::optional<ProxyAddress>& proxy) {
        std::wstring name;
        if (proxy) {
            const bool ipv6 = proxy->host.find(':') != std::string::npos;
            name = wide(fmt::format("{}{}{}:{}", ipv6 ? "[" : "", proxy->host, ipv6 ? "]" : "",
                                    proxy->port));
        }
        auto& slot = m_sessions[name];
        if (slot)
            return slot.get();
        slot.reset(proxy ? WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NAMED_PROXY, name.c_str(),
                                       WINHTTP_NO_PROXY_BYPASS, 0)
                         : WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
        if (!slot) {
            const DWORD error = GetLastError();
            m_sessions.erase(name);
            SetLastError(error);
            return nullptr;
        }
        DWORD per_server = MAX_IDLE_CONNECTIONS_PER_HOST;
        WinHttpSetOption(slot.get(), WINHTTP_OPTION_MAX_CONNS_PER_SERVER, &per_server,
                         sizeof(per_server));
        WinHttpSetOption(slot.get(), WINHTTP_OPTION_MAX_CONNS_PER_1_0_SERVER, &per_server,
                         sizeof(per_server));
        return slot.get();
    }

    Result<Response> exchange(const Exchange& exchange) override {
        HINTERNET session_handle = session(exchange.proxy);
        if (!session_handle)
            return Error{fmt::format("other: {}", message_of(GetLastError()))};
        const auto url = ada::parse<ada::url_aggregator>(exchange.url);
        if (!url)
            return Error{fmt::format("bad uri: {}", exchange.url)};
        const bool secure = url->get_protocol() == "https:";
        std::string host(url->get_hostname());
        if (host.size() >= 2 && host.front() == '[')
            host = host.substr(1, host.size() - 2);
        INTERNET_PORT port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
        if (!url->get_port().empty())
            port = static_cast<INTERNET_PORT>(std::stoi(std::string(url->get_port())));
        const std::wstring target =
            wide(std::string(url->get_pathname()) + std::string(url->get_search()));

        const auto remaining = [&] {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                exchange.deadline - std::chrono::steady_clock::now());
            return static_cast<int>(std::max<long long>(left.count(), 0));
        };
        if (remaining() == 0)
            return Error{std::string(TIMEOUT_GLOBAL)};

        const UniqueInternet connection(
            WinHttpConnect(session_handle, wide(host).c_str(), port, 0));
        if (!connection)
            return Error{describe(GetLastError(), exchange.url)};
        const std::wstring method = wide(exchange.method);
        UniqueInternet request(WinHttpOpenRequest(
            connection.get(), method.c_str(), target.c_str(), nullptr, WINHTTP_NO_REFERER,
            WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
        if (!request)
            return Error{describe(GetLastError(), exchange.url)};
        HINTERNET handle = request.get();
        DeadlineGuard guard(request, exchange.deadline);
        const auto failure = [&](DWORD error) {
            // Past the deadline every failure is the deadline's, whichever call noticed it.
            if (guard.fired() || std::chrono::steady_clock::now() >= exchange.deadline)
                return std::string(TIMEOUT_GLOBAL);
            return describe(error, exchange.url);
        };

        DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof(features));
        // WinHTTP's own bound is set above ours, so that a head a little over ours is measured.
        DWORD head_limit = WINHTTP_HEAD_BOUND;
        WinHttpSetOption(handle, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &head_limit,
                         sizeof(head_limit));
        if (exchange.proxy && !exchange.proxy->username.empty()) {
            const auto user = wide(exchange.proxy->username);
            const auto password = wide(exchange.proxy->password);
            WinHttpSetOption(handle, WINHTTP_OPTION_PROXY_USERNAME,
                             const_cast<wchar_t*>(user.c_str()), static_cast<DWORD>(user.size()));
            WinHttpSetOption(handle, WINHTTP_OPTION_PROXY_PASSWORD,
                             const_cast<wchar_t*>(password.c_str()),
                             static_cast<DWORD>(password.size()));
        }
        // Every phase also gets what is left of the deadline.
        set_timeouts(handle, remaining());

        std::wstring headers;
        for (const auto& header : exchange.headers)
            headers += wide(fmt::format("{}: {}\r\n", header.name, header.value));
        if (!headers.empty() &&
            !WinHttpAddRequestHeaders(handle, headers.c_str(), static_cast<DWORD>(-1L),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
            return Error{failure(GetLastError())};

        auto* body = const_cast<char*>(exchange.body.data());
        const auto body_size = static_cast<DWORD>(exchange.body.size());
        if (!WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                body_size ? body : WINHTTP_NO_REQUEST_DATA, body_size, body_size,
                                0))
            return Error{failure(GetLastError())};
        set_timeouts(handle, remaining());
        if (!WinHttpReceiveResponse(handle, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW)
                return Error{head_too_big(WINHTTP_HEAD_BOUND + 1)};
            return Error{failure(error)};
        }

        Response response;
        DWORD status = 0;
        DWORD status_size = sizeof(status);
        WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                            WINHTTP_NO_HEADER_INDEX);
        response.status = static_cast<std::uint16_t>(status);
        DWORD raw_size = 0;
        WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                            WINHTTP_NO_OUTPUT_BUFFER, &raw_size, WINHTTP_NO_HEADER_INDEX);
        if (raw_size > 0) {
            std::wstring raw(raw_size / sizeof(wchar_t), L'\0');
            if (WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF,
                                    WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &raw_size,
                                    WINHTTP_NO_HEADER_INDEX)) {
                raw.resize(raw_size / sizeof(wchar_t));
                const std::string head = utf8_of(raw.data(), raw.size());
                if (head.size() > MAX_HEAD_BYTES)
                    return Error{head_too_big(head.size())};
                response.headers = head_fields(head);
            }
        }
        response.body = read_body(handle, remaining, failure);
        return response;
    }

private:
    template <typename Remaining, typename Failure>
    static Result<std::string> read_body(HINTERNET handle, const Remaining& remaining,
                                         const Failure& failure) {
        std::string body;
        char buffer[16 * 1024];
        for (;;) {
            const int left = remaining();
            if (left == 0)
                return Error{std::string(TIMEOUT_GLOBAL)};
            set_timeouts(handle, left);
            DWORD read = 0;
            if (!WinHttpReadData(handle, buffer, sizeof(buffer), &read))
                return Error{failure(GetLastError())};
            if (read == 0)
                return body;
            if (body.size() + read > MAX_BODY_BYTES)
                return Error{body_too_big()};
            body.append(buffer, read);
        }
    }

    std::map<std::wstring, UniqueInternet> m_sessions;
};

} // namespace

std::unique_ptr<Transport> make_system_transport(const TransportOptions& /*options*/) {
    // An extra trusted certificate is not supported here: WinHTTP trusts the system's roots only.
    return std::make_unique<WinHttpTransport>();
}

Environment system_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const std::wstring key = wide(name);
        SetLastError(ERROR_SUCCESS);
        const DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
        if (size == 0)
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                            : std::optional<std::string>("");
        std::wstring value(size, L'\0');
        const DWORD length = GetEnvironmentVariableW(key.c_str(), value.data(), size);
        // A value that is not valid UTF-16 comes back as a byte that is never valid UTF-8, so the
        // client skips it as not Unicode.
        return base::win32::narrow_strict(std::wstring_view(value.data(), length))
            .value_or(std::string("\xFF"));
    };
}

} // namespace orlu::http
