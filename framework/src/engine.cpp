#include "framework/engine.hpp"

#include <fmt/format.h>

namespace framework::engine {
namespace {

EngineError to_error(Status status) {
    return EngineError{status.code, std::move(status.message)};
}

Call<void> plain(Status status) {
    if (!status.ok())
        return to_error(std::move(status));
    return {};
}

template <typename T>
Call<T> value_of(Status status, T value) {
    if (!status.ok())
        return to_error(std::move(status));
    return value;
}

// A getter that succeeded without an object: a failure carrying the success code.
template <typename T>
Call<std::shared_ptr<T>> object_of(Status status, std::shared_ptr<T> object) {
    if (!status.ok())
        return to_error(std::move(status));
    if (!object)
        return EngineError{status.code, {}};
    return object;
}

// An interface query that succeeded without an interface.
template <typename T>
Call<std::shared_ptr<T>> interface_of(Status status, std::shared_ptr<T> object) {
    if (!status.ok())
        return to_error(std::move(status));
    if (!object)
        return EngineError{CODE_E_POINTER, {}};
    return object;
}

} // namespace

std::string format_code(Code code) {
    return fmt::format("0x{:08X}", code);
}

std::string EngineError::text() const {
    if (message.empty())
        return format_code(code);
    return fmt::format("{} ({})", message, format_code(code));
}

Call<std::string> WebResourceRequest::uri() {
    std::string out;
    auto status = uri_impl(out);
    return value_of(std::move(status), std::move(out));
}

Call<std::shared_ptr<WebResourceRequest>> WebResourceRequestedEventArgs::request() {
    std::shared_ptr<WebResourceRequest> out;
    auto status = request_impl(out);
    return object_of(std::move(status), std::move(out));
}

Call<void>
WebResourceRequestedEventArgs::set_response(std::shared_ptr<WebResourceResponse> response) {
    return plain(set_response_impl(std::move(response)));
}

Call<std::string> NavigationStartingEventArgs::uri() {
    std::string out;
    auto status = uri_impl(out);
    return value_of(std::move(status), std::move(out));
}

Call<void> NavigationStartingEventArgs::set_cancel(bool cancel) {
    return plain(set_cancel_impl(cancel));
}

Call<std::int32_t> ProcessFailedEventArgs::process_failed_kind() {
    std::int32_t out = 0;
    auto status = process_failed_kind_impl(out);
    return value_of(std::move(status), out);
}

Call<std::int32_t> AcceleratorKeyPressedEventArgs::key_event_kind() {
    std::int32_t out = 0;
    auto status = key_event_kind_impl(out);
    return value_of(std::move(status), out);
}

Call<std::uint32_t> AcceleratorKeyPressedEventArgs::virtual_key() {
    std::uint32_t out = 0;
    auto status = virtual_key_impl(out);
    return value_of(std::move(status), out);
}

Call<PhysicalKeyStatus> AcceleratorKeyPressedEventArgs::physical_key_status() {
    PhysicalKeyStatus out;
    auto status = physical_key_status_impl(out);
    return value_of(std::move(status), out);
}

Call<void> AcceleratorKeyPressedEventArgs::set_handled(bool handled) {
    return plain(set_handled_impl(handled));
}

bool AcceleratorKeyPressedEventArgs::control_key_down() {
    return control_key_down_impl();
}

Call<void> Settings3::set_are_browser_accelerator_keys_enabled(bool enabled) {
    return plain(set_are_browser_accelerator_keys_enabled_impl(enabled));
}

Call<void> Settings4::set_is_password_autosave_enabled(bool enabled) {
    return plain(set_is_password_autosave_enabled_impl(enabled));
}

Call<void> Settings4::set_is_general_autofill_enabled(bool enabled) {
    return plain(set_is_general_autofill_enabled_impl(enabled));
}

Call<void> Settings::set_are_default_context_menus_enabled(bool enabled) {
    return plain(set_are_default_context_menus_enabled_impl(enabled));
}

Call<void> Settings::set_are_host_objects_allowed(bool allowed) {
    return plain(set_are_host_objects_allowed_impl(allowed));
}

Call<std::shared_ptr<Settings3>> Settings::query_settings3() {
    std::shared_ptr<Settings3> out;
    auto status = query_settings3_impl(out);
    return interface_of(std::move(status), std::move(out));
}

Call<std::shared_ptr<Settings4>> Settings::query_settings4() {
    std::shared_ptr<Settings4> out;
    auto status = query_settings4_impl(out);
    return interface_of(std::move(status), std::move(out));
}

Call<void> CoreWebView22::add_web_resource_requested_filter_with_request_source_kinds(
    const std::string& uri, ResourceContext context, std::uint32_t source_kinds) {
    return plain(add_web_resource_requested_filter_with_request_source_kinds_impl(uri, context,
                                                                                  source_kinds));
}

Call<std::shared_ptr<Settings>> CoreWebView::settings() {
    std::shared_ptr<Settings> out;
    auto status = settings_impl(out);
    return object_of(std::move(status), std::move(out));
}

Call<void> CoreWebView::add_web_resource_requested_filter(const std::string& uri,
                                                          ResourceContext context) {
    return plain(add_web_resource_requested_filter_impl(uri, context));
}

Call<std::shared_ptr<CoreWebView22>> CoreWebView::query_webview22() {
    std::shared_ptr<CoreWebView22> out;
    auto status = query_webview22_impl(out);
    return interface_of(std::move(status), std::move(out));
}

Call<EventToken> CoreWebView::add_web_resource_requested(WebResourceRequestedHandler handler) {
    EventToken token;
    auto status = add_web_resource_requested_impl(std::move(handler), token);
    return value_of(std::move(status), token);
}

Call<EventToken> CoreWebView::add_frame_navigation_starting(NavigationStartingHandler handler) {
    EventToken token;
    auto status = add_frame_navigation_starting_impl(std::move(handler), token);
    return value_of(std::move(status), token);
}

Call<EventToken> CoreWebView::add_process_failed(ProcessFailedHandler handler) {
    EventToken token;
    auto status = add_process_failed_impl(std::move(handler), token);
    return value_of(std::move(status), token);
}

Call<void> CoreWebView::reload() {
    return plain(reload_impl());
}

Call<std::shared_ptr<CoreWebView>> Controller::core_webview2() {
    std::shared_ptr<CoreWebView> out;
    auto status = core_webview2_impl(out);
    return object_of(std::move(status), std::move(out));
}

Call<double> Controller::zoom_factor() {
    double out = 0;
    auto status = zoom_factor_impl(out);
    return value_of(std::move(status), out);
}

Call<void> Controller::set_zoom_factor(double factor) {
    return plain(set_zoom_factor_impl(factor));
}

Call<EventToken> Controller::add_accelerator_key_pressed(AcceleratorKeyPressedHandler handler) {
    EventToken token;
    auto status = add_accelerator_key_pressed_impl(std::move(handler), token);
    return value_of(std::move(status), token);
}

Call<std::string> Environment::browser_version_string() {
    std::string out;
    auto status = browser_version_string_impl(out);
    return value_of(std::move(status), std::move(out));
}

Call<std::shared_ptr<WebResourceResponse>>
Environment::create_web_resource_response(std::optional<std::vector<std::uint8_t>> content,
                                          int status_code, const std::string& reason_phrase,
                                          const std::string& headers) {
    std::shared_ptr<WebResourceResponse> out;
    auto status = create_web_resource_response_impl(std::move(content), status_code, reason_phrase,
                                                    headers, out);
    return object_of(std::move(status), std::move(out));
}

} // namespace framework::engine
