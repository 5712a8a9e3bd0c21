#pragma once
// The web engine's own interface, shaped after the WebView2 calls the shell makes on a web view
// (browser version, settings, the document filter, frame navigations, process failures,
// accelerator keys, zoom, reload). Every call answers an HRESULT-like code; a call that succeeds
// without handing back an object counts as a failure: E_POINTER from an interface query, code 0
// from a getter. The public calls are non-virtual; a backend implements the `*_impl` hooks, which
// answer a Status and fill their out-parameter the way a COM call does.

#include "orlu/base/result.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace framework::engine {

// An HRESULT, kept unsigned so that it prints as 0x%08X.
using Code = std::uint32_t;
inline constexpr Code CODE_OK = 0x00000000;
inline constexpr Code CODE_E_NOTIMPL = 0x80004001;
inline constexpr Code CODE_E_NOINTERFACE = 0x80004002;
inline constexpr Code CODE_E_POINTER = 0x80004003;
inline constexpr Code CODE_E_ABORT = 0x80004004;
inline constexpr Code CODE_E_FAIL = 0x80004005;
inline constexpr Code CODE_E_UNEXPECTED = 0x8000FFFF;
inline constexpr Code CODE_E_INVALIDARG = 0x80070057;

inline constexpr bool succeeded(Code code) noexcept {
    return static_cast<std::int32_t>(code) >= 0;
}

// What a hook answers: the code, and the description the call left behind (its COM error
// information on Windows), empty when there is none.
struct Status {
    Code code = CODE_OK;
    std::string message;
    [[nodiscard]] bool ok() const noexcept { return succeeded(code); }
};

// A failed call: shown as the message, a space and the code in parentheses, or the code alone.
struct EngineError {
    Code code = CODE_E_FAIL;
    std::string message;

    [[nodiscard]] std::string text() const;
    operator orlu::Error() const { return orlu::Error{text()}; }
};

// "0x" and eight upper-case hexadecimal digits.
std::string format_code(Code code);

template <typename T>
using Call = orlu::Result<T, EngineError>;

struct EventToken {
    std::int64_t value = 0;
};

// COREWEBVIEW2_WEB_RESOURCE_CONTEXT
enum class ResourceContext : std::int32_t {
    All = 0,
    Document = 1,
    Stylesheet = 2,
    Image = 3,
    Media = 4,
    Font = 5,
    Script = 6,
    XmlHttpRequest = 7,
    Fetch = 8,
    TextTrack = 9,
    EventSource = 10,
    Websocket = 11,
    Manifest = 12,
    SignedExchange = 13,
    Ping = 14,
    CspViolationReport = 15,
    Other = 16,
};

// COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS
namespace request_source_kinds {
inline constexpr std::uint32_t NONE = 0x0;
inline constexpr std::uint32_t DOCUMENT = 0x1;
inline constexpr std::uint32_t SHARED_WORKER = 0x2;
inline constexpr std::uint32_t SERVICE_WORKER = 0x4;
inline constexpr std::uint32_t ALL = 0xFFFFFFFF;
} // namespace request_source_kinds

// COREWEBVIEW2_PROCESS_FAILED_KIND, kept as a number: values beyond the known ones occur.
namespace process_failed_kind {
inline constexpr std::int32_t BROWSER_PROCESS_EXITED = 0;
inline constexpr std::int32_t RENDER_PROCESS_EXITED = 1;
inline constexpr std::int32_t RENDER_PROCESS_UNRESPONSIVE = 2;
inline constexpr std::int32_t FRAME_RENDER_PROCESS_EXITED = 3;
inline constexpr std::int32_t UTILITY_PROCESS_EXITED = 4;
inline constexpr std::int32_t SANDBOX_HELPER_PROCESS_EXITED = 5;
inline constexpr std::int32_t GPU_PROCESS_EXITED = 6;
inline constexpr std::int32_t PPAPI_PLUGIN_PROCESS_EXITED = 7;
inline constexpr std::int32_t PPAPI_BROKER_PROCESS_EXITED = 8;
inline constexpr std::int32_t UNKNOWN_PROCESS_EXITED = 9;
} // namespace process_failed_kind

// COREWEBVIEW2_KEY_EVENT_KIND
namespace key_event_kind {
inline constexpr std::int32_t KEY_DOWN = 0;
inline constexpr std::int32_t KEY_UP = 1;
inline constexpr std::int32_t SYSTEM_KEY_DOWN = 2;
inline constexpr std::int32_t SYSTEM_KEY_UP = 3;
} // namespace key_event_kind

// COREWEBVIEW2_PHYSICAL_KEY_STATUS
struct PhysicalKeyStatus {
    std::uint32_t repeat_count = 0;
    std::uint32_t scan_code = 0;
    bool is_extended_key = false;
    bool is_menu_key_down = false;
    bool was_key_down = false;
    bool is_key_released = false;
};

// A response the environment made, handed to WebResourceRequestedEventArgs::set_response.
struct WebResourceResponse {
    std::optional<std::vector<std::uint8_t>> content; // none: no content stream
    int status_code = 200;
    std::string reason_phrase;
    std::string headers; // "Name: value" lines separated by CR LF
};

class CoreWebView;

class WebResourceRequest {
public:
    virtual ~WebResourceRequest() = default;
    [[nodiscard]] Call<std::string> uri();

protected:
    virtual Status uri_impl(std::string& out) = 0;
};

class WebResourceRequestedEventArgs {
public:
    virtual ~WebResourceRequestedEventArgs() = default;
    [[nodiscard]] Call<std::shared_ptr<WebResourceRequest>> request();
    [[nodiscard]] Call<void> set_response(std::shared_ptr<WebResourceResponse> response);

protected:
    virtual Status request_impl(std::shared_ptr<WebResourceRequest>& out) = 0;
    virtual Status set_response_impl(std::shared_ptr<WebResourceResponse> response) = 0;
};

class NavigationStartingEventArgs {
public:
    virtual ~NavigationStartingEventArgs() = default;
    [[nodiscard]] Call<std::string> uri();
    [[nodiscard]] Call<void> set_cancel(bool cancel);

protected:
    virtual Status uri_impl(std::string& out) = 0;
    virtual Status set_cancel_impl(bool cancel) = 0;
};

class ProcessFailedEventArgs {
public:
    virtual ~ProcessFailedEventArgs() = default;
    [[nodiscard]] Call<std::int32_t> process_failed_kind();

protected:
    virtual Status process_failed_kind_impl(std::int32_t& out) = 0;
};

class AcceleratorKeyPressedEventArgs {
public:
    virtual ~AcceleratorKeyPressedEventArgs() = default;
    [[nodiscard]] Call<std::int32_t> key_event_kind();
    [[nodiscard]] Call<std::uint32_t> virtual_key();
    [[nodiscard]] Call<PhysicalKeyStatus> physical_key_status();
    [[nodiscard]] Call<void> set_handled(bool handled);
    // The Control key's state while this event is handled (GetKeyState(VK_CONTROL) < 0 on
    // Windows; the event's own modifier state elsewhere).
    [[nodiscard]] bool control_key_down();

protected:
    virtual Status key_event_kind_impl(std::int32_t& out) = 0;
    virtual Status virtual_key_impl(std::uint32_t& out) = 0;
    virtual Status physical_key_status_impl(PhysicalKeyStatus& out) = 0;
    virtual Status set_handled_impl(bool handled) = 0;
    virtual bool control_key_down_impl() = 0;
};

// Event handlers answer a code to the engine. Sender or arguments may be missing.
using WebResourceRequestedHandler =
    std::function<Code(CoreWebView* sender, WebResourceRequestedEventArgs* args)>;
using NavigationStartingHandler =
    std::function<Code(CoreWebView* sender, NavigationStartingEventArgs* args)>;
using ProcessFailedHandler = std::function<Code(CoreWebView* sender, ProcessFailedEventArgs* args)>;
class Controller;
using AcceleratorKeyPressedHandler =
    std::function<Code(Controller* sender, AcceleratorKeyPressedEventArgs* args)>;

class Settings3 {
public:
    virtual ~Settings3() = default;
    [[nodiscard]] Call<void> set_are_browser_accelerator_keys_enabled(bool enabled);

protected:
    virtual Status set_are_browser_accelerator_keys_enabled_impl(bool enabled) = 0;
};

class Settings4 {
public:
    virtual ~Settings4() = default;
    [[nodiscard]] Call<void> set_is_password_autosave_enabled(bool enabled);
    [[nodiscard]] Call<void> set_is_general_autofill_enabled(bool enabled);

protected:
    virtual Status set_is_password_autosave_enabled_impl(bool enabled) = 0;
    virtual Status set_is_general_autofill_enabled_impl(bool enabled) = 0;
};

class Settings {
public:
    virtual ~Settings() = default;
    [[nodiscard]] Call<void> set_are_default_context_menus_enabled(bool enabled);
    [[nodiscard]] Call<void> set_are_host_objects_allowed(bool allowed);
    // Queries for the newer settings interfaces (QueryInterface).
    [[nodiscard]] Call<std::shared_ptr<Settings3>> query_settings3();
    [[nodiscard]] Call<std::shared_ptr<Settings4>> query_settings4();

protected:
    virtual Status set_are_default_context_menus_enabled_impl(bool enabled) = 0;
    virtual Status set_are_host_objects_allowed_impl(bool allowed) = 0;
    virtual Status query_settings3_impl(std::shared_ptr<Settings3>& out) = 0;
    virtual Status query_settings4_impl(std::shared_ptr<Settings4>& out) = 0;
};

// The newer web-view interface that filters by request source kinds (ICoreWebView2_22).
class CoreWebView22 {
public:
    virtual ~CoreWebView22() = default;
    [[nodiscard]] Call<void> add_web_resource_requested_filter_with_request_source_kinds(
        const std::string& uri, ResourceContext context, std::uint32_t source_kinds);

protected:
    virtual Status add_web_resource_requested_filter_with_request_source_kinds_impl(
        const std::string& uri, ResourceContext context, std::uint32_t source_kinds) = 0;
};

class CoreWebView {
public:
    virtual ~CoreWebView() = default;
    [[nodiscard]] Call<std::shared_ptr<Settings>> settings();
    [[nodiscard]] Call<void> add_web_resource_requested_filter(const std::string& uri,
                                                               ResourceContext context);
    [[nodiscard]] Call<std::shared_ptr<CoreWebView22>> query_webview22();
    [[nodiscard]] Call<EventToken> add_web_resource_requested(WebResourceRequestedHandler handler);
    [[nodiscard]] Call<EventToken> add_frame_navigation_starting(NavigationStartingHandler handler);
    [[nodiscard]] Call<EventToken> add_process_failed(ProcessFailedHandler handler);
    [[nodiscard]] Call<void> reload();

protected:
    virtual Status settings_impl(std::shared_ptr<Settings>& out) = 0;
    virtual Status add_web_resource_requested_filter_impl(const std::string& uri,
                                                          ResourceContext context) = 0;
    virtual Status query_webview22_impl(std::shared_ptr<CoreWebView22>& out) = 0;
    virtual Status add_web_resource_requested_impl(WebResourceRequestedHandler handler,
                                                   EventToken& token) = 0;
    virtual Status add_frame_navigation_starting_impl(NavigationStartingHandler handler,
                                                      EventToken& token) = 0;
    virtual Status add_process_failed_impl(ProcessFailedHandler handler, EventToken& token) = 0;
    virtual Status reload_impl() = 0;
};

class Controller {
public:
    virtual ~Controller() = default;
    [[nodiscard]] Call<std::shared_ptr<CoreWebView>> core_webview2();
    [[nodiscard]] Call<double> zoom_factor();
    [[nodiscard]] Call<void> set_zoom_factor(double factor);
    [[nodiscard]] Call<EventToken>
    add_accelerator_key_pressed(AcceleratorKeyPressedHandler handler);

protected:
    virtual Status core_webview2_impl(std::shared_ptr<CoreWebView>& out) = 0;
    virtual Status zoom_factor_impl(double& out) = 0;
    virtual Status set_zoom_factor_impl(double factor) = 0;
    virtual Status add_accelerator_key_pressed_impl(AcceleratorKeyPressedHandler handler,
                                                    EventToken& token) = 0;
};

class Environment {
public:
    virtual ~Environment() = default;
    [[nodiscard]] Call<std::string> browser_version_string();
    [[nodiscard]] Call<std::shared_ptr<WebResourceResponse>>
    create_web_resource_response(std::optional<std::vector<std::uint8_t>> content, int status_code,
                                 const std::string& reason_phrase, const std::string& headers);

protected:
    virtual Status browser_version_string_impl(std::string& out) = 0;
    virtual Status
    create_web_resource_response_impl(std::optional<std::vector<std::uint8_t>> content,
                                      int status_code, const std::string& reason_phrase,
                                      const std::string& headers,
                                      std::shared_ptr<WebResourceResponse>& out) = 0;
};

// What the with-web-view operation hands to its task on the main thread.
struct PlatformWebview {
    std::shared_ptr<Controller> controller;
    std::shared_ptr<Environment> environment;
};

} // namespace framework::engine
