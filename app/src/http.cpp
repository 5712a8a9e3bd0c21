/*
 * Sends HTTP requests over a supplied Transport, following redirects and choosing a proxy for each
 * hop. Client::send parses the URL, asks ProxySettings::for_host how to reach its host, hands an
 * Exchange to the transport and resolves Location for the next pass. The proxy settings are read
 * from environment variables by proxy_from_environment, which leaves checking each address to
 * parse_proxy. AnswerReader collects an answer under size limits and keeps status, headers and
 * body between calls, so its lines must be fed in order.
 */
#include "orlu/app/http.hpp"

#include "orlu/core/text.hpp"

#include <ada.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <fmt/format.h>
#include <utility>

namespace orlu::http {

namespace {

// Folds ASCII letters only and ignores the locale, unlike std::tolower; every other byte, UTF-8
// included, passes through unchanged.
char lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool iequals(std::string_view a, std::string_view b) noexcept {
    // The sizes are compared first because std::equal reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// The result is a view into `text`, so it is valid only as long as the caller's characters are.
// Text of white space alone gives an empty view.
std::string_view trimmed(std::string_view text) noexcept {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Decodes each complete %XX and copies anything else as it stands: "a%40b" becomes "a@b", while
// "%zz" or a final "%4" stays literal.
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto* first = text.data() + i + 1;
            const auto [end, error] = std::from_chars(first, first + 2, value, 16);
            // from_chars also succeeds after a single hex digit, so the end is checked too: in
            // "%4g" it stops early and the percent sign is kept.
            if (error == std::errc() && end == first + 2) {
                out.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// URLs write an IPv6 host as "[::1]"; both proxy hosts and exclusions are held without the
// brackets, so the two sides of a comparison agree.
std::string_view unbracketed(std::string_view host) noexcept {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// Other 3xx statuses, such as 304, are not followed and reach the caller as ordinary answers.
bool is_redirect(std::uint16_t status) noexcept {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// Returns the first match when a name is repeated. The view points into `headers` and must not
// outlive them.
std::optional<std::string_view> find_header(const std::vector<Header>& headers,
                                            std::string_view name) {
    for (const auto& header : headers)
        if (iequals(header.name, name))
            return header.value;
    return std::nullopt;
}

std::optional<ProxyAddress> parse_proxy(std::string_view value) {
    value = trimmed(value);
    if (value.empty())
        return std::nullopt;
    std::string text(value);
    if (text.find("://") == std::string::npos)
        text.insert(0, "http://");
    const auto url = ada::parse<ada::url_aggregator>(text);
    // Only plain HTTP proxies: a SOCKS or TLS proxy is not one this client speaks to.
    if (!url || url->get_protocol() != "http:")
        return std::nullopt;
    const auto host = url->get_hostname();
    if (host.empty())
        return std::nullopt;
    const auto path = url->get_pathname();
    // A proxy is a host and a port, so an address with a path beyond "/", a query or a fragment is
    // refused rather than cut down.
    if ((!path.empty() && path != "/") || !url->get_search().empty() || !url->get_hash().empty())
        return std::nullopt;
    ProxyAddress proxy;
    proxy.host = std::string(unbracketed(host));
    // The URL parser drops a scheme's default port, so both no port and ":80" arrive here empty,
    // and the port ProxyAddress starts with is kept.
    if (const auto port = url->get_port(); !port.empty()) {
        unsigned number = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (error != std::errc() || end != port.data() + port.size() || number == 0 ||
            number > 65535)
            return std::nullopt;
        proxy.port = static_cast<std::uint16_t>(number);
    }
    // The URL parser keeps user name and password percent-encoded; they are decoded here so that a
    // password may hold characters such as "@" or ":".
    proxy.username = percent_decoded(url->get_username());
    proxy.password = percent_decoded(url->get_password());
    return proxy;
}

// Gives the proxy for one host, or nothing when the connection should be direct. Exclusions are
// compared as they stand, so they must already be lower case and without brackets or leading dot,
// as proxy_from_environment stores them.
std::optional<ProxyAddress> ProxySettings::for_host(std::string_view host) const {
    if (!proxy)
        return std::nullopt;
    const std::string name = lowered(unbracketed(host));
    for (const auto& pattern : exclusions) {
        if (pattern.empty())
            continue;
        if (pattern == "*")
            return std::nullopt;
        if (name == pattern)
            return std::nullopt;
        // "example.org" and ".example.org" both exclude every name below example.org.
        if (name.size() > pattern.size() && name.ends_with(pattern) &&
            name[name.size() - pattern.size() - 1] == '.')
            return std::nullopt;
    }
    return proxy;
}

// The first variable in the list with a usable proxy wins. One that is unset, not valid UTF-8 or
// refused by parse_proxy is passed over, so a bad ALL_PROXY does not hide a good HTTPS_PROXY.
ProxySettings proxy_from_environment(const Environment& environment) {
    ProxySettings settings;
    for (const std::string_view name :
         {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
        const auto value = environment(name);
        if (!value || text::valid_utf8(*value) != *value)
            continue;
        if (auto proxy = parse_proxy(*value)) {
            settings.proxy = std::move(proxy);
            break;
        }
    }
    auto exclusions = environment("NO_PROXY");
    // The lower-case name is read only when the first gives no value at all; an empty NO_PROXY
    // still counts and leaves the list empty.
    if (!exclusions)
        exclusions = environment("no_proxy");
    if (exclusions) {
        std::string_view rest = *exclusions;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            auto entry = trimmed(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            // A lone "*" has no dot after it and is kept whole, since for_host treats it as
            // excluding every host. " *.Example.org" ends up as "example.org".
            if (entry.starts_with("*."))
                entry.remove_prefix(2);
            else if (entry.starts_with('.'))
                entry.remove_prefix(1);
            // An empty pattern ("a,,b", "[]") would match every name that ends in a dot.
            entry = trimmed(unbracketed(entry));
            if (!entry.empty())
                settings.exclusions.push_back(lowered(entry));
        }
    }
    return settings;
}

// Takes one line of the head, with or without its line ending. False means stop: either the head
// grew past its limit, which sets m_head_overflow, or memory ran out, which does not.
bool AnswerReader::head_line(std::string_view line) noexcept {
    if (line.starts_with("HTTP/")) {
        // A new head begins (after an interim 1xx answer, the final one).
        m_head_bytes = 0;
        m_head_done = false;
        m_headers.clear();
        // The status stays 0 unless exactly three digits follow the first space: "HTTP/1.1 200 OK"
        // gives 200, while "HTTP/1.1 20 OK" leaves 0.
        m_status = 0;
        const auto space = line.find(' ');
        if (space != std::string_view::npos && space + 4 <= line.size()) {
            unsigned status = 0;
            const char* first = line.data() + space + 1;
            const auto [end, error] = std::from_chars(first, first + 3, status);
            if (error == std::errc() && end == first + 3)
                m_status = static_cast<std::uint16_t>(status);
        }
    }
    // Counted before the line ending is stripped, and the status line counts too; a head of
    // exactly MAX_HEAD_BYTES still passes.
    m_head_bytes += line.size();
    if (m_head_bytes > MAX_HEAD_BYTES) {
        m_head_overflow = true;
        return false;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty()) {
        // The blank line after an interim 1xx answer does not finish the head, because the final
        // answer's head is still to come.
        if (m_status >= 200)
            m_head_done = true;
        return true;
    }
    if (line.starts_with("HTTP/"))
        return true;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const auto value_of = [&](std::string_view value) {
        while (!value.empty() && blank(value.front()))
            value.remove_prefix(1);
        while (!value.empty() && blank(value.back()))
            value.remove_suffix(1);
        return value;
    };
    try {
        if (blank(line.front())) {
            // A folded line continues the header before it; one of only white space adds nothing.
            const auto more = value_of(line);
            if (!m_headers.empty() && !more.empty()) {
                // Joined by one space: "X-Note: a" followed by "   b" gives the value "a b".
                auto& value = m_headers.back().value;
                if (!value.empty())
                    value.push_back(' ');
                value.append(more);
            }
            return true;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return true;
        m_headers.push_back(
            {std::string(line.substr(0, colon)), std::string(value_of(line.substr(colon + 1)))});
    } catch (...) {
        return false;
    }
    return true;
}

bool AnswerReader::body_piece(std::string_view piece) noexcept {
    // Checked before appending, so the stored body never exceeds the limit; a piece that would
    // cross it is refused whole.
    if (m_body.size() + piece.size() > MAX_BODY_BYTES) {
        m_body_overflow = true;
        return false;
    }
    try {
        m_body.append(piece);
    } catch (...) {
        return false;
    }
    return true;
}

// Runs a complete head held in one string through AnswerReader, so it follows the same folding and
// size rules. If the reader refuses a line, the headers gathered until then are returned.
std::vector<Header> head_fields(std::string_view head) {
    AnswerReader reader;
    while (!head.empty()) {
        const auto end = head.find('\n');
        // The line feed stays with its line so that the reader counts it; a last line without one
        // is taken to the end, which lets the loop finish.
        const auto line = head.substr(0, end == std::string_view::npos ? head.size() : end + 1);
        head.remove_prefix(line.size());
        if (!reader.head_line(line))
            break;
    }
    return std::move(reader.headers());
}

// An unlisted status gives an empty view, which status_text replaces with a placeholder: 404 reads
// "404 Not Found", 299 reads "299 <unknown status code>".
std::string_view reason_phrase(std::uint16_t status) noexcept {
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 102:
        return "Processing";
    case 103:
        return "Early Hints";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 207:
        return "Multi-Status";
    case 208:
        return "Already Reported";
    case 226:
        return "IM Used";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 305:
        return "Use Proxy";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 418:
        return "I'm a teapot";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Entity";
    case 423:
        return "Locked";
    case 424:
        return "Failed Dependency";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    case 506:
        return "Variant Also Negotiates";
    case 507:
        return "Insufficient Storage";
    case 508:
        return "Loop Detected";
    case 510:
        return "Not Extended";
    case 511:
        return "Network Authentication Required";
    default:
        return {};
    }
}

std::string status_text(std::uint16_t status) {
    const auto phrase = reason_phrase(status);
    return fmt::format("{} {}", status, phrase.empty() ? "<unknown status code>" : phrase);
}

std::string head_too_big(std::size_t size) {
    return fmt::format("response header is too big: {} > {}", size, MAX_HEAD_BYTES);
}

std::string body_too_big() {
    return fmt::format("the response body is larger than request limit: {}", MAX_BODY_BYTES);
}

Client::Client(std::unique_ptr<Transport> transport, ProxySettings proxy,
               std::chrono::milliseconds timeout)
    : m_transport(std::move(transport)), m_proxy(std::move(proxy)), m_timeout(timeout) {}

// The request is taken by value because a redirect may rewrite its method, headers and body. The
// one deadline is set before the first hop and covers the whole chain, so redirects do not extend
// the wait.
Result<Response> Client::send(Request request) {
    // Network time-outs are real time, not the clock seam: they bound a wait on a peer.
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    auto url = ada::parse<ada::url_aggregator>(request.url);
    if (!url)
        return Error{fmt::format("bad uri: {}", request.url)};
    for (int redirects = 0;; ++redirects) {
        // Tested on every pass, so a redirect to another scheme fails just as a first URL with one
        // does.
        if (url->get_protocol() != "http:" && url->get_protocol() != "https:")
            return Error{fmt::format("bad uri: {}", url->get_href())};
        const Exchange exchange{request.method,
                                url->get_href(),
                                request.headers,
                                request.body,
                                m_proxy.for_host(url->get_hostname()),
                                deadline};
        auto response = ORLU_TRY(m_transport->exchange(exchange));
        // This view points into `response`, so it is resolved before the pass ends. A redirect
        // status without Location is returned as the answer.
        const auto location = find_header(response.headers, "Location");
        if (!is_redirect(response.status) || !location)
            return response;
        // Checked after the exchange, so a chain may use MAX_REDIRECTS redirects, one exchange
        // more than that in total, and fails only when yet another follows.
        if (redirects == MAX_REDIRECTS)
            return Error{std::string(TOO_MANY_REDIRECTS)};
        auto next = ada::parse<ada::url_aggregator>(*location, &*url);
        if (!next)
            return Error{std::string(REDIRECT_FAILED)};
        url = std::move(next);
        // As browsers do: 303 always, and 301 and 302 after a POST, continue as a GET without body.
        if (response.status == 303 ||
            ((response.status == 301 || response.status == 302) && request.method == "POST")) {
            // A HEAD request stays HEAD, as a GET would fetch a body the caller did not ask for.
            // With 307 and 308 this block is skipped and method and body are sent again unchanged.
            if (request.method != "HEAD")
                request.method = "GET";
            request.body.clear();
            // These headers describe the body just dropped and would announce content that is no
            // longer sent.
            std::erase_if(request.headers, [](const Header& header) {
                return iequals(header.name, "Content-Type") ||
                       iequals(header.name, "Content-Length");
            });
        }
    }
}

} // namespace orlu::http
