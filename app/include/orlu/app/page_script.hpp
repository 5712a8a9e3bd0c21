#pragma once
// The page script: the shell's JavaScript that runs first in the main frame of every page of the
// exam window, and the settings the shell writes into it when it starts.

#include <cstdint>
#include <optional>
#include <orlu/core/config.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orlu::app {

enum class Platform : std::uint8_t { Windows, Macos };

// "windows" or "macos".
std::string_view platform_name(Platform platform) noexcept;

// A marking of builds that do not run against production.
struct DevelopmentBanner {
    std::string text;
    bool not_production = false;
};

// Why the shell refuses to run an exam; the local page shows the message of that name. Start-up
// refuses a virtual machine or a remote session; the launcher's outdated answer comes later.
enum class Refusal : std::uint8_t { VirtualMachine, RemoteSession, Outdated };

// "virtual-machine", "remote-session" or "outdated".
std::string_view refusal_name(Refusal refusal) noexcept;

// The settings object the script receives; the fields are written as JSON in this order.
struct PageSettings {
    std::string version;
    std::optional<Platform> platform;
    std::string start_url;
    std::vector<std::string> frontend_origins;
    std::vector<std::string> exam_paths;
    bool leave_shortcut_in_page = true;
    std::vector<std::string> leave_button_origins;
    std::vector<std::string> bundled_origins;
    std::optional<DevelopmentBanner> development_banner;
    std::optional<std::string> refusal;
};

// The framework's two local origins: its custom scheme's ("orlu://localhost") and its local http
// origin ("http://orlu.localhost").
std::string local_scheme_origin();
std::string local_http_origin();

// The marker in the template that the settings replace.
inline constexpr std::string_view PAGE_SETTINGS_MARKER = "__ORLU_SETTINGS__";

// The template as the program stores it.
std::string_view page_script_template() noexcept;

PageSettings page_settings(const Config& config, std::optional<DevelopmentBanner> banner,
                           std::optional<Refusal> refusal);

// Compact JSON with the keys in the fields' order; strings escaped as JSON requires and no further.
std::string page_settings_json(const PageSettings& settings);

// The template with the marker replaced by the settings' JSON.
std::string page_script(const PageSettings& settings);

} // namespace orlu::app
