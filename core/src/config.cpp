#include "orlu/core/config.hpp"

#include "orlu/core/build_settings.hpp"
#include "orlu/core/process.hpp"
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

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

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

bool is_sign_in_host(std::string_view host,
                     const std::vector<std::string>& sign_in_hosts) noexcept {
    for (const std::string& sign_in : sign_in_hosts) {
        if (host == sign_in)
            return true;
        if (host.size() > sign_in.size() && host.ends_with(sign_in) &&
            host[host.size() - sign_in.size() - 1] == '.')
            return true;
    }
    return false;
}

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
    const std::string host_lower = ascii_lower(host);
    std::string key = host_lower;
    if (url.has_port()) {
        key.push_back(':');
        key.append(url.get_port());
    }

    const bool https = scheme == "https";
    const bool http = scheme == "http";
    const FrontendHost* found = nullptr;
    if (https || http) {
        for (const FrontendHost& entry : settings.hosts) {
            if (entry.host == key && (https || !entry.secure)) {
                found = &entry;
                break;
            }
        }
    }
    if (found != nullptr) {
        return path_in_exam(url.get_pathname(), settings.exam_paths) ? UrlDecision::Allow
                                                                     : UrlDecision::SendBack;
    }
    if (https && is_sign_in_host(host_lower, settings.sign_in_hosts))
        return UrlDecision::Allow;
    return UrlDecision::Block;
}

} // namespace orlu
