#include "unit/framework/harness.hpp"

#include <gtest/gtest.h>

namespace framework::testing {
namespace {

using namespace framework::engine;

TEST(EngineErrors, ShowTheMessageAndTheCodeOrTheCodeAlone) {
    EXPECT_EQ((EngineError{0x80070005, "Access is denied."}).text(),
              "Access is denied. (0x80070005)");
    EXPECT_EQ((EngineError{0x80004003, {}}).text(), "0x80004003");
    EXPECT_EQ(format_code(0), "0x00000000");
}

TEST(EngineCalls, CountAGetterWithoutAnObjectAsAFailureWithTheSuccessCode) {
    headless::Engine engine;
    engine.answer_without_object("get_CoreWebView2");
    auto webview = engine.platform_webview().controller->core_webview2();
    ASSERT_FALSE(webview);
    EXPECT_EQ(webview.error().code, CODE_OK);
    EXPECT_EQ(webview.error().text(), "0x00000000");
}

TEST(EngineCalls, CountAQueryWithoutAnInterfaceAsAPointerFailure) {
    headless::Engine engine;
    engine.answer_without_object("QueryInterface(ICoreWebView2_22)");
    auto core = engine.platform_webview().controller->core_webview2();
    ASSERT_TRUE(core);
    auto newer = core.value()->query_webview22();
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().code, CODE_E_POINTER);
}

TEST(EngineCalls, ReportAMissingNewerInterfaceAsNoInterface) {
    headless::Engine engine;
    engine.has_settings3 = false;
    auto core = engine.platform_webview().controller->core_webview2();
    auto settings = core.value()->settings();
    ASSERT_TRUE(settings);
    auto third = settings.value()->query_settings3();
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error().code, CODE_E_NOINTERFACE);
}

TEST(EngineCalls, PassAFailedCallsCodeAndMessageOn) {
    headless::Engine engine;
    engine.fail_call("get_BrowserVersionString", CODE_E_FAIL, "Unspecified error");
    auto version = engine.platform_webview().environment->browser_version_string();
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().text(), "Unspecified error (0x80004005)");
    orlu::Result<void> plain = version.error();
    EXPECT_EQ(plain.error().text, "Unspecified error (0x80004005)");
}

TEST(HeadlessEngine, RaisesDocumentRequestsThroughTheFilterAndRecordsTheResponse) {
    headless::Engine engine;
    auto webview = engine.platform_webview();
    auto core = webview.controller->core_webview2().value();
    ASSERT_TRUE(core->add_web_resource_requested_filter("*", ResourceContext::Document));
    auto environment = webview.environment;
    ASSERT_TRUE(core->add_web_resource_requested(
        [environment](CoreWebView*, WebResourceRequestedEventArgs* args) -> Code {
            auto request = args->request();
            if (!request)
                return request.error().code;
            auto uri = request.value()->uri();
            if (uri && uri.value() == "https://blocked.example/") {
                auto response =
                    environment->create_web_resource_response(std::nullopt, 403, "Forbidden", "");
                if (!response)
                    return response.error().code;
                (void)args->set_response(response.value());
            }
            return CODE_OK;
        }));
    auto blocked = engine.request_document("https://blocked.example/");
    ASSERT_TRUE(blocked.response);
    EXPECT_EQ(blocked.response->status_code, 403);
    EXPECT_EQ(blocked.response->reason_phrase, "Forbidden");
    EXPECT_FALSE(engine.request_document("https://fine.example/").response);
    EXPECT_EQ(engine.handler_count("WebResourceRequested"), 1u);
}

TEST(HeadlessEngine, ReportsWhatAcceleratorKeyHandlersDid) {
    headless::Engine engine;
    auto controller = engine.platform_webview().controller;
    ASSERT_TRUE(controller->add_accelerator_key_pressed(
        [](Controller* sender, AcceleratorKeyPressedEventArgs* args) -> Code {
            auto key = args->virtual_key();
            if (key && key.value() == 0x30 && args->control_key_down()) {
                (void)sender->set_zoom_factor(1.0);
                (void)args->set_handled(true);
            }
            return CODE_OK;
        }));
    engine.zoom_factor = 2.0;
    auto pressed = engine.press_accelerator_key(key_event_kind::KEY_DOWN, 0x30, true);
    EXPECT_TRUE(pressed.handled);
    EXPECT_EQ(engine.zoom_factor, 1.0);
    EXPECT_FALSE(engine.press_accelerator_key(key_event_kind::KEY_DOWN, 0x30, false).handled);
}

} // namespace
} // namespace framework::testing
