/*
 * Collects what the page's script needs from the configuration and the build, turns it into one
 * JSON object and pastes that into the script template. page_settings fills the structure,
 * page_settings_json writes it out, and page_script calls the latter and puts the text in place of
 * each marker. The origin and name helpers supply strings that end up in the JSON. Nothing here
 * keeps state between calls.
 */
#include "orlu/base/process.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <orlu/app/package.hpp>
#include <orlu/app/page_script.hpp>
#include <orlu/core/build_settings.hpp>

namespace orlu::app {

std::string local_scheme_origin() {
    return fmt::format("{}://localhost", build::LOCAL_SCHEME);
}

std::string local_http_origin() {
    return fmt::format("http://{}", build::LOCAL_HOST);
}

std::string_view platform_name(Platform platform) noexcept {
    switch (platform) {
    case Platform::Windows:
        return "windows";
    case Platform::Macos:
        return "macos";
    }
    // A value the switch doesn't match still gets a name, since running off the end of a function
    // that returns a value is undefined.
    return "windows";
}

std::string_view refusal_name(Refusal refusal) noexcept {
    switch (refusal) {
    case Refusal::VirtualMachine:
        return "virtual-machine";
    case Refusal::RemoteSession:
        return "remote-session";
    case Refusal::Outdated:
        return "outdated";
    }
    return "virtual-machine";
}

PageSettings page_settings(const Config& config, std::optional<DevelopmentBanner> banner,
                           std::optional<Refusal> refusal) {
    PageSettings settings;
    settings.version = std::string(AppIdentity::version);
    settings.platform = Platform::Windows;
    settings.start_url = std::string(config.start_url.get_href());
    settings.frontend_origins = frontend_origins(config.frontend.hosts);
    settings.exam_paths = config.frontend.exam_paths;
    settings.leave_shortcut_in_page = true;
    // Copied once frontend_origins is filled, then extended on its own, so the two local origins
    // join this list without becoming frontend origins. With two frontend origins this list ends
    // with four entries and the other keeps two.
    settings.leave_button_origins = settings.frontend_origins;
    settings.leave_button_origins.push_back(local_scheme_origin());
    settings.leave_button_origins.push_back(local_http_origin());
    settings.bundled_origins = {local_scheme_origin(), local_http_origin()};
    settings.development_banner = std::move(banner);
    if (refusal)
        settings.refusal = std::string(refusal_name(*refusal));
    return settings;
}

namespace {

// Both arms need the same type, hence the explicit wrapping. An empty string stays an empty
// string; only an absent one becomes null.
nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

} // namespace

std::string page_settings_json(const PageSettings& settings) {
    using Json = nlohmann::ordered_json;
    // The ordered type keeps keys in the order they are added, so equal settings give equal text.
    Json json = Json::object();
    json["version"] = settings.version;
    json["platform"] = settings.platform ? Json(platform_name(*settings.platform)) : Json(nullptr);
    json["startUrl"] = settings.start_url;
    json["frontendOrigins"] = settings.frontend_origins;
    json["examPaths"] = settings.exam_paths;
    json["leaveShortcutInPage"] = settings.leave_shortcut_in_page;
    json["leaveButtonOrigins"] = settings.leave_button_origins;
    json["bundledOrigins"] = settings.bundled_origins;
    // An absent banner is written as null, so the key is there in either case.
    if (settings.development_banner) {
        Json banner = Json::object();
        banner["text"] = settings.development_banner->text;
        banner["notProduction"] = settings.development_banner->not_production;
        json["developmentBanner"] = std::move(banner);
    } else {
        json["developmentBanner"] = nullptr;
    }
    json["refusal"] = optional_text(settings.refusal);
    // The replace handler puts U+FFFD in place of invalid UTF-8 instead of throwing, so one bad
    // byte doesn't cost the whole object.
    try {
        // Not ASCII-only: everything but the characters JSON must escape is copied as UTF-8.
        return json.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        process::must_not_fail("page settings serialize to JSON");
    }
}

std::string page_script(const PageSettings& settings) {
    const std::string json = page_settings_json(settings);
    const std::string_view source = page_script_template();
    std::string rendered;
    // Enough room for a template with one marker; further markers only make the string grow.
    rendered.reserve(source.size() + json.size());
    std::size_t from = 0;
    for (;;) {
        // Searches the template and not the output, so marker text inside the JSON is copied and
        // not replaced again. A marker B marker C becomes A json B json C.
        const std::size_t at = source.find(PAGE_SETTINGS_MARKER, from);
        if (at == std::string_view::npos)
            break;
        rendered.append(source.substr(from, at - from));
        rendered.append(json);
        from = at + PAGE_SETTINGS_MARKER.size();
    }
    // Copies what follows the last marker; without a marker, from is still 0 and the template
    // comes out unchanged.
    rendered.append(source.substr(from));
    return rendered;
}

} // namespace orlu::app
