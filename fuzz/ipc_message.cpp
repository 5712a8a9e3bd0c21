// A page's IPC message, through the framework's IPC handling with the application's own
// permission table and the two page capabilities start-up adds. The input is the page's address,
// a line feed, then the message. Properties: no crash; a command runs only for a page its grant
// covers (the local pages: request_exit, briefing, start_sitting, try_again; the web application's
// origin: request_exit, report_blocked and setting the zoom); a page anywhere else runs nothing.

#include "check.hpp"
#include "framework/framework.hpp"
#include "framework/headless.hpp"
#include "orlu/app/package.hpp"
#include "orlu/core/build_settings.hpp"
#include "orlu/core/config.hpp"

#include <ada.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace {

struct Shell {
    std::shared_ptr<framework::headless::Backend> backend =
        std::make_shared<framework::headless::Backend>();
    std::optional<framework::App> app;
    framework::headless::Window* page = nullptr;
    std::vector<std::string> ran; // the commands the handler was given, since the last input
};

Shell& shell() {
    static Shell* running = [] {
        auto* made = new Shell();
        framework::Builder builder;
        builder.invoke_handler([made](framework::Invoke& invoke) {
            made->ran.push_back(invoke.command());
            invoke.resolve(nullptr);
            return true;
        });
        auto built =
            builder.build(orlu::app::framework_context(orlu::app::create_context()), made->backend);
        ORLU_FUZZ_CHECK(built);
        made->app.emplace(built.value());
        made->app->run([](const framework::App&, framework::RunEvent&) {});
        for (auto& capability :
             orlu::app::page_capabilities(orlu::frontend_origins(orlu::built_in_frontend().hosts)))
            ORLU_FUZZ_CHECK(made->app->add_capability(std::move(capability)));
        auto window = framework::WebviewWindowBuilder(*made->app, "exam",
                                                      framework::WebviewUrl::app("index.html"))
                          .build();
        ORLU_FUZZ_CHECK(window);
        made->page = made->backend->window("exam");
        ORLU_FUZZ_CHECK(made->page != nullptr);
        return made;
    }();
    return *running;
}

enum class Grant { Local, WebApplication, None };

// Which grant covers the page, decided from its parsed address alone.
Grant grant_of(std::string_view page_url) {
    const auto url = ada::parse<ada::url_aggregator>(page_url);
    if (!url)
        return Grant::None;
    const auto scheme = url->get_protocol();
    if (scheme == std::string(orlu::build::LOCAL_SCHEME) + ":" ||
        (scheme == "http:" && url->get_hostname() == orlu::build::LOCAL_HOST))
        return Grant::Local;
    if (scheme == "https:" && url->get_host() == orlu::build::WEB_APP_HOST)
        return Grant::WebApplication;
    return Grant::None;
}

std::size_t zoom_calls(const framework::headless::Window& page) {
    const auto& operations = page.operations();
    return static_cast<std::size_t>(
        std::count_if(operations.begin(), operations.end(),
                      [](const std::string& op) { return op.starts_with("set_zoom("); }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& running = shell();
    const auto input = orlu::fuzz::text_of(data, size);
    const auto line_end = input.find('\n');
    if (line_end == std::string_view::npos)
        return 0;
    const std::string page_url(input.substr(0, line_end));
    const std::string message(input.substr(line_end + 1));

    running.ran.clear();
    const auto zooms = zoom_calls(*running.page);
    running.page->send_ipc_text(message, page_url);
    running.backend->pump();

    static const std::set<std::string, std::less<>> local = {"request_exit", "briefing",
                                                             "start_sitting", "try_again"};
    static const std::set<std::string, std::less<>> web_application = {"request_exit",
                                                                       "report_blocked"};
    const Grant grant = grant_of(page_url);
    for (const auto& command : running.ran) {
        ORLU_FUZZ_CHECK(grant != Grant::None);
        ORLU_FUZZ_CHECK((grant == Grant::Local ? local : web_application).contains(command));
    }
    if (zoom_calls(*running.page) != zooms)
        ORLU_FUZZ_CHECK(grant == Grant::WebApplication);
    return 0;
}
