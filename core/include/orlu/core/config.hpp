#pragma once
// The shell's configuration is a value built into the program; nothing read at run time changes it.
// Beside it: the one decision every navigation of the exam window goes through, url_policy.

#include <ada.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlu {

// A WHATWG URL, parsed and serialized as the URL Standard says.
using Url = ada::url_aggregator;

// Parses an absolute address; nothing when the text is not one (invalid UTF-8 included).
std::optional<Url> parse_url(std::string_view text);

// One host the exam window may show. `host` is lower case, with ":port" when the frontend is not
// on its scheme's default port; `secure` admits it over https only.
struct FrontendHost {
    std::string host;
    bool secure = true;

    bool operator==(const FrontendHost&) const = default;
};

// The exam window's allow-list.
struct FrontendSettings {
    std::vector<FrontendHost> hosts;
    std::vector<std::string> exam_paths;
    std::vector<std::string> sign_in_hosts;

    bool operator==(const FrontendSettings&) const = default;
};

struct Config {
    Url start_url;
    FrontendSettings frontend;
    std::optional<Url> api_url; // no launcher runs without it
    std::uint64_t tick_interval_ms = 1000;
};

// The switches the start-up hook reads beside the configuration.
struct ShellOptions {
    std::uint32_t watchdog_seconds = 30;
    bool refuse_virtual_machine = true;
    bool refuse_remote_session = true;
    bool lockdown = true;
    bool report_only = false;
    bool briefing = true;
    bool devtools = false;

    bool operator==(const ShellOptions&) const = default;
};

enum class UrlDecision : std::uint8_t {
    Allow,    // the address may load
    SendBack, // a frontend host, but a path outside the exam
    Block,    // the address is refused
};

std::string_view variant_name(UrlDecision decision) noexcept;

// The paths of the exam, in order.
inline constexpr std::string_view EXAM_PATHS[] = {
    "/certifications",      "/login",           "/forgot-password", "/oauth/callback",
    "/select-organization", "/change-password",
};

// The allow-list for one web-application host (secure) with the exam paths and the build's
// sign-in hosts.
FrontendSettings frontend_for(std::string_view web_app_host);
// The configuration for the given maker hosts; ends the program with "static URL" when an address
// built from them does not parse.
Config config_for(std::string_view web_app_host, std::string_view api_host);

FrontendSettings built_in_frontend();
// The configuration for the hosts of the build.
Config built_in_config();
// The lockdown switch follows the build: on for Windows, off for Linux.
ShellOptions built_in_options();

// Whether the address is one of the framework's two local origins.
bool is_local_page(const Url& url);

// One origin text per host, in order: "https://host" when secure, "http://host" otherwise.
std::vector<std::string> frontend_origins(const std::vector<FrontendHost>& hosts);

// Stateless; any thread may call it.
UrlDecision url_policy(const FrontendSettings& settings, const Url& url);

} // namespace orlu
