/*
 * Sets up WebView2 for the exam window and answers its events. configure_webview2 hands a task to
 * the window, which applies the settings and installs four handlers: document requests, frame
 * navigations, process failures and accelerator keys. The first two refuse addresses that the URL
 * policy blocks, and the key handler offers reload and zoom. Lost page processes are reloaded,
 * while a lost browser process leads to browser_loss_step, which restores the machine and then
 * quits or starts again. Handlers return the engine's error code as soon as a call fails.
 */
#include "orlu/base/log.hpp"
#include "orlu/base/process.hpp"
#include "orlu/core/exit_codes.hpp"

#include <framework/detached_thread.hpp>
#include <orlu/app/exit.hpp>
#include <orlu/app/session.hpp>
#include <orlu/app/webview2.hpp>
#include <orlu/app/window.hpp>
#include <orlu/core/clock.hpp>
#include <string>
#include <thread>

namespace orlu::app {

namespace engine = framework::engine;

namespace {

constexpr std::string_view TARGET = "orlu_app::webview2";

// Virtual-key codes of the keys the shell answers.
constexpr std::uint32_t VK_F5 = 0x74;
constexpr std::uint32_t VK_R = 0x52;
constexpr std::uint32_t VK_0 = 0x30;
// Zero, plus and minus each have one code on the main keys and another on the numeric keypad;
// zoom_for treats both alike.
constexpr std::uint32_t VK_NUMPAD0 = 0x60;
constexpr std::uint32_t VK_ADD = 0x6B;
constexpr std::uint32_t VK_OEM_PLUS = 0xBB;
constexpr std::uint32_t VK_SUBTRACT = 0x6D;
constexpr std::uint32_t VK_OEM_MINUS = 0xBD;

// A refused address, or text that is not an address at all.
bool refused(const FrontendSettings& frontend, const std::string& uri) {
    const std::optional<Url> url = parse_url(uri);
    // The order matters: the address is dereferenced only if it parsed.
    return !url || url_policy(frontend, *url) == UrlDecision::Block;
}

// Marks the key as handled last, so a reload that fails returns its error with the key still
// unhandled.
engine::Code reload(engine::Controller& controller, const engine::PhysicalKeyStatus& status,
                    engine::AcceleratorKeyPressedEventArgs& args) {
    // A held key reloads once; its repeats are only swallowed.
    if (!status.was_key_down) {
        ORLU_INFO(TARGET, "reloading the page");
        auto webview = controller.core_webview2();
        if (!webview)
            return webview.error().code;
        if (auto done = (*webview)->reload(); !done)
            return done.error().code;
    }
    if (auto handled = args.set_handled(true); !handled)
        return handled.error().code;
    return engine::CODE_OK;
}

// The result may lie outside the zoom limits; on_accelerator_key clamps it. No value means the key
// isn't a zoom key and should go on to the page.
std::optional<double> zoom_for(std::uint32_t key, double current) {
    switch (key) {
    case VK_0:
    case VK_NUMPAD0:
        return ZOOM_RESET;
    case VK_ADD:
    case VK_OEM_PLUS:
        return current + ZOOM_STEP;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        return current + -ZOOM_STEP;
    default:
        return std::nullopt;
    }
}

} // namespace

// Reduces the engine's numeric kinds to the failures that on_process_failed acts on. The kind also
// serves as the key for spotting repeats, so kinds that share a name here share one time window.
WebViewFailure webview_failure(std::int32_t kind) noexcept {
    namespace k = engine::process_failed_kind;
    switch (kind) {
    case k::BROWSER_PROCESS_EXITED:
        return WebViewFailure::BrowserEnded;
    case k::RENDER_PROCESS_EXITED:
        return WebViewFailure::PageEnded;
    case k::RENDER_PROCESS_UNRESPONSIVE:
        return WebViewFailure::PageUnresponsive;
    case k::FRAME_RENDER_PROCESS_EXITED:
        return WebViewFailure::FrameEnded;
    case k::GPU_PROCESS_EXITED:
        return WebViewFailure::GraphicsEnded;
    default:
        // The helper processes, and every kind a later engine adds.
        return WebViewFailure::HelperEnded;
    }
}

// An allowed request is left untouched and proceeds as usual. A refused one gets a response made
// here, which the engine uses instead of going to the network.
engine::Code on_document_request(const FrontendSettings& frontend, engine::Environment& environment,
                                 engine::WebResourceRequestedEventArgs* args) {
    if (args == nullptr)
        return engine::CODE_OK;
    std::string uri;
    {
        auto request = args->request();
        if (!request)
            return request.error().code;
        auto text = (*request)->uri();
        if (!text)
            return text.error().code;
        // The text is moved out so that it outlives the request object, which is released at the
        // end of this block.
        uri = std::move(*text);
    }
    ORLU_DEBUG(TARGET, "document request {}", uri);
    if (!refused(frontend, uri))
        return engine::CODE_OK;
    // No content stream is passed: the page sees just the refusal status and reason.
    auto response = environment.create_web_resource_response(std::nullopt, REFUSAL_STATUS,
                                                             std::string(REFUSAL_REASON), "");
    if (!response)
        return response.error().code;
    if (auto set = args->set_response(std::move(*response)); !set)
        return set.error().code;
    return engine::CODE_OK;
}

// Applies the same policy as on_document_request, but stops the navigation itself and leaves an
// integrity event behind. An address that can't be parsed is blocked and recorded too.
engine::Code on_frame_navigation_starting(const FrontendSettings& frontend,
                                          const EventsWriter& events,
                                          engine::NavigationStartingEventArgs* args) {
    if (args == nullptr)
        return engine::CODE_OK;
    auto uri = args->uri();
    if (!uri)
        return uri.error().code;
    if (!refused(frontend, *uri))
        return engine::CODE_OK;
    // Recorded before the cancel, with the address exactly as the engine gave it.
    write_integrity_event(events, event::NavigationBlocked{.url = *uri});
    // Without the cancel the engine would carry on with the navigation after this handler returns.
    if (auto cancelled = args->set_cancel(true); !cancelled)
        return cancelled.error().code;
    return engine::CODE_OK;
}

// Supplies the reload and zoom keys, since install turns off the engine's own. Keys that aren't
// matched return without being marked as handled, so they still reach the page.
engine::Code on_accelerator_key(engine::Controller* sender,
                                engine::AcceleratorKeyPressedEventArgs* args) {
    if (sender == nullptr || args == nullptr)
        return engine::CODE_OK;
    auto kind = args->key_event_kind();
    if (!kind)
        return kind.error().code;
    auto key = args->virtual_key();
    if (!key)
        return key.error().code;
    auto status = args->physical_key_status();
    if (!status)
        return status.error().code;
    // Key-ups pass, and so do system key-downs (keys with Alt, and F10).
    if (*kind != engine::key_event_kind::KEY_DOWN)
        return engine::CODE_OK;

    const bool control = args->control_key_down();
    // F5 counts with or without Ctrl, whereas R needs it, so typing the letter doesn't reload.
    if (*key == VK_F5 || (control && *key == VK_R))
        return reload(*sender, *status, *args);
    // From here on only zoom keys are left, and without Ctrl they are ordinary typing.
    if (!control)
        return engine::CODE_OK;

    // The factor is read before the key is matched, so an unlisted key reads it too.
    auto current = sender->zoom_factor();
    if (!current)
        return current.error().code;
    const std::optional<double> wanted = zoom_for(*key, *current);
    if (!wanted)
        return engine::CODE_OK;
    double factor = *wanted;
    // A step past either end lands exactly on the limit. At the limit the factor is set to the
    // same value again and the key is still swallowed.
    if (ZOOM_MIN > factor)
        factor = ZOOM_MIN;
    if (ZOOM_MAX < factor)
        factor = ZOOM_MAX;
    if (auto set = sender->set_zoom_factor(factor); !set)
        return set.error().code;
    if (auto handled = args->set_handled(true); !handled)
        return handled.error().code;
    return engine::CODE_OK;
}

// Logs, records and acts on a failure once per kind within RELOAD_FAILURE_WINDOW, so a page that
// crashes on each load isn't reloaded in a tight loop.
engine::Code on_process_failed(const EventsWriter& events,
                               const std::function<void()>& browser_lost,
                               FailureTimes& failure_times, engine::CoreWebView* sender,
                               engine::ProcessFailedEventArgs* args) {
    if (sender == nullptr || args == nullptr)
        return engine::CODE_OK;
    auto kind = args->process_failed_kind();
    if (!kind)
        return kind.error().code;
    const WebViewFailure failure = webview_failure(*kind);

    // The monotonic clock keeps a change of the system time from stretching or cutting the window.
    const auto now = clock::monotonic_now();
    if (const auto last = failure_times.find(failure); last != failure_times.end()) {
        // Fractions are cut off: 9.9 s counts as 9, so a repeat is accepted only once the full
        // number of seconds has passed.
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - last->second);
        if (last->second > now || elapsed < RELOAD_FAILURE_WINDOW) {
            // The stored time isn't renewed here. The window therefore runs from the last failure
            // that was acted on, and steady repeats can't postpone the next reload for ever.
            ORLU_WARN(TARGET, "WebView2 failed again: {}", variant_name(failure));
            return engine::CODE_OK;
        }
    }
    // Stored before acting, so a failure that follows the reload, or a reload that returns an
    // error, already falls inside the window.
    failure_times[failure] = now;
    ORLU_ERROR(TARGET, "WebView2 failed: {}", variant_name(failure));
    write_integrity_event(events, event::WebViewFailed{.failure = failure});

    // Only a lost or hanging page is reloaded. The last three kinds are recorded and left to the
    // engine.
    switch (failure) {
    case WebViewFailure::PageEnded:
    case WebViewFailure::PageUnresponsive:
        if (auto done = sender->reload(); !done)
            return done.error().code;
        break;
    case WebViewFailure::BrowserEnded:
        // Calling an empty std::function would throw, so the callback may be left out.
        if (browser_lost)
            browser_lost();
        break;
    case WebViewFailure::FrameEnded:
    case WebViewFailure::GraphicsEnded:
    case WebViewFailure::HelperEnded:
        break;
    }
    return engine::CODE_OK;
}

namespace {

// Each ORLU_TRY returns at the first error, so the order decides what is in place when a later
// step fails: settings first, then the request filter and the handlers.
engine::Call<void> install(const FrontendSettings& frontend, const EventsWriter& events,
                           std::function<void()> browser_lost,
                           const engine::PlatformWebview& webview) {
    auto core = ORLU_TRY(webview.controller->core_webview2());
    auto settings = ORLU_TRY(core->settings());
    ORLU_TRY(settings->set_are_default_context_menus_enabled(false));
    ORLU_TRY(settings->set_are_host_objects_allowed(false));
    auto settings3 = ORLU_TRY(settings->query_settings3());
    // Turns off the browser's own shortcuts such as find, print and reload. The accelerator key
    // event is still raised, which is what lets on_accelerator_key bring back reload and zoom.
    ORLU_TRY(settings3->set_are_browser_accelerator_keys_enabled(false));
    auto settings4 = ORLU_TRY(settings->query_settings4());
    ORLU_TRY(settings4->set_is_password_autosave_enabled(false));
    ORLU_TRY(settings4->set_is_general_autofill_enabled(false));

    // Captures copies, because the handler runs long after the references passed to this function
    // have ended. The environment is needed to create the refusal response.
    engine::WebResourceRequestedHandler document_request =
        [frontend, environment = webview.environment](engine::CoreWebView*,
                                                      engine::WebResourceRequestedEventArgs* args) {
            return on_document_request(frontend, *environment, args);
        };

    // The newer filter also sees requests from workers; without it, the older one.
    const std::string pattern(REQUEST_FILTER_PATTERN);
    // An engine without the newer interface gives an error here, which is not passed on but
    // selects the older call.
    if (auto webview22 = core->query_webview22(); webview22) {
        ORLU_TRY(
            (*webview22)
                ->add_web_resource_requested_filter_with_request_source_kinds(
                    pattern, engine::ResourceContext::Document, engine::request_source_kinds::ALL));
    } else {
        ORLU_TRY(
            core->add_web_resource_requested_filter(pattern, engine::ResourceContext::Document));
    }
    // The engine raises this event only for requests that match a filter, so the handler depends
    // on the one added above.
    ORLU_TRY(core->add_web_resource_requested(std::move(document_request)));
    ORLU_TRY(core->add_frame_navigation_starting(
        [frontend, events](engine::CoreWebView*, engine::NavigationStartingEventArgs* args) {
            return on_frame_navigation_starting(frontend, events, args);
        }));
    // The engine may copy the handler; the copies share one map.
    ORLU_TRY(core->add_process_failed(
        [events, browser_lost = std::move(browser_lost),
         failure_times = std::make_shared<FailureTimes>()](engine::CoreWebView* sender,
                                                           engine::ProcessFailedEventArgs* args) {
            return on_process_failed(events, browser_lost, *failure_times, sender, args);
        }));
    // Key events belong to the controller and not to the web view, and on_accelerator_key needs
    // the controller for the zoom factor.
    ORLU_TRY(webview.controller->add_accelerator_key_pressed(on_accelerator_key));
    return {};
}

} // namespace

// Returns nothing: a failure is logged and the window stays open with whatever was applied by
// then.
void apply_webview2_settings(const FrontendSettings& frontend, const EventsWriter& events,
                             std::function<void()> browser_lost,
                             const engine::PlatformWebview& webview) {
    // The code below dereferences both, so neither may be null.
    if (!webview.controller || !webview.environment) {
        ORLU_ERROR(TARGET, "could not apply the WebView2 settings: {}",
                   engine::EngineError{engine::CODE_OK, {}}.text());
        return;
    }
    // The version is only for the log; failing to read it doesn't stop the setup.
    if (auto version = webview.environment->browser_version_string(); version)
        ORLU_INFO(TARGET, "WebView2 {}", *version);
    else
        ORLU_WARN(TARGET, "could not read WebView2's version: {}", version.error().text());

    if (auto done = install(frontend, events, std::move(browser_lost), webview); !done)
        ORLU_ERROR(TARGET, "could not apply the WebView2 settings: {}", done.error().text());
}

// The result tells whether the task could be handed to the window. Errors while applying the
// settings appear in the log and not here.
orlu::Result<void> configure_webview2(const framework::App& app,
                                      const framework::WebviewWindow& window,
                                      FrontendSettings frontend, EventsWriter events) {
    return window.with_webview([app, frontend = std::move(frontend), events = std::move(events)](
                                   const engine::PlatformWebview& webview) {
        // The installed handlers outlive this task; they must not keep the application alive.
        auto browser_lost = [ref = AppRef(app)] {
            // Locks the reference only when the browser is lost; if the application is already
            // gone, there is nothing left to restore.
            if (auto owner = ref.lock())
                browser_loss_step(*owner);
        };
        apply_webview2_settings(frontend, events, std::move(browser_lost), webview);
    });
}

// Chooses between quitting and restarting after the browser process has ended. A loss while
// quitting is expected and returns before the flag is touched.
void browser_loss_step(const framework::App& app) {
    constexpr std::string_view EXIT_TARGET = "orlu_app::exit";
    if (app.state<SessionState>().phase() == SessionPhase::Quitting)
        return;
    // The exchange lets only the first loss through, so the machine isn't restored twice and two
    // restarts can't run side by side.
    if (WEB_VIEW_GONE.exchange(true))
        return;

    const auto started = START_INSTANT.get();
    // A loss soon after the start would probably happen again, and restarting each time could go
    // round without end, so this case quits. When no start time is known, the restart path is
    // taken.
    if (started && std::chrono::duration_cast<std::chrono::seconds>(clock::monotonic_now() -
                                                                    *started) < RESTART_AFTER) {
        ORLU_ERROR(EXIT_TARGET,
                   "the web view is gone soon after starting: restoring the machine and quitting");
        restore_and_quit(app);
        return;
    }
    ORLU_ERROR(EXIT_TARGET, "the web view is gone: restoring the machine and starting again");
    // Posted before the restart thread is started, so the restore is already queued by the time
    // that thread runs.
    if (auto posted = app.run_on_main_thread(restore_machine); !posted) {
        ORLU_ERROR(EXIT_TARGET, "could not reach the main thread to restore the machine: {}",
                   posted.error().text);
        // Without the main thread neither the restore nor an ordinary quit can be carried out, so
        // the process ends here.
        process::exit(process::EXIT_ORDERLY);
    }
    try {
        // The restart gets a thread of its own, which leaves the engine's callback free to return;
        // the copied handle keeps the application reachable meanwhile.
        framework::start_detached([app] { restart_helper_thread(app); });
    } catch (const std::exception&) {
        process::must_not_fail("failed to spawn thread");
    }
}

} // namespace orlu::app
