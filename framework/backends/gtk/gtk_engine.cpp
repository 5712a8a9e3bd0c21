/*
 * Answers the shell's calls on the engine interface and turns WebKitGTK events into calls of the
 * handlers the shell installed. Both sides meet in one EngineState: settings, filter and
 * add-handler calls write to it, and the dispatch functions read its filters and handlers.
 * make_engine has to run first, since it creates the state and the objects that point back to it.
 * A document request passes the frame handlers if it comes from a sub frame, then the filters,
 * then the resource handlers. A response set there waits in the ResponseStore until it is taken by
 * its address.
 */
#include "gtk_engine.hpp"

#include "framework/glob.hpp"

#include <exception>
#include <fmt/format.h>

namespace framework::gtk {

using engine::Code;
using engine::Status;

namespace {

// HRESULT_FROM_WIN32(ERROR_INVALID_STATE), what WebView2 answers on a closed web view.
constexpr Code CODE_INVALID_STATE = 0x8007139F;

// Shared answer for two cases: the weak pointer to the state no longer locks, or the state still
// lives but its view pointer is null.
Status gone() {
    return Status{CODE_INVALID_STATE, "the web view is gone"};
}

// The setter stores a flag in the shared state and makes no WebKitGTK call itself, so a change has
// an effect only where that flag is read.
class GtkSettings3 final : public engine::Settings3 {
public:
    explicit GtkSettings3(std::shared_ptr<EngineState> state) : m_state(std::move(state)) {}

protected:
    Status set_are_browser_accelerator_keys_enabled_impl(bool enabled) override {
        m_state->browser_accelerator_keys = enabled;
        return {};
    }

private:
    std::shared_ptr<EngineState> m_state;
};

class GtkSettings4 final : public engine::Settings4 {
public:
    explicit GtkSettings4(std::shared_ptr<EngineState> state) : m_state(std::move(state)) {}

protected:
    Status set_is_password_autosave_enabled_impl(bool enabled) override {
        m_state->password_autosave = enabled;
        return {};
    }
    Status set_is_general_autofill_enabled_impl(bool enabled) override {
        m_state->general_autofill = enabled;
        return {};
    }

private:
    std::shared_ptr<EngineState> m_state;
};

// Holds the state strongly, unlike the controller and web view objects. That forms no cycle,
// because the state keeps no pointer to its settings objects. A caller that holds on to one keeps
// the EngineState alive, though, and its setters go on succeeding after the view is gone.
class GtkSettings final : public engine::Settings {
public:
    explicit GtkSettings(std::shared_ptr<EngineState> state) : m_state(std::move(state)) {}

protected:
    Status set_are_default_context_menus_enabled_impl(bool enabled) override {
        m_state->default_context_menus = enabled;
        return {};
    }
    Status set_are_host_objects_allowed_impl(bool allowed) override {
        m_state->host_objects = allowed;
        return {};
    }
    // Builds a new object over the same state on each query. Objects from separate queries change
    // the same flags, so nothing has to be copied back.
    Status query_settings3_impl(std::shared_ptr<engine::Settings3>& out) override {
        out = std::make_shared<GtkSettings3>(m_state);
        return {};
    }
    Status query_settings4_impl(std::shared_ptr<engine::Settings4>& out) override {
        out = std::make_shared<GtkSettings4>(m_state);
        return {};
    }

private:
    std::shared_ptr<EngineState> m_state;
};

// Appends without looking for duplicates; a repeated filter changes no answer, since
// filters_documents needs just one match. The context is stored as given, even one that
// filters_documents passes over.
Status add_filter(EngineState& state, const std::string& uri, engine::ResourceContext context) {
    state.filters.push_back({uri, context});
    return {};
}

class GtkCoreWebView22 final : public engine::CoreWebView22 {
public:
    explicit GtkCoreWebView22(std::weak_ptr<EngineState> state) : m_state(std::move(state)) {}

protected:
    // The state is checked before the source kinds, so a lost web view is reported even for a call
    // that would install nothing. A mask without the DOCUMENT bit counts as success, and its
    // filter is dropped rather than stored.
    Status add_web_resource_requested_filter_with_request_source_kinds_impl(
        const std::string& uri, engine::ResourceContext context,
        std::uint32_t source_kinds) override {
        const auto state = m_state.lock();
        if (!state) {
            return gone();
        }
        // Every document request here comes from a document; without that kind nothing matches.
        if ((source_kinds & engine::request_source_kinds::DOCUMENT) == 0) {
            return {};
        }
        return add_filter(*state, uri, context);
    }

private:
    std::weak_ptr<EngineState> m_state;
};

// Holds the state weakly because the state owns this object; a strong pointer would form a cycle
// and neither would be freed. Methods that need the state lock it into a local first, which keeps
// it alive until they return.
class GtkCoreWebView final : public engine::CoreWebView {
public:
    explicit GtkCoreWebView(std::weak_ptr<EngineState> state) : m_state(std::move(state)) {}

protected:
    Status settings_impl(std::shared_ptr<engine::Settings>& out) override {
        const auto state = m_state.lock();
        if (!state) {
            return gone();
        }
        out = std::make_shared<GtkSettings>(state);
        return {};
    }
    Status add_web_resource_requested_filter_impl(const std::string& uri,
                                                  engine::ResourceContext context) override {
        const auto state = m_state.lock();
        return state ? add_filter(*state, uri, context) : gone();
    }
    // Passes the weak pointer on without locking it, so the query succeeds even when the state is
    // gone. The loss is reported by the first filter call on the new object.
    Status query_webview22_impl(std::shared_ptr<engine::CoreWebView22>& out) override {
        out = std::make_shared<GtkCoreWebView22>(m_state);
        return {};
    }
    Status add_web_resource_requested_impl(engine::WebResourceRequestedHandler handler,
                                           engine::EventToken& token) override {
        return add(&EngineState::resource_handlers, std::move(handler), token);
    }
    Status add_frame_navigation_starting_impl(engine::NavigationStartingHandler handler,
                                              engine::EventToken& token) override {
        return add(&EngineState::frame_handlers, std::move(handler), token);
    }
    Status add_process_failed_impl(engine::ProcessFailedHandler handler,
                                   engine::EventToken& token) override {
        return add(&EngineState::failure_handlers, std::move(handler), token);
    }
    Status reload_impl() override {
        const auto state = m_state.lock();
        // The state can outlive the widget, for example while a settings object holds it, so a
        // successful lock is not enough and the view pointer is checked too.
        if (!state || state->view == nullptr) {
            return gone();
        }
        webkit_web_view_reload(state->view);
        return {};
    }

private:
    // Takes a pointer to a member, so one body serves the three handler lists of different types.
    // The list can only be reached after the lock, which is why callers name the member instead of
    // passing a reference.
    template <typename Handler>
    Status add(std::vector<std::pair<std::int64_t, Handler>> EngineState::*list, Handler handler,
               engine::EventToken& token) {
        const auto state = m_state.lock();
        if (!state) {
            return gone();
        }
        if (!handler) {
            return Status{engine::CODE_E_INVALIDARG, "the handler is empty"};
        }
        // One counter numbers the handlers of all events, so a token is unique within the web
        // view: a first resource handler gets 1 and a frame handler added next gets 2. Rejected
        // calls use up no number.
        token.value = state->next_token++;
        ((*state).*list).emplace_back(token.value, std::move(handler));
        return {};
    }

    std::weak_ptr<EngineState> m_state;
};

class GtkController final : public engine::Controller {
public:
    explicit GtkController(std::weak_ptr<EngineState> state) : m_state(std::move(state)) {}

protected:
    Status core_webview2_impl(std::shared_ptr<engine::CoreWebView>& out) override {
        const auto state = m_state.lock();
        if (!state) {
            return gone();
        }
        // Hands out the one object that make_engine stored, which is also the sender that
        // resource, frame and failure handlers receive.
        out = state->core;
        return {};
    }
    Status zoom_factor_impl(double& out) override {
        const auto state = m_state.lock();
        if (!state || state->view == nullptr) {
            return gone();
        }
        out = webkit_web_view_get_zoom_level(state->view);
        return {};
    }
    Status set_zoom_factor_impl(double factor) override {
        const auto state = m_state.lock();
        if (!state || state->view == nullptr) {
            return gone();
        }
        // The negated comparison refuses NaN as well: NaN > 0 is false, while a test for factor <=
        // 0 would let it through.
        if (!(factor > 0)) {
            return Status{engine::CODE_E_INVALIDARG, "the zoom factor must be positive"};
        }
        webkit_web_view_set_zoom_level(state->view, factor);
        return {};
    }
    // Follows the same checks and draws from the same counter as GtkCoreWebView::add, which is
    // private to that class, so a change to one belongs in the other too.
    Status add_accelerator_key_pressed_impl(engine::AcceleratorKeyPressedHandler handler,
                                            engine::EventToken& token) override {
        const auto state = m_state.lock();
        if (!state) {
            return gone();
        }
        if (!handler) {
            return Status{engine::CODE_E_INVALIDARG, "the handler is empty"};
        }
        token.value = state->next_token++;
        state->key_handlers.emplace_back(token.value, std::move(handler));
        return {};
    }

private:
    std::weak_ptr<EngineState> m_state;
};

// Keeps no pointer to the state, so its calls do not depend on a web view being there.
class GtkEnvironment final : public engine::Environment {
protected:
    Status browser_version_string_impl(std::string& out) override {
        out = fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                          webkit_get_micro_version());
        return {};
    }
    Status
    create_web_resource_response_impl(std::optional<std::vector<std::uint8_t>> content,
                                      int status_code, const std::string& reason_phrase,
                                      const std::string& headers,
                                      std::shared_ptr<engine::WebResourceResponse>& out) override {
        // Both bounds are included: 100 and 999 pass, while 99 and 1000 are refused and leave out
        // as it was.
        if (status_code < 100 || status_code > 999) {
            return Status{engine::CODE_E_INVALIDARG, "the status code is not valid"};
        }
        out = std::make_shared<engine::WebResourceResponse>(
            engine::WebResourceResponse{std::move(content), status_code, reason_phrase, headers});
        return {};
    }
};

class GtkResourceRequest final : public engine::WebResourceRequest {
public:
    explicit GtkResourceRequest(std::string uri) : m_uri(std::move(uri)) {}

protected:
    Status uri_impl(std::string& out) override {
        out = m_uri;
        return {};
    }

private:
    std::string m_uri;
};

// Lives on the stack of dispatch_document for one event. Handlers get a raw pointer to it that is
// valid only during their call, whereas the request inside is shared and may be kept longer.
class GtkResourceRequestedArgs final : public engine::WebResourceRequestedEventArgs {
public:
    explicit GtkResourceRequestedArgs(std::string uri)
        : m_request(std::make_shared<GtkResourceRequest>(std::move(uri))) {}
    // Read by dispatch_document after the last handler has run. Each set replaces the earlier
    // value, so the last handler wins, and setting null withdraws a response.
    std::shared_ptr<engine::WebResourceResponse> response;

protected:
    Status request_impl(std::shared_ptr<engine::WebResourceRequest>& out) override {
        out = m_request;
        return {};
    }
    Status set_response_impl(std::shared_ptr<engine::WebResourceResponse> value) override {
        response = std::move(value);
        return {};
    }

private:
    std::shared_ptr<GtkResourceRequest> m_request;
};

class GtkNavigationArgs final : public engine::NavigationStartingEventArgs {
public:
    explicit GtkNavigationArgs(std::string uri) : m_uri(std::move(uri)) {}
    // Starts as false, so a navigation goes ahead unless a handler cancels it. The last write
    // counts: a later handler that sets false undoes an earlier cancel.
    bool cancel = false;

protected:
    Status uri_impl(std::string& out) override {
        out = m_uri;
        return {};
    }
    Status set_cancel_impl(bool value) override {
        cancel = value;
        return {};
    }

private:
    std::string m_uri;
};

class GtkProcessFailedArgs final : public engine::ProcessFailedEventArgs {
public:
    explicit GtkProcessFailedArgs(std::int32_t kind) : m_kind(kind) {}

protected:
    Status process_failed_kind_impl(std::int32_t& out) override {
        out = m_kind;
        return {};
    }

private:
    std::int32_t m_kind;
};

// Holds the values of one key event, fixed on construction. Only handled can be changed by
// handlers, and dispatch_key returns it.
class GtkKeyArgs final : public engine::AcceleratorKeyPressedEventArgs {
public:
    GtkKeyArgs(std::int32_t kind, std::uint32_t key, engine::PhysicalKeyStatus status, bool control)
        : m_kind(kind), m_key(key), m_status(status), m_control(control) {}
    bool handled = false;

protected:
    Status key_event_kind_impl(std::int32_t& out) override {
        out = m_kind;
        return {};
    }
    Status virtual_key_impl(std::uint32_t& out) override {
        out = m_key;
        return {};
    }
    Status physical_key_status_impl(engine::PhysicalKeyStatus& out) override {
        out = m_status;
        return {};
    }
    Status set_handled_impl(bool value) override {
        handled = value;
        return {};
    }
    bool control_key_down_impl() override { return m_control; }

private:
    std::int32_t m_kind;
    std::uint32_t m_key;
    engine::PhysicalKeyStatus m_status;
    bool m_control;
};

// Handlers may add handlers while they run; they see the event from the next one on.
template <typename Handler, typename... Args>
void call_each(const std::vector<std::pair<std::int64_t, Handler>>& handlers, Args... args) {
    // The copy is needed because a handler that adds another may make the vector reallocate, which
    // would invalidate the iterators of a loop over the original. The event arguments are passed
    // as pointers, so all handlers write to the same event object.
    const auto snapshot = handlers;
    for (const auto& [token, handler] : snapshot) {
        try {
            (void)handler(args...);
        } catch (const std::exception&) {
            // A handler's failure must not end the engine's event; the next handler still runs.
        }
    }
}

} // namespace

std::string ResponseStore::put(std::shared_ptr<engine::WebResourceResponse> response) {
    std::string uri = fmt::format("{}://response/{}", m_scheme, m_next++);
    m_responses[uri] = std::move(response);
    m_order.push_back(uri);
    // Evicts the oldest addresses first. The 65th put makes the queue longer than 64 and drops
    // response 1. Addresses already taken still sit in the queue and count towards the limit;
    // erasing them from the map again does nothing.
    while (m_order.size() > kept) {
        m_responses.erase(m_order.front());
        m_order.pop_front();
    }
    return uri;
}

// Removes the entry from the map, so a second call with the same address returns null. The address
// stays in m_order until put pushes it out.
std::shared_ptr<engine::WebResourceResponse> ResponseStore::take(const std::string& uri) {
    const auto found = m_responses.find(uri);
    if (found == m_responses.end()) {
        return nullptr;
    }
    auto response = std::move(found->second);
    m_responses.erase(found);
    return response;
}

// The state must already be owned by a shared pointer when the controller and web view are built,
// because their weak pointers are made from it. The view, window and response store are plain
// pointers that the state does not own, so the store has to outlive any dispatch_document call.
std::shared_ptr<EngineState> make_engine(WebKitWebView* view, GtkWindow* window,
                                         ResponseStore& responses) {
    auto state = std::make_shared<EngineState>();
    state->view = view;
    state->window = window;
    state->responses = &responses;
    // The engine objects point back at the state weakly: the state owns them.
    state->controller = std::make_shared<GtkController>(state);
    state->core = std::make_shared<GtkCoreWebView>(state);
    state->environment = std::make_shared<GtkEnvironment>();
    return state;
}

// Hands over the controller and environment; the web view is reached through the controller.
// Neither object keeps the state alive, so the caller must hold its own shared pointer, or later
// controller calls answer that the web view is gone.
engine::PlatformWebview platform_webview(const std::shared_ptr<EngineState>& state) {
    return engine::PlatformWebview{state->controller, state->environment};
}

// Stops at the first match, so the order of the filters does not matter. Filters for contexts
// other than Document and All are skipped, and with no filters the answer is false.
bool filters_documents(const EngineState& state, const std::string& uri) {
    for (const auto& filter : state.filters) {
        const bool documents = filter.context == engine::ResourceContext::Document ||
                               filter.context == engine::ResourceContext::All;
        if (documents && glob_matches(filter.pattern, uri)) {
            return true;
        }
    }
    return false;
}

bool dispatch_frame_navigation(const std::shared_ptr<EngineState>& state, const std::string& uri) {
    GtkNavigationArgs navigation(uri);
    call_each(state->frame_handlers, state->core.get(),
              static_cast<engine::NavigationStartingEventArgs*>(&navigation));
    return navigation.cancel;
}

// The order decides the outcome: a cancelled sub frame returns before the filters are looked at,
// so its resource handlers never run. A main frame skips the navigation step. No matching filter,
// or no response from the handlers, lets the request load normally.
DocumentAnswer dispatch_document(const std::shared_ptr<EngineState>& state,
                                 const DocumentQuestion& question, std::string& response_uri) {
    if (question.frame == FrameKind::Sub && dispatch_frame_navigation(state, question.uri)) {
        return DocumentAnswer::Cancel;
    }
    if (!filters_documents(*state, question.uri)) {
        return DocumentAnswer::Allow;
    }
    GtkResourceRequestedArgs resource(question.uri);
    call_each(state->resource_handlers, state->core.get(),
              static_cast<engine::WebResourceRequestedEventArgs*>(&resource));
    if (!resource.response) {
        return DocumentAnswer::Allow;
    }
    // The only path that writes response_uri, so callers should read it just for Refuse. The
    // response itself stays in the store until take is called with that address.
    response_uri = state->responses->put(std::move(resource.response));
    return DocumentAnswer::Refuse;
}

// Reports the kind unchanged; handlers have no way to answer, so nothing is returned.
void dispatch_process_failed(const std::shared_ptr<EngineState>& state, std::int32_t kind) {
    GtkProcessFailedArgs args(kind);
    call_each(state->failure_handlers, state->core.get(),
              static_cast<engine::ProcessFailedEventArgs*>(&args));
}

bool dispatch_key(const std::shared_ptr<EngineState>& state, const GdkEventKey& event) {
    const bool press = event.type == GDK_KEY_PRESS;
    // The tracker is updated before any early return, so it also knows keys that are not reported.
    // If a plain letter is held and Ctrl is then added, the next press event is reported as a
    // repeat. A release always yields true, since the key was down before it.
    const bool repeat = press ? state->keys.press(event.hardware_keycode)
                              : (state->keys.release(event.hardware_keycode), true);
    const bool control = (event.state & GDK_CONTROL_MASK) != 0;
    const bool alt = (event.state & GDK_MOD1_MASK) != 0;
    // Like WebView2, only accelerators are reported: keys pressed with Ctrl or Alt, and keys
    // that type no character (function keys, arrows, Escape ...).
    if (!control && !alt && gdk_keyval_to_unicode(event.keyval) != 0) {
        return false;
    }
    // Keys without a virtual key code cannot be described to the handlers, so they are left
    // unhandled.
    const std::uint32_t virtual_key = virtual_key_for(event.keyval);
    if (virtual_key == 0) {
        return false;
    }
    const bool system = is_system_key(event.keyval, alt);
    const std::int32_t kind =
        press
            ? (system ? engine::key_event_kind::SYSTEM_KEY_DOWN : engine::key_event_kind::KEY_DOWN)
            : (system ? engine::key_event_kind::SYSTEM_KEY_UP : engine::key_event_kind::KEY_UP);
    // The scan code for X11 key code 38, the A key on a PC keyboard, is 38 - 8 = 30. Codes below 8
    // give 0, because the unsigned subtraction would otherwise wrap to a huge number.
    engine::PhysicalKeyStatus status;
    // A held key arrives as separate press events, each counted once here; was_key_down is what
    // tells a repeat from a first press.
    status.repeat_count = 1;
    // X11 key codes are the evdev codes plus 8, and evdev codes are the PC scan codes for the
    // main block of keys.
    status.scan_code = event.hardware_keycode >= 8 ? event.hardware_keycode - 8u : 0u;
    status.is_menu_key_down = alt;
    status.was_key_down = repeat;
    status.is_key_released = !press;
    GtkKeyArgs args(kind, virtual_key, status, control);
    call_each(state->key_handlers, state->controller.get(),
              static_cast<engine::AcceleratorKeyPressedEventArgs*>(&args));
    return args.handled;
}

} // namespace framework::gtk
