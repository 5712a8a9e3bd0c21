/*
 * Builds the shell's settings from the build's constants and decides what happens to each address
 * a page asks for. The config functions turn host names into start and API addresses plus a
 * FrontendSettings, and url_policy later reads that FrontendSettings for every decision. The
 * policy compares parsed addresses, never raw text, so parse_url has to come first. The small
 * matching helpers compare host, port and path piece by piece without allocating.
 */
#include "orlu/core/config.hpp"

#include "orlu/base/process.hpp"
#include "orlu/core/build_settings.hpp"
#include "orlu/core/text.hpp"

#include <fmt/format.h>

namespace orlu {

namespace {

// The scheme without the colon that ada's protocol carries.
std::string_view scheme_of(const Url& url) noexcept {
    std::string_view protocol = url.get_protocol();
    if (!protocol.empty() && protocol.back() == ':')
        protocol.remove_suffix(1);
    return protocol;
}

// The host as the address serializes it. An empty host (file:///path) counts as no host.
std::string_view host_of(const Url& url) noexcept {
    return url.has_hostname() ? url.get_hostname() : std::string_view{};
}

char ascii_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `lower` equals `text` with its ASCII letters lower-cased. The comparison goes without a
// lower-cased copy: the policy runs for every request of the exam window.
bool equals_lowered(std::string_view lower, std::string_view text) noexcept {
    // The length check comes first because the loop indexes both texts with one counter.
    if (lower.size() != text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower[i] != ascii_lower(text[i]))
            return false;
    }
    return true;
}

// Whether an entry equals the key: the lower-cased host, then ":" and the port when there is one.
bool equals_key(std::string_view entry, std::string_view host, std::string_view port) noexcept {
    if (port.empty())
        return equals_lowered(entry, host);
    return entry.size() == host.size() + 1 + port.size() &&
           equals_lowered(entry.substr(0, host.size()), host) && entry[host.size()] == ':' &&
           entry.substr(host.size() + 1) == port;
}

// A path belongs to the exam when it equals an entry or continues it after a slash. The entry
// "/exam" admits "/exam" and "/exam/1" but not "/examples", because the character after the prefix
// must be '/'. For that reason an entry is best written without a trailing slash: "/exam/" would
// not admit "/exam/1".
bool path_in_exam(std::string_view path, const std::vector<std::string>& exam_paths) noexcept {
    for (const std::string& exam_path : exam_paths) {
        if (path == exam_path)
            return true;
        if (path.size() > exam_path.size() && path.starts_with(exam_path) &&
            path[exam_path.size()] == '/')
            return true;
    }
    return false;
}

// Matches a listed host and its subdomains. For "example.com" (11 characters) the host
// "login.example.com" (17) has a dot at index 17 - 11 - 1 = 5 and passes, while "myexample.com"
// has a 'y' before the suffix and does not.
bool is_sign_in_host(std::string_view host,
                     const std::vector<std::string>& sign_in_hosts) noexcept {
    for (const std::string& sign_in : sign_in_hosts) {
        if (equals_lowered(sign_in, host))
            return true;
        if (host.size() > sign_in.size() &&
            equals_lowered(sign_in, host.substr(host.size() - sign_in.size())) &&
            host[host.size() - sign_in.size() - 1] == '.')
            return true;
    }
    return false;
}

// For addresses assembled from build constants, where a parse failure means the build itself is
// wrong. must_not_fail does not return, so the dereference below it is reached only with a value.
Url must_parse(const std::string& text) {
    std::optional<Url> url = parse_url(text);
    if (!url)
        process::must_not_fail("static URL");
    return std::move(*url);
}

} // namespace

std::optional<Url> parse_url(std::string_view text) {
    // The parser expects UTF-8; anything else is not an address.
    if (!text::is_valid_utf8(text))
        return std::nullopt;
    ada::result<Url> parsed = ada::parse<Url>(text);
    if (!parsed)
        return std::nullopt;
    return std::move(*parsed);
}

std::string_view variant_name(UrlDecision decision) noexcept {
    switch (decision) {
    case UrlDecision::Allow:
        return "Allow";
    case UrlDecision::SendBack:
        return "SendBack";
    case UrlDecision::Block:
        return "Block";
    }
    // Reached only by a value cast from outside the enumeration; it is shown as the strictest
    // decision.
    return "Block";
}

FrontendSettings frontend_for(std::string_view web_app_host) {
    FrontendSettings settings;
    settings.hosts.push_back(FrontendHost{.host = std::string(web_app_host), .secure = true});
    for (const std::string_view path : EXAM_PATHS)
        settings.exam_paths.emplace_back(path);
    for (const std::string_view host : build::SIGN_IN_HOSTS)
        settings.sign_in_hosts.emplace_back(host);
    return settings;
}

FrontendSettings built_in_frontend() {
    return frontend_for(build::WEB_APP_HOST);
}

Config config_for(std::string_view web_app_host, std::string_view api_host) {
    return Config{
        .start_url = must_parse(fmt::format("https://{}/certifications/", web_app_host)),
        .frontend = frontend_for(web_app_host),
        .api_url = must_parse(fmt::format("https://{}/graphql", api_host)),
        .tick_interval_ms = 1000,
    };
}

Config built_in_config() {
    return config_for(build::WEB_APP_HOST, build::API_HOST);
}

ShellOptions built_in_options() {
    ShellOptions options;
    options.lockdown = build::LOCKDOWN;
    return options;
}

// A page is local by its scheme alone, or by plain http on the local host with whatever port it
// uses, since host_of leaves the port out.
bool is_local_page(const Url& url) {
    const std::string_view scheme = scheme_of(url);
    if (scheme == build::LOCAL_SCHEME)
        return true;
    return scheme == "http" && host_of(url) == build::LOCAL_HOST;
}

std::vector<std::string> frontend_origins(const std::vector<FrontendHost>& hosts) {
    std::vector<std::string> origins;
    origins.reserve(hosts.size());
    for (const FrontendHost& host : hosts)
        origins.push_back(fmt::format("{}://{}", host.secure ? "https" : "http", host.host));
    return origins;
}

// The order of the checks is the rule: local pages and about: addresses pass first, then an
// address without a host is blocked, then the frontend hosts are tried, and last the sign-in
// hosts. Whatever matches nothing is blocked, so a new kind of address stays out until a check
// admits it.
UrlDecision url_policy(const FrontendSettings& settings, const Url& url) {
    if (is_local_page(url))
        return UrlDecision::Allow;
    const std::string_view scheme = scheme_of(url);
    if (scheme == "about")
        return UrlDecision::Allow;
    const std::string_view host = host_of(url);
    if (host.empty())
        return UrlDecision::Block;

    // User name and password play no part: the key is the host and the port alone.
    const std::string_view port = url.has_port() ? url.get_port() : std::string_view{};

    const bool https = scheme == "https";
    const bool http = scheme == "http";
    const FrontendHost* found = nullptr;
    if (https || http) {
        for (const FrontendHost& entry : settings.hosts) {
            // An https address matches any entry for its key, but an http address matches only an
            // entry not marked secure. So http to a secure host finds nothing here and ends as
            // Block, not as SendBack.
            if (equals_key(entry.host, host, port) && (https || !entry.secure)) {
                found = &entry;
                break;
            }
        }
    }
    // A frontend host is decided here for good. If the same host were also listed for sign-in, a
    // path outside the exam would still give SendBack.
    if (found != nullptr) {
        return path_in_exam(url.get_pathname(), settings.exam_paths) ? UrlDecision::Allow
                                                                     : UrlDecision::SendBack;
    }
    if (https && is_sign_in_host(host, settings.sign_in_hosts))
        return UrlDecision::Allow;
    return UrlDecision::Block;
}

} // namespace orlu
