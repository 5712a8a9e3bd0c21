/*
 * Runs one framework application from start to exit and returns its exit code. The set-up hook
 * makes the test's windows, arms the time limit and starts the scenario thread, while the main
 * thread stays in the event loop. Page calls go to the test's own handler first, then to the
 * built-in commands, which feed the shared probe or answer the page. When the scenario returns it
 * asks the application to exit; the loop then ends and the thread is joined before the locals it
 * may use go away.
 */
#include "app_harness.hpp"

#include <atomic>
#include <framework/gtk.hpp>
#include <glib.h>
#include <gtest/gtest.h>
#include <optional>

namespace gtk_backend_test {

int run_app(RunSetup run, Probe& probe) {
    std::atomic<int> exit_code{-1};
    const auto previous_exit = orlu::process::set_exit_hook([&](int code) { exit_code = code; });

    std::thread scenario;
    framework::Builder builder;
    builder.invoke_handler([&probe, &run](framework::Invoke& call) {
        // A true answer ends the handling here, since the test may have moved the call away to
        // answer it later.
        if (run.commands && run.commands(call)) {
            return true;
        }
        if (call.command() == "report") {
            auto text = call.arg<std::string>("text");
            if (!text) {
                call.reject(text.error().text);
                return true;
            }
            probe.add("page", *text);
            call.resolve(true);
            return true;
        }
        if (call.command() == "echo") {
            auto text = call.arg<std::string>("text");
            if (!text) {
                call.reject(text.error().text);
                return true;
            }
            call.resolve(nlohmann::json{{"echo", *text}});
            return true;
        }
        if (call.command() == "fail") {
            call.reject("refused on purpose");
            return true;
        }
        return false;
    });
    builder.setup([&](framework::App& app) -> orlu::Result<void> {
        if (run.setup) {
            ORLU_TRY(run.setup(app));
        }
        // A scenario that hangs must not hang the test run.
        auto* limited = new framework::App(app);
        g_timeout_add_seconds_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(run.limit.count()),
            [](gpointer data) -> gboolean {
                // A code of its own, so a run cut off by the limit fails a test that expects 0.
                static_cast<framework::App*>(data)->exit(124);
                return G_SOURCE_REMOVE;
            },
            limited, [](gpointer data) { delete static_cast<framework::App*>(data); });
        scenario = std::thread([app, body = run.scenario]() mutable {
            if (body) {
                body(app);
            }
            // Also reached without a scenario, so such a run ends by itself.
            app.exit(0);
        });
        return {};
    });

    auto backend = framework::gtk::make_backend();
    if (!backend) {
        ADD_FAILURE() << backend.error().text;
        return -1;
    }
    auto app = builder.build(std::move(run.context),
                             std::shared_ptr<framework::Backend>(std::move(backend).value()));
    if (!app) {
        ADD_FAILURE() << app.error().text;
        return -1;
    }
    app->run([&run](const framework::App& running, framework::RunEvent& event) {
        if (run.on_event) {
            run.on_event(running, event);
        }
    });
    if (scenario.joinable()) {
        scenario.join();
    }
    orlu::process::set_exit_hook(previous_exit);
    // Still -1 when no exit went through the hook.
    return exit_code.load();
}

} // namespace gtk_backend_test
