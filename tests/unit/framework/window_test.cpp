#include "unit/framework/harness.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace framework::testing {
namespace {

TEST(WindowBuilder, HandsEveryOptionToTheBackend) {
    HeadlessApp harness;
    harness.backend->set_local_app_data(std::filesystem::path("data"));
    harness.start();
    auto built = WebviewWindowBuilder(*harness.app, "exam", WebviewUrl::app("index.html"))
                     .title("Kestrel")
                     .inner_size(720, 700)
                     .center()
                     .resizable(false)
                     .minimizable(false)
                     .maximizable(false)
                     .closable(false)
                     .decorations(false)
                     .always_on_top(true)
                     .fullscreen(true)
                     .incognito(true)
                     .devtools(false)
                     .zoom_hotkeys_enabled(true)
                     .general_autofill(false)
                     .initialization_script_for_main_only("page();")
                     .build();
    ASSERT_TRUE(built) << built.error().text;
    const auto& options = harness.backend->window("exam")->options();
    EXPECT_EQ(options.url, "http://orlu.localhost/index.html");
    EXPECT_EQ(options.title, "Kestrel");
    ASSERT_TRUE(options.inner_size);
    EXPECT_EQ(options.inner_size->width, 720);
    EXPECT_TRUE(options.center);
    EXPECT_FALSE(options.resizable || options.minimizable || options.maximizable ||
                 options.closable || options.decorations);
    EXPECT_TRUE(options.always_on_top && options.fullscreen && options.incognito &&
                options.zoom_hotkeys);
    EXPECT_FALSE(options.devtools || options.general_autofill || options.always_on_bottom);
    EXPECT_EQ(options.data_directory, std::filesystem::path("data") / "com.example.test");
    ASSERT_EQ(options.init_scripts.size(), 2u);
    EXPECT_EQ(options.init_scripts.back().source, "page();");
    EXPECT_TRUE(options.init_scripts.back().main_frame_only);
}

TEST(WindowBuilder, OpensAnOutsideAddressAsGivenAndRefusesATakenLabel) {
    HeadlessApp harness;
    harness.start();
    harness.window("exam", WebviewUrl::external("https://exams.example/start"));
    EXPECT_EQ(harness.backend->window("exam")->options().url, "https://exams.example/start");
    auto again = WebviewWindowBuilder(*harness.app, "exam", WebviewUrl::app("index.html")).build();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "a window labelled `exam` exists already");
}

TEST(WindowBuilder, AnswersTheBackendsErrorAndListsNoWindowWhenCreationFails) {
    HeadlessApp harness;
    harness.start();
    harness.backend->fail_window_creation("no display");
    auto built = WebviewWindowBuilder(*harness.app, "exam", WebviewUrl::app("index.html")).build();
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().text, "no display");
    EXPECT_FALSE(harness.app->get_webview_window("exam"));
}

TEST(WindowBuilder, LetsTheEngineKeepItsDefaultFolderWhenTheDataFolderIsUnknown) {
    LogLines log;
    HeadlessApp harness;
    harness.backend->set_local_app_data(std::nullopt);
    harness.start();
    harness.window();
    EXPECT_FALSE(harness.backend->window("main")->options().data_directory);
    EXPECT_TRUE(log.contains("WARN framework::window: could not resolve the local data folder, so "
                             "the web view keeps its default: the local application-data folder "
                             "could not be resolved"));
}

TEST(WindowOperations, AreCarriedOutInOrderAndAnswerTheBackendsError) {
    HeadlessApp harness;
    harness.start();
    auto window = harness.window("exam");
    auto* native = harness.backend->window("exam");
    native->fail_operation("set_always_on_top", "the window manager refused");
    EXPECT_TRUE(window.set_decorations(false));
    EXPECT_TRUE(window.set_resizable(false));
    auto on_top = window.set_always_on_top(true);
    ASSERT_FALSE(on_top);
    EXPECT_EQ(on_top.error().text, "the window manager refused");
    EXPECT_EQ(native->operations(),
              (std::vector<std::string>{"set_decorations(false)", "set_resizable(false)",
                                        "set_always_on_top(true)"}));
    EXPECT_FALSE(native->state().decorations);
    EXPECT_FALSE(native->state().always_on_top);
    EXPECT_EQ(window.native_handle().value().kind, NativeHandle::Kind::Headless);
}

TEST(WindowOperations, FailOnceTheWindowIsGone) {
    HeadlessApp harness;
    harness.start(Builder(), test_context(), [](const App&, RunEvent& event) {
        if (event.kind == RunEvent::Kind::ExitRequested)
            event.prevent();
    });
    auto window = harness.window("exam");
    ASSERT_TRUE(window.destroy());
    EXPECT_FALSE(harness.app->get_webview_window("exam"));
    auto navigated = window.navigate("https://exams.example/");
    ASSERT_FALSE(navigated);
    EXPECT_EQ(navigated.error().text, "the window `exam` is gone");
}

TEST(WindowLookup, WorksFromAnyThread) {
    HeadlessApp harness;
    harness.start();
    harness.window("exam");
    bool found = false, missing = true;
    std::thread([&] {
        found = harness.app->get_webview_window("exam").has_value();
        missing = harness.app->get_webview_window("other").has_value();
    }).join();
    EXPECT_TRUE(found);
    EXPECT_FALSE(missing);
}

TEST(ScriptEvaluation, RunsAtOnceOnTheMainThreadAndIsQueuedFromOthers) {
    HeadlessApp harness;
    harness.start();
    auto window = harness.window("exam");
    auto* native = harness.backend->window("exam");
    ASSERT_TRUE(window.eval("first();"));
    std::thread([&] { ASSERT_TRUE(window.eval("second();")); }).join();
    EXPECT_EQ(native->evaluated_scripts(), (std::vector<std::string>{"first();"}));
    harness.backend->pump();
    EXPECT_EQ(native->evaluated_scripts(), (std::vector<std::string>{"first();", "second();"}));
}

TEST(ScriptEvaluation, FailsOnceTheLoopIsGone) {
    ProcessRecorder process;
    HeadlessApp harness;
    harness.start();
    auto window = harness.window("exam");
    harness.app->exit(0);
    harness.backend->pump();
    auto evaluated = window.eval("late();");
    ASSERT_FALSE(evaluated);
    EXPECT_EQ(evaluated.error().text, "runtime error: failed to send message to the webview");
}

TEST(WithWebview, DeliversTheEngineOnTheMainThreadOnceTheWebViewExists) {
    HeadlessApp harness;
    harness.backend = std::make_shared<headless::Backend>(
        headless::Backend::Options{std::string(LOCAL_HTTP_ORIGIN), std::nullopt, false});
    harness.start();
    auto window = harness.window("exam");
    auto* native = harness.backend->window("exam");
    int runs = 0;
    ASSERT_TRUE(window.with_webview([&](const engine::PlatformWebview& webview) {
        EXPECT_TRUE(webview.controller && webview.environment);
        ++runs;
    }));
    EXPECT_EQ(runs, 0) << "delivered as a message, not at once";
    harness.backend->pump();
    EXPECT_EQ(runs, 0) << "the web view is not ready yet";
    native->make_webview_ready();
    EXPECT_EQ(runs, 1);
}

TEST(WindowHandlers, AnswerTheEnginesQuestionsAndSeePageLoads) {
    HeadlessApp harness;
    harness.start();
    std::vector<std::string> loads;
    auto built =
        WebviewWindowBuilder(*harness.app, "exam", WebviewUrl::app("index.html"))
            .on_navigation(
                [](std::string_view url) { return url.find("blocked") == std::string_view::npos; })
            .on_new_window(
                [](std::string_view, const NewWindowFeatures&) { return NewWindowResponse::Deny; })
            .on_download([](const DownloadEvent&) { return false; })
            .on_page_load(
                [&](const WebviewWindow& window, std::string_view url, PageLoadEvent event) {
                    loads.push_back(window.label() + " " + std::string(url) +
                                    (event == PageLoadEvent::Started ? " started" : " finished"));
                })
            .build();
    ASSERT_TRUE(built);
    auto* page = harness.backend->window("exam");
    EXPECT_FALSE(page->load("https://blocked.example/"));
    EXPECT_TRUE(page->load("https://exams.example/"));
    EXPECT_EQ(page->request_new_window("https://exams.example/popup"), NewWindowResponse::Deny);
    EXPECT_FALSE(page->request_download("https://exams.example/file.pdf"));
    EXPECT_EQ(loads, (std::vector<std::string>{"exam https://exams.example/ started",
                                               "exam https://exams.example/ finished"}));
}

} // namespace
} // namespace framework::testing
