#pragma once
// The exam window's web-engine settings and the four engine handlers that the framework's window
// handlers do not cover: the document filter, frame navigations, process failures and the
// accelerator keys. Everything here runs on the main thread.

#include <chrono>
#include <framework/app.hpp>
#include <framework/engine.hpp>
#include <framework/window.hpp>
#include <functional>
#include <map>
#include <memory>
#include <orlu/app/events.hpp>
#include <orlu/core/config.hpp>
#include <orlu/core/integrity_event.hpp>
#include <string_view>

namespace orlu::app {

inline constexpr std::chrono::seconds RELOAD_FAILURE_WINDOW{10};
inline constexpr std::chrono::seconds RESTART_AFTER{60};
inline constexpr double ZOOM_STEP = 0.1;
inline constexpr double ZOOM_MIN = 0.5;
inline constexpr double ZOOM_MAX = 3.0;
inline constexpr double ZOOM_RESET = 1.0;
inline constexpr int REFUSAL_STATUS = 403;
inline constexpr std::string_view REFUSAL_REASON = "Forbidden";
inline constexpr std::string_view REQUEST_FILTER_PATTERN = "*";

// The engine's process-failure kind as the shell counts it.
WebViewFailure webview_failure(std::int32_t kind) noexcept;

// Answers a document request that the policy refuses, or whose address is not a URL, with an
// empty 403 "Forbidden".
framework::engine::Code on_document_request(const FrontendSettings& frontend,
                                            framework::engine::Environment& environment,
                                            framework::engine::WebResourceRequestedEventArgs* args);

// Records and cancels a frame navigation that the policy refuses, or whose address is not a URL.
framework::engine::Code
on_frame_navigation_starting(const FrontendSettings& frontend, const EventsWriter& events,
                             framework::engine::NavigationStartingEventArgs* args);

// Reload (F5, Ctrl+R) and zoom (Ctrl+0, Ctrl+plus, Ctrl+minus), with the browser's own keys off.
framework::engine::Code on_accelerator_key(framework::engine::Controller* sender,
                                           framework::engine::AcceleratorKeyPressedEventArgs* args);

// When a failure of each kind was last handled; one map per web view, kept by its handler.
using FailureTimes = std::map<WebViewFailure, std::chrono::steady_clock::time_point>;

// The failure policy for lost or hung engine processes. A page failure reloads the page; the loss
// of the browser process leads out through `browser_lost`. A failure of a kind handled less than
// RELOAD_FAILURE_WINDOW ago is only warned about and leaves `failure_times` as it was.
framework::engine::Code on_process_failed(const EventsWriter& events,
                                          const std::function<void()>& browser_lost,
                                          FailureTimes& failure_times,
                                          framework::engine::CoreWebView* sender,
                                          framework::engine::ProcessFailedEventArgs* args);

// The engine's settings and handlers, applied once the web view exists. `browser_lost` is the
// browser-loss step. A failure is logged as "could not apply the WebView2 settings: {}".
void apply_webview2_settings(const FrontendSettings& frontend, const EventsWriter& events,
                             std::function<void()> browser_lost,
                             const framework::engine::PlatformWebview& webview);

// Hands apply_webview2_settings to the exam window's web view; fails only when the event loop is
// gone.
[[nodiscard]] orlu::Result<void> configure_webview2(const framework::App& app,
                                                    const framework::WebviewWindow& window,
                                                    FrontendSettings frontend, EventsWriter events);

// The loss of the browser process leads out once per run: quitting soon after the start,
// restarting later. Nothing happens while quitting.
void browser_loss_step(const framework::App& app);

} // namespace orlu::app
