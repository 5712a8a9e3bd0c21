#include "fakes/log_capture.hpp"
#include "fakes/manual_clock.hpp"
#include "shell_fixture.hpp"

#include <gtest/gtest.h>
#include <orlu/app/exit.hpp>
#include <orlu/app/webview2.hpp>

namespace {

namespace engine = framework::engine;
namespace kind = framework::engine::process_failed_kind;
namespace keys = framework::engine::key_event_kind;
using orlu::testing::LogCapture;
using orlu::testing::ManualClock;
using orlu::testing::Shell;

// The exam window with the engine settings applied, as start-up leaves it.
struct Configured {
    explicit Configured(std::function<void(framework::headless::Engine&)> prepare = {}) {
        // Process-wide, and set for good by a lost browser: each test starts with the web view.
        orlu::app::WEB_VIEW_GONE = false;
        if (prepare)
            prepare(shell.window().engine());
        auto window = orlu::app::exam_window(*shell.application);
        EXPECT_TRUE(orlu::app::configure_webview2(*shell.application, *window,
                                                  shell.config.frontend, shell.events));
        shell.backend->pump();
    }
    framework::headless::Engine& engine() { return shell.window().engine(); }
    Shell shell;
};

TEST(ApplyWebView2Settings, LogsTheVersionSwitchesTheSettingsOffAndInstallsTheHandlers) {
    LogCapture log("info");
    Configured configured;
    auto& engine = configured.engine();
    EXPECT_EQ(engine.calls, std::vector<std::string>({
                                "get_BrowserVersionString",
                                "get_CoreWebView2",
                                "get_Settings",
                                "put_AreDefaultContextMenusEnabled",
                                "put_AreHostObjectsAllowed",
                                "QueryInterface(ICoreWebView2Settings3)",
                                "put_AreBrowserAcceleratorKeysEnabled",
                                "QueryInterface(ICoreWebView2Settings4)",
                                "put_IsPasswordAutosaveEnabled",
                                "put_IsGeneralAutofillEnabled",
                                "QueryInterface(ICoreWebView2_22)",
                                "AddWebResourceRequestedFilterWithRequestSourceKinds",
                                "add_WebResourceRequested",
                                "add_FrameNavigationStarting",
                                "add_ProcessFailed",
                                "add_AcceleratorKeyPressed",
                            }));
    EXPECT_EQ(engine.default_context_menus_enabled, false);
    EXPECT_EQ(engine.host_objects_allowed, false);
    EXPECT_EQ(engine.browser_accelerator_keys_enabled, false);
    EXPECT_EQ(engine.password_autosave_enabled, false);
    EXPECT_EQ(engine.general_autofill_enabled, false);
    ASSERT_EQ(engine.filters.size(), 1U);
    EXPECT_EQ(engine.filters[0].uri, "*");
    EXPECT_EQ(engine.filters[0].context, engine::ResourceContext::Document);
    EXPECT_EQ(engine.filters[0].source_kinds, 0xFFFFFFFFU);
    EXPECT_TRUE(log.contains("WebView2 " + engine.browser_version));
}

TEST(ApplyWebView2Settings, UsesTheOlderFilterWithoutTheNewerInterface) {
    Configured configured(
        [](framework::headless::Engine& engine) { engine.has_webview22 = false; });
    auto& engine = configured.engine();
    ASSERT_EQ(engine.filters.size(), 1U);
    EXPECT_EQ(engine.filters[0].source_kinds, std::nullopt);
    EXPECT_EQ(engine.handler_count("ProcessFailed"), 1U);
    EXPECT_EQ(engine.handler_count("AcceleratorKeyPressed"), 1U);
}

TEST(ApplyWebView2Settings, GoesOnWithoutTheVersionButStopsAtTheFirstFailureAfterIt) {
    LogCapture log("warn");
    Configured configured([](framework::headless::Engine& engine) {
        engine.fail_call("get_BrowserVersionString", 0x80004005, "no version");
        engine.fail_call("QueryInterface(ICoreWebView2Settings3)", 0x80004002, "no such interface");
    });
    auto& engine = configured.engine();
    EXPECT_EQ(engine.default_context_menus_enabled, false);
    EXPECT_EQ(engine.browser_accelerator_keys_enabled, std::nullopt);
    EXPECT_TRUE(engine.filters.empty());
    EXPECT_EQ(engine.handler_count("ProcessFailed"), 0U);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>(
                  {"could not read WebView2's version: no version (0x80004005)",
                   "could not apply the WebView2 settings: no such interface (0x80004002)"}));
}

TEST(ApplyWebView2Settings, CountsAGetterWithoutAnObjectAsAFailure) {
    LogCapture log("error");
    Configured configured(
        [](framework::headless::Engine& engine) { engine.answer_without_object("get_Settings"); });
    EXPECT_EQ(log.messages(),
              std::vector<std::string>({"could not apply the WebView2 settings: 0x00000000"}));
}

TEST(DocumentRequestHandler, AnswersARefusedDocumentWithAnEmpty403) {
    const struct {
        const char* uri;
        bool refused;
    } cases[] = {
        {"https://exams.kestrova.example/certifications/", false},
        {"https://exams.kestrova.example/account", false}, // sent back, still served
        {"https://tracker.example/pixel", true},
        {"not a url", true},
    };
    Configured configured;
    for (const auto& c : cases) {
        const auto outcome = configured.engine().request_document(c.uri);
        EXPECT_EQ(outcome.code, engine::CODE_OK);
        ASSERT_EQ(outcome.response != nullptr, c.refused) << c.uri;
        if (c.refused) {
            EXPECT_EQ(outcome.response->status_code, 403);
            EXPECT_EQ(outcome.response->reason_phrase, "Forbidden");
            EXPECT_EQ(outcome.response->headers, "");
            EXPECT_FALSE(outcome.response->content.has_value());
        }
    }
    EXPECT_TRUE(configured.shell.written().empty());
}

TEST(DocumentRequestHandler, ReturnsTheCodeOfAFailedEngineCall) {
    Configured configured;
    configured.engine().fail_call("put_Response", 0x80070057);
    EXPECT_EQ(configured.engine().request_document("https://tracker.example/").code, 0x80070057U);
}

TEST(FrameNavigationHandler, RecordsARefusedFrameNavigationBeforeCancellingIt) {
    Configured configured;
    auto allowed = configured.engine().start_frame_navigation(
        "https://exams.kestrova.example/certifications/frame");
    EXPECT_FALSE(allowed.cancelled);
    EXPECT_TRUE(configured.shell.written().empty());

    // The event is written even when the cancel then fails: it comes first.
    configured.engine().fail_call("put_Cancel", 0x80004005);
    const std::string blocked = "https://Ads.Example/frame?x=1";
    auto refused = configured.engine().start_frame_navigation(blocked);
    EXPECT_EQ(refused.code, 0x80004005U);
    configured.engine().clear_failures();
    auto garbage = configured.engine().start_frame_navigation("::nonsense");
    EXPECT_TRUE(garbage.cancelled);
    EXPECT_EQ(
        configured.shell.written(),
        std::vector<nlohmann::json>({{{"kind", "navigation_blocked"}, {"url", blocked}},
                                     {{"kind", "navigation_blocked"}, {"url", "::nonsense"}}}));
}

TEST(ProcessFailureKinds, MapAsTheShellCountsThem) {
    using orlu::WebViewFailure;
    const std::pair<std::int32_t, WebViewFailure> cases[] = {
        {0, WebViewFailure::BrowserEnded},     {1, WebViewFailure::PageEnded},
        {2, WebViewFailure::PageUnresponsive}, {3, WebViewFailure::FrameEnded},
        {4, WebViewFailure::HelperEnded},      {5, WebViewFailure::HelperEnded},
        {6, WebViewFailure::GraphicsEnded},    {7, WebViewFailure::HelperEnded},
        {9, WebViewFailure::HelperEnded},      {42, WebViewFailure::HelperEnded},
    };
    for (const auto& [value, failure] : cases)
        EXPECT_EQ(orlu::app::webview_failure(value), failure) << value;
}

TEST(ProcessFailureHandler, ReloadsAPageFailureAndOnlyWarnsOfARepeatWithinTenSeconds) {
    ManualClock clock;
    Configured configured;
    auto& engine = configured.engine();
    LogCapture log("warn");
    engine.fail_process(kind::RENDER_PROCESS_EXITED);
    clock.advance(std::chrono::seconds(5));
    engine.fail_process(kind::RENDER_PROCESS_EXITED);
    // Another kind is counted apart.
    clock.advance(std::chrono::seconds(2));
    engine.fail_process(kind::RENDER_PROCESS_UNRESPONSIVE);
    // Twelve seconds after the first: the repeat did not move the entry.
    clock.advance(std::chrono::seconds(5));
    engine.fail_process(kind::RENDER_PROCESS_EXITED);
    engine.fail_process(kind::GPU_PROCESS_EXITED);

    EXPECT_EQ(engine.reloads, 3);
    EXPECT_EQ(log.messages(), std::vector<std::string>({
                                  "WebView2 failed: PageEnded",
                                  "integrity event: WebViewFailed { failure: PageEnded }",
                                  "WebView2 failed again: PageEnded",
                                  "WebView2 failed: PageUnresponsive",
                                  "integrity event: WebViewFailed { failure: PageUnresponsive }",
                                  "WebView2 failed: PageEnded",
                                  "integrity event: WebViewFailed { failure: PageEnded }",
                                  "WebView2 failed: GraphicsEnded",
                                  "integrity event: WebViewFailed { failure: GraphicsEnded }",
                              }));
    const auto written = configured.shell.written();
    ASSERT_EQ(written.size(), 4U);
    EXPECT_EQ(written[0], nlohmann::json({{"failure", "page_ended"}, {"kind", "web_view_failed"}}));
}

TEST(ProcessFailureHandler, TreatsAnEntryLaterThanNowAsARepeat) {
    ManualClock clock;
    Configured configured;
    configured.engine().fail_process(kind::FRAME_RENDER_PROCESS_EXITED);
    clock.advance(std::chrono::seconds(-30));
    LogCapture log("warn");
    configured.engine().fail_process(kind::FRAME_RENDER_PROCESS_EXITED);
    EXPECT_EQ(log.messages(), std::vector<std::string>({"WebView2 failed again: FrameEnded"}));
}

TEST(ProcessFailureHandler, DoesNothingAboutALostBrowserWhileQuitting) {
    ManualClock clock;
    Configured configured;
    configured.shell.session().refuse();
    ASSERT_FALSE(configured.shell.session().begin_quitting());
    LogCapture log("error");
    configured.engine().fail_process(kind::BROWSER_PROCESS_EXITED);
    EXPECT_EQ(log.messages(), std::vector<std::string>({"WebView2 failed: BrowserEnded"}));
    EXPECT_FALSE(orlu::app::WEB_VIEW_GONE.load());
    EXPECT_EQ(
        configured.shell.written(),
        std::vector<nlohmann::json>({{{"failure", "browser_ended"}, {"kind", "web_view_failed"}}}));
}

TEST(ProcessFailureHandler, AnswersEventsWithoutSenderUntouched) {
    Configured configured;
    EXPECT_EQ(configured.engine().fail_process_without_sender(kind::RENDER_PROCESS_EXITED),
              engine::CODE_OK);
    EXPECT_EQ(configured.engine().reloads, 0);
}

// The start instant is set once per process; every test clock starts at the same reading.
void start_now(ManualClock& clock) {
    orlu::app::START_INSTANT.set(clock.monotonic_now());
}

TEST(BrowserLoss, QuitsWhenTheWebViewIsGoneSoonAfterStarting) {
    ManualClock clock;
    start_now(clock);
    Configured configured;
    clock.advance(std::chrono::seconds(20));
    LogCapture log("error");
    configured.engine().fail_process(kind::BROWSER_PROCESS_EXITED);
    ASSERT_TRUE(configured.shell.backend->pump_until(
        [&] { return !configured.shell.process.codes().empty(); }));
    EXPECT_EQ(configured.shell.process.codes(), std::vector<int>({0}));
    EXPECT_EQ(configured.shell.process.starts(), 0);
    EXPECT_TRUE(orlu::app::WEB_VIEW_GONE.load());
    EXPECT_EQ(
        log.messages(),
        std::vector<std::string>(
            {"WebView2 failed: BrowserEnded",
             "the web view is gone soon after starting: restoring the machine and quitting"}));
    EXPECT_EQ(
        configured.shell.written(),
        std::vector<nlohmann::json>({{{"failure", "browser_ended"}, {"kind", "web_view_failed"}}}));
}

TEST(BrowserLoss, RestoresAndStartsAgainLaterAndActsOnlyOnce) {
    ManualClock clock;
    start_now(clock);
    Configured configured;
    clock.advance(std::chrono::minutes(5));
    LogCapture log("error");
    configured.engine().fail_process(kind::BROWSER_PROCESS_EXITED);
    ASSERT_TRUE(configured.shell.backend->pump_until(
        [&] { return configured.shell.process.starts() == 1; }));
    EXPECT_EQ(log.messages(),
              std::vector<std::string>(
                  {"WebView2 failed: BrowserEnded",
                   "the web view is gone: restoring the machine and starting again"}));

    // A second loss leads nowhere: the step acts once per run.
    log.clear();
    orlu::app::browser_loss_step(*configured.shell.application);
    configured.shell.backend->pump();
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(configured.shell.process.starts(), 1);
}

constexpr std::uint32_t F5 = 0x74, R = 0x52, ZERO = 0x30, NUMPAD0 = 0x60, ADD = 0x6B,
                        OEM_PLUS = 0xBB, SUBTRACT = 0x6D, OEM_MINUS = 0xBD, C = 0x43;

TEST(AcceleratorKeyHandler, ReloadsOnceForAHeldKeyAndLetsOtherKeysPass) {
    const struct {
        const char* name;
        std::int32_t kind;
        std::uint32_t key;
        bool control, repeat;
        bool handled;
        int reloads;
    } cases[] = {
        {"F5", keys::KEY_DOWN, F5, false, false, true, 1},
        {"F5 repeat", keys::KEY_DOWN, F5, false, true, true, 0},
        {"Ctrl+F5", keys::KEY_DOWN, F5, true, false, true, 1},
        {"Alt+F5", keys::SYSTEM_KEY_DOWN, F5, false, false, false, 0},
        {"F5 up", keys::KEY_UP, F5, false, false, false, 0},
        {"Ctrl+R", keys::KEY_DOWN, R, true, false, true, 1},
        {"R", keys::KEY_DOWN, R, false, false, false, 0},
    };
    for (const auto& c : cases) {
        Configured configured;
        LogCapture log("info");
        const auto outcome =
            configured.engine().press_accelerator_key(c.kind, c.key, c.control, c.repeat);
        EXPECT_EQ(outcome.code, engine::CODE_OK) << c.name;
        EXPECT_EQ(outcome.handled, c.handled) << c.name;
        EXPECT_EQ(configured.engine().reloads, c.reloads) << c.name;
        EXPECT_EQ(log.contains("reloading the page"), c.reloads == 1) << c.name;
    }
}

TEST(AcceleratorKeyHandler, StepsTheZoomWithinItsBounds) {
    const struct {
        const char* name;
        std::uint32_t key;
        double before, after;
        bool handled;
    } cases[] = {
        {"Ctrl+0", ZERO, 2.3, 1.0, true},
        {"Ctrl+Numpad0", NUMPAD0, 0.7, 1.0, true},
        {"Ctrl+plus", OEM_PLUS, 1.0, 1.0 + 0.1, true},
        {"Ctrl+add", ADD, 1.23, 1.23 + 0.1, true},
        {"Ctrl+plus at the top", OEM_PLUS, 3.0, 3.0, true},
        {"Ctrl+minus", OEM_MINUS, 1.0, 1.0 + -0.1, true},
        {"Ctrl+minus at 0.55", SUBTRACT, 0.55, 0.5, true},
        {"Ctrl+C", C, 1.7, 1.7, false},
    };
    for (const auto& c : cases) {
        Configured configured;
        configured.engine().zoom_factor = c.before;
        const auto outcome = configured.engine().press_accelerator_key(keys::KEY_DOWN, c.key, true);
        EXPECT_EQ(outcome.handled, c.handled) << c.name;
        EXPECT_EQ(configured.engine().zoom_factor, c.after) << c.name;
        const auto& calls = configured.engine().calls;
        EXPECT_NE(std::find(calls.begin(), calls.end(), "get_ZoomFactor"), calls.end()) << c.name;
    }
}

TEST(AcceleratorKeyHandler, ReturnsAFailedZoomRead) {
    Configured configured;
    configured.engine().fail_call("get_ZoomFactor", 0x80004005);
    const auto outcome = configured.engine().press_accelerator_key(keys::KEY_DOWN, C, true);
    EXPECT_EQ(outcome.code, 0x80004005U);
    EXPECT_FALSE(outcome.handled);
}

} // namespace
