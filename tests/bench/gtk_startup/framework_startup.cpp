// The framework's side of the start-up benchmark: a minimal application whose one window shows a
// stored page, printing the wall-clock time (ns since the epoch) of that page's first Finished
// load. The page is the same one the bare WebKitGTK program serves.
#include "finish_line.hpp"
#include "framework/app.hpp"
#include "framework/gtk.hpp"

#include <cstdio>

namespace {

constexpr char page[] = "<!doctype html><html><head><meta charset=\"utf-8\"><title>start</title>"
                        "</head><body><p>ready</p></body></html>";

class OnePage final : public framework::StoredFiles {
public:
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override {
        if (path != "/index.html") {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(page, page + sizeof page - 1);
    }
    void entries(const std::function<void(std::string_view, std::span<const std::uint8_t>)>& visit)
        const override {
        visit("/index.html",
              std::span(reinterpret_cast<const std::uint8_t*>(page), sizeof page - 1));
    }
    std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};

} // namespace

int main() {
    framework::Builder builder;
    builder.setup([](framework::App& app) -> orlu::Result<void> {
        auto window =
            framework::WebviewWindowBuilder(app, "main", framework::WebviewUrl::app("index.html"))
                .title("start")
                .inner_size(800, 600)
                .incognito(true)
                .on_page_load([](const framework::WebviewWindow&, std::string_view,
                                 framework::PageLoadEvent event) {
                    if (event == framework::PageLoadEvent::Finished) {
                        gtk_startup::print_finished_and_leave();
                    }
                })
                .build();
        if (!window) {
            return window.error();
        }
        return {};
    });
    framework::Context context;
    context.identity = {"Start-up benchmark", "com.example.startup-benchmark", "1.0.0"};
    context.security_policy = "default-src 'self'";
    context.stored_files = std::make_shared<OnePage>();
    auto backend = framework::gtk::make_backend();
    if (!backend) {
        std::fprintf(stderr, "%s\n", backend.error().text.c_str());
        return 1;
    }
    auto app = builder.build(std::move(context),
                             std::shared_ptr<framework::Backend>(std::move(backend).value()));
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().text.c_str());
        return 1;
    }
    app->run([](const framework::App&, framework::RunEvent&) {});
    return 1;
}
