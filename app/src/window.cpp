#include "orlu/base/log.hpp"
#include "orlu/base/process.hpp"

#include <fmt/format.h>
#include <framework/origins.hpp>
#include <orlu/app/launcher.hpp>
#include <orlu/app/package.hpp>
#include <orlu/app/page_watch.hpp>
#include <orlu/app/session.hpp>
#include <orlu/app/window.hpp>

namespace orlu::app {

namespace {

constexpr std::string_view TARGET = "orlu_app::window";

// The address as events record it: the URL's text, or the text as given when it is no URL.
std::string url_text(std::string_view url) {
    if (const std::optional<Url> parsed = parse_url(url))
        return std::string(parsed->get_href());
    return std::string(url);
}

std::string_view load_event_name(framework::PageLoadEvent event) {
    return event == framework::PageLoadEvent::Started ? "Started" : "Finished";
}

} // namespace

std::optional<framework::App> AppRef::lock() const {
    if (auto state = m_state.lock())
        return framework::App(std::move(state));
    return std::nullopt;
}

orlu::Result<framework::WebviewWindow>
create_exam_window(const framework::App& app, const Config& config, const ShellOptions& options,
                   ExamWindowMode mode, std::string page_script, EventsWriter events) {
    FrontendSettings frontend = config.frontend;
    std::vector<std::string> origins = frontend_origins(config.frontend.hosts);

    framework::WebviewWindowBuilder builder(app, std::string(EXAM_WINDOW_LABEL),
                                            framework::WebviewUrl::app(std::string(LOCAL_PAGE)));
    builder.title(std::string(AppIdentity::product_name));
    builder.incognito(true)
        .devtools(options.devtools)
        .zoom_hotkeys_enabled(true)
        .general_autofill(false);
    builder.initialization_script_for_main_only(std::move(page_script));

    builder.on_navigation([frontend = std::move(frontend), events](std::string_view url) {
        return on_navigation(frontend, events, url);
    });
    builder.on_new_window([events](std::string_view url, const framework::NewWindowFeatures&) {
        return on_new_window(events, url);
    });
    builder.on_download(
        [events](const framework::DownloadEvent& event) { return on_download(events, event); });
    builder.on_page_load([ref = AppRef(app), origins = std::move(origins)](
                             const framework::WebviewWindow& window, std::string_view url,
                             framework::PageLoadEvent event) {
        if (auto owner = ref.lock())
            on_page_load(*owner, origins, window, url, event);
    });

    switch (mode) {
    case ExamWindowMode::Plain:
        builder.inner_size(1280, 800).center();
        break;
    case ExamWindowMode::Briefing:
        builder.inner_size(720, 700).center().resizable(false).minimizable(false).maximizable(
            false);
        break;
    case ExamWindowMode::Locked:
        builder.fullscreen(true)
            .resizable(false)
            .minimizable(false)
            .maximizable(false)
            .closable(false)
            .decorations(false)
            .always_on_top(true)
            .always_on_bottom(false);
        break;
    }
    return builder.build();
}

std::optional<framework::WebviewWindow> exam_window(const framework::App& app) {
    return app.get_webview_window(EXAM_WINDOW_LABEL);
}

Url local_page_url(std::string_view query) {
    std::optional<Url> url =
        parse_url(fmt::format("{}/{}?{}", framework::LOCAL_HTTP_ORIGIN, LOCAL_PAGE, query));
    if (!url)
        process::must_not_fail("the bundled page's address parses");
    return std::move(*url);
}

bool on_navigation(const FrontendSettings& frontend, const EventsWriter& events,
                   std::string_view url) {
    const std::optional<Url> parsed = parse_url(url);
    // An address that is not a URL cannot be judged, so it goes no further.
    if (parsed && url_policy(frontend, *parsed) != UrlDecision::Block)
        return true;
    write_integrity_event(events, event::NavigationBlocked{.url = url_text(url)});
    return false;
}

framework::NewWindowResponse on_new_window(const EventsWriter& events, std::string_view url) {
    write_integrity_event(events, event::NewWindowBlocked{.url = url_text(url)});
    return framework::NewWindowResponse::Deny;
}

bool on_download(const EventsWriter& events, const framework::DownloadEvent& event) {
    if (event.kind == framework::DownloadEvent::Kind::Requested)
        write_integrity_event(events, event::DownloadBlocked{.url = url_text(event.url)});
    return false;
}

std::string page_load_address(const Url& url) {
    const std::string_view href = url.get_href();
    if (is_local_page(url))
        return std::string(href);
    if (const std::size_t query = href.find('?'); query != std::string_view::npos)
        return std::string(href.substr(0, query));
    if (const std::size_t fragment = href.find('#'); fragment != std::string_view::npos)
        return std::string(href.substr(0, fragment));
    return std::string(href);
}

std::string page_origin(const Url& url) {
    return url.get_origin();
}

void on_page_load(const framework::App& app, const std::vector<std::string>& frontend_origins,
                  const framework::WebviewWindow& window, std::string_view url,
                  framework::PageLoadEvent event) {
    const std::optional<Url> parsed = parse_url(url);
    ORLU_INFO(TARGET, "page load {}: {}", load_event_name(event),
              parsed ? page_load_address(*parsed) : std::string(url));
    PageWatch& watch = app.state<PageWatch>();
    if (!parsed || is_local_page(*parsed) || parsed->get_href() == "about:blank")
        return;
    if (event == framework::PageLoadEvent::Started) {
        PageWatch::watch(app);
        return;
    }
    watch.disarm();

    const std::string origin = page_origin(*parsed);
    bool frontend = false;
    for (const std::string& candidate : frontend_origins)
        frontend = frontend || candidate == origin;
    if (!frontend)
        return;
    (void)app.state<SessionState>().mark_ready();
    // Each new document of the web application starts without the id, so every finished load
    // hands it over again.
    const auto* launch_id = app.try_state<std::shared_ptr<LaunchId>>();
    if (launch_id == nullptr || !*launch_id)
        return;
    if (const std::optional<std::string> id = (*launch_id)->get())
        (void)window.eval(launched_script(*id));
}

} // namespace orlu::app
