// The headless web engine: each engine object is a small fake that records its calls on the
// window's Engine and answers what the test configured.

#include "framework/headless_engine.hpp"

#include <algorithm>

namespace framework::headless {

using namespace framework::engine;

struct Engine::Objects {
    Engine* owner = nullptr; // cleared when the window's engine goes
    std::vector<WebResourceRequestedHandler> request_handlers;
    std::vector<NavigationStartingHandler> frame_navigation_handlers;
    std::vector<ProcessFailedHandler> process_failed_handlers;
    std::vector<AcceleratorKeyPressedHandler> accelerator_handlers;
    std::shared_ptr<Controller> controller;
    std::shared_ptr<Environment> environment;
    std::shared_ptr<CoreWebView> core;

    Status enter(std::string_view name) {
        if (!owner)
            return Status{CODE_E_UNEXPECTED, "the web view is gone"};
        return owner->enter(name);
    }
    bool without_object(std::string_view name) const {
        return owner && owner->without_object(name);
    }

    // Enters the named call and, when the test lets it go on, carries out its effect.
    template <typename Effect>
    Status call(std::string_view name, Effect&& effect) {
        auto status = enter(name);
        if (status.ok())
            effect();
        return status;
    }

    // An event's add call: the handler joins the list, and its token is its place there.
    template <typename Handler>
    Status add_handler(std::string_view name, std::vector<Handler>& handlers, Handler handler,
                       EventToken& token) {
        return call(name, [&] {
            handlers.push_back(std::move(handler));
            token.value = static_cast<std::int64_t>(handlers.size());
        });
    }
};

namespace {

using Shared = std::shared_ptr<Engine::Objects>;

class FakeSettings3 final : public Settings3 {
public:
    explicit FakeSettings3(Shared objects) : m_objects(std::move(objects)) {}

protected:
    Status set_are_browser_accelerator_keys_enabled_impl(bool enabled) override {
        return m_objects->call("put_AreBrowserAcceleratorKeysEnabled", [&] {
            m_objects->owner->browser_accelerator_keys_enabled = enabled;
        });
    }

private:
    Shared m_objects;
};

class FakeSettings4 final : public Settings4 {
public:
    explicit FakeSettings4(Shared objects) : m_objects(std::move(objects)) {}

protected:
    Status set_is_password_autosave_enabled_impl(bool enabled) override {
        return m_objects->call("put_IsPasswordAutosaveEnabled",
                               [&] { m_objects->owner->password_autosave_enabled = enabled; });
    }
    Status set_is_general_autofill_enabled_impl(bool enabled) override {
        return m_objects->call("put_IsGeneralAutofillEnabled",
                               [&] { m_objects->owner->general_autofill_enabled = enabled; });
    }

private:
    Shared m_objects;
};

class FakeSettings final : public Settings {
public:
    explicit FakeSettings(Shared objects) : m_objects(std::move(objects)) {}

protected:
    Status set_are_default_context_menus_enabled_impl(bool enabled) override {
        return m_objects->call("put_AreDefaultContextMenusEnabled",
                               [&] { m_objects->owner->default_context_menus_enabled = enabled; });
    }
    Status set_are_host_objects_allowed_impl(bool allowed) override {
        return m_objects->call("put_AreHostObjectsAllowed",
                               [&] { m_objects->owner->host_objects_allowed = allowed; });
    }
    Status query_settings3_impl(std::shared_ptr<Settings3>& out) override {
        auto status = m_objects->enter("QueryInterface(ICoreWebView2Settings3)");
        if (!status.ok())
            return status;
        if (!m_objects->owner->has_settings3)
            return Status{CODE_E_NOINTERFACE, {}};
        if (!m_objects->without_object("QueryInterface(ICoreWebView2Settings3)"))
            out = std::make_shared<FakeSettings3>(m_objects);
        return status;
    }
    Status query_settings4_impl(std::shared_ptr<Settings4>& out) override {
        auto status = m_objects->enter("QueryInterface(ICoreWebView2Settings4)");
        if (!status.ok())
            return status;
        if (!m_objects->owner->has_settings4)
            return Status{CODE_E_NOINTERFACE, {}};
        if (!m_objects->without_object("QueryInterface(ICoreWebView2Settings4)"))
            out = std::make_shared<FakeSettings4>(m_objects);
        return status;
    }

private:
    Shared m_objects;
};

class FakeCoreWebView22 final : public CoreWebView22 {
public:
    explicit FakeCoreWebView22(Shared objects) : m_objects(std::move(objects)) {}

protected:
    Status add_web_resource_requested_filter_with_request_source_kinds_impl(
        const std::string& uri, ResourceContext context, std::uint32_t source_kinds) override {
        return m_objects->call("AddWebResourceRequestedFilterWithRequestSourceKinds", [&] {
            m_objects->owner->filters.push_back(Engine::Filter{uri, context, source_kinds});
        });
    }

private:
    Shared m_objects;
};

class FakeCoreWebView final : public CoreWebView {
public:
    explicit FakeCoreWebView(Shared objects) : m_objects(std::move(objects)) {}

protected:
    Status settings_impl(std::shared_ptr<Settings>& out) override {
        auto status = m_objects->enter("get_Settings");
        if (status.ok() && !m_objects->without_object("get_Settings"))
            out = std::make_shared<FakeSettings>(m_objects);
        return status;
    }
    Status add_web_resource_requested_filter_impl(const std::string& uri,
                                                  ResourceContext context) override {
        return m_objects->call("AddWebResourceRequestedFilter", [&] {
            m_objects->owner->filters.push_back(Engine::Filter{uri, context, std::nullopt});
        });
    }
    Status query_webview22_impl(std::shared_ptr<CoreWebView22>& out) override {
        auto status = m_objects->enter("QueryInterface(ICoreWebView2_22)");
        if (!status.ok())
            return status;
        if (!m_objects->owner->has_webview22)
            return Status{CODE_E_NOINTERFACE, {}};
        if (!m_objects->without_object("QueryInterface(ICoreWebView2_22)"))
            out = std::make_shared<FakeCoreWebView22>(m_objects);
        return status;
    }
    Status add_web_resource_requested_impl(WebResourceRequestedHandler handler,
                                           EventToken& token) override {
        return m_objects->add_handler("add_WebResourceRequested", m_objects->request_handlers,
                                      std::move(handler), token);
    }
    Status add_frame_navigation_starting_impl(NavigationStartingHandler handler,
                                              EventToken& token) override {
        return m_objects->add_handler("add_FrameNavigationStarting",
                                      m_objects->frame_navigation_handlers, std::move(handler),
                                      token);
    }
    Status add_process_failed_impl(ProcessFailedHandler handler, EventToken& token) override {
        return m_objects->add_handler("add_ProcessFailed", m_objects->process_failed_handlers,
                                      std::move(handler), token);
    }
    Status reload_impl() override {
        return m_objects->call("Reload", [&] { ++m_objects->owner->reloads; });
    }

private:
    Shared m_objects;
};

class FakeController final : public Controller {
public:
    explicit FakeController(Shared objects) : m_objects(std::move(objects)) {}

protected:
    Status core_webview2_impl(std::shared_ptr<CoreWebView>& out) override {
        auto status = m_objects->enter("get_CoreWebView2");
        if (status.ok() && !m_objects->without_object("get_CoreWebView2"))
            out = m_objects->core;
        return status;
    }
    Status zoom_factor_impl(double& out) override {
        return m_objects->call("get_ZoomFactor", [&] { out = m_objects->owner->zoom_factor; });
    }
    Status set_zoom_factor_impl(double factor) override {
        return m_objects->call("put_ZoomFactor", [&] { m_objects->owner->zoom_factor = factor; });
    }
    Status add_accelerator_key_pressed_impl(AcceleratorKeyPressedHandler handler,
                                            EventToken& token) override {
        return m_objects->add_handler("add_AcceleratorKeyPressed", m_objects->accelerator_handlers,
                                      std::move(handler), token);
    }

private:
    Shared m_objects;
};

class FakeEnvironment final : public Environment {
public:
    explicit FakeEnvironment(Shared objects) : m_objects(std::move(objects)) {}

protected:
    Status browser_version_string_impl(std::string& out) override {
        return m_objects->call("get_BrowserVersionString",
                               [&] { out = m_objects->owner->browser_version; });
    }
    Status create_web_resource_response_impl(std::optional<std::vector<std::uint8_t>> content,
                                             int status_code, const std::string& reason_phrase,
                                             const std::string& headers,
                                             std::shared_ptr<WebResourceResponse>& out) override {
        auto status = m_objects->enter("CreateWebResourceResponse");
        if (status.ok() && !m_objects->without_object("CreateWebResourceResponse"))
            out = std::make_shared<WebResourceResponse>(
                WebResourceResponse{std::move(content), status_code, reason_phrase, headers});
        return status;
    }

private:
    Shared m_objects;
};

class FakeRequest final : public WebResourceRequest {
public:
    FakeRequest(Shared objects, std::string uri)
        : m_objects(std::move(objects)), m_uri(std::move(uri)) {}

protected:
    Status uri_impl(std::string& out) override {
        return m_objects->call("get_Uri", [&] { out = m_uri; });
    }

private:
    Shared m_objects;
    std::string m_uri;
};

class FakeRequestArgs final : public WebResourceRequestedEventArgs {
public:
    FakeRequestArgs(Shared objects, std::string uri)
        : m_objects(std::move(objects)), m_uri(std::move(uri)) {}
    std::shared_ptr<WebResourceResponse> response;

protected:
    Status request_impl(std::shared_ptr<WebResourceRequest>& out) override {
        auto status = m_objects->enter("get_Request");
        if (status.ok() && !m_objects->without_object("get_Request"))
            out = std::make_shared<FakeRequest>(m_objects, m_uri);
        return status;
    }
    Status set_response_impl(std::shared_ptr<WebResourceResponse> given) override {
        return m_objects->call("put_Response", [&] { response = std::move(given); });
    }

private:
    Shared m_objects;
    std::string m_uri;
};

class FakeNavigationArgs final : public NavigationStartingEventArgs {
public:
    FakeNavigationArgs(Shared objects, std::string uri)
        : m_objects(std::move(objects)), m_uri(std::move(uri)) {}
    bool cancelled = false;

protected:
    Status uri_impl(std::string& out) override {
        return m_objects->call("get_Uri", [&] { out = m_uri; });
    }
    Status set_cancel_impl(bool cancel) override {
        return m_objects->call("put_Cancel", [&] { cancelled = cancel; });
    }

private:
    Shared m_objects;
    std::string m_uri;
};

class FakeProcessFailedArgs final : public ProcessFailedEventArgs {
public:
    FakeProcessFailedArgs(Shared objects, std::int32_t kind)
        : m_objects(std::move(objects)), m_kind(kind) {}

protected:
    Status process_failed_kind_impl(std::int32_t& out) override {
        return m_objects->call("get_ProcessFailedKind", [&] { out = m_kind; });
    }

private:
    Shared m_objects;
    std::int32_t m_kind;
};

class FakeAcceleratorArgs final : public AcceleratorKeyPressedEventArgs {
public:
    FakeAcceleratorArgs(Shared objects, std::int32_t kind, std::uint32_t key, bool control,
                        bool was_down)
        : m_objects(std::move(objects)), m_kind(kind), m_key(key), m_control(control),
          m_was_down(was_down) {}
    bool handled = false;

protected:
    Status key_event_kind_impl(std::int32_t& out) override {
        return m_objects->call("get_KeyEventKind", [&] { out = m_kind; });
    }
    Status virtual_key_impl(std::uint32_t& out) override {
        return m_objects->call("get_VirtualKey", [&] { out = m_key; });
    }
    Status physical_key_status_impl(PhysicalKeyStatus& out) override {
        auto status = m_objects->enter("get_PhysicalKeyStatus");
        if (status.ok()) {
            out = PhysicalKeyStatus{};
            out.repeat_count = m_was_down ? 2 : 1;
            out.was_key_down = m_was_down;
        }
        return status;
    }
    Status set_handled_impl(bool value) override {
        return m_objects->call("put_Handled", [&] { handled = value; });
    }
    bool control_key_down_impl() override {
        (void)m_objects->enter("GetKeyState(VK_CONTROL)");
        return m_control;
    }

private:
    Shared m_objects;
    std::int32_t m_kind;
    std::uint32_t m_key;
    bool m_control;
    bool m_was_down;
};

} // namespace

Engine::Engine() : m_objects(std::make_shared<Objects>()) {
    m_objects->owner = this;
    m_objects->core = std::make_shared<FakeCoreWebView>(m_objects);
    m_objects->controller = std::make_shared<FakeController>(m_objects);
    m_objects->environment = std::make_shared<FakeEnvironment>(m_objects);
}

Engine::~Engine() {
    // Handlers hold objects that hold this state; break the ring and let late calls fail.
    m_objects->owner = nullptr;
    m_objects->request_handlers.clear();
    m_objects->frame_navigation_handlers.clear();
    m_objects->process_failed_handlers.clear();
    m_objects->accelerator_handlers.clear();
    m_objects->core.reset();
    m_objects->controller.reset();
    m_objects->environment.reset();
}

void Engine::fail_call(std::string name, Code code, std::string message) {
    m_failures[std::move(name)] = Status{code, std::move(message)};
}

void Engine::answer_without_object(std::string name) {
    m_without_object.insert(std::move(name));
}

void Engine::clear_failures() {
    m_failures.clear();
    m_without_object.clear();
}

Status Engine::enter(std::string_view name) {
    calls.emplace_back(name);
    if (auto it = m_failures.find(name); it != m_failures.end())
        return it->second;
    return Status{};
}

bool Engine::without_object(std::string_view name) const {
    return m_without_object.contains(name);
}

PlatformWebview Engine::platform_webview() const {
    return PlatformWebview{m_objects->controller, m_objects->environment};
}

std::size_t Engine::handler_count(std::string_view event) const {
    if (event == "WebResourceRequested")
        return m_objects->request_handlers.size();
    if (event == "FrameNavigationStarting")
        return m_objects->frame_navigation_handlers.size();
    if (event == "ProcessFailed")
        return m_objects->process_failed_handlers.size();
    if (event == "AcceleratorKeyPressed")
        return m_objects->accelerator_handlers.size();
    return 0;
}

Engine::RequestOutcome Engine::request_document(std::string uri) {
    RequestOutcome outcome;
    const bool filtered = std::any_of(filters.begin(), filters.end(), [](const Filter& filter) {
        return filter.uri == "*" && (filter.context == ResourceContext::Document ||
                                     filter.context == ResourceContext::All);
    });
    if (!filtered)
        return outcome;
    auto handlers = m_objects->request_handlers;
    for (auto& handler : handlers) {
        FakeRequestArgs args(m_objects, uri);
        outcome.code = handler(m_objects->core.get(), &args);
        if (args.response)
            outcome.response = args.response;
    }
    return outcome;
}

Engine::NavigationOutcome Engine::start_frame_navigation(std::string uri) {
    NavigationOutcome outcome;
    auto handlers = m_objects->frame_navigation_handlers;
    for (auto& handler : handlers) {
        FakeNavigationArgs args(m_objects, uri);
        outcome.code = handler(m_objects->core.get(), &args);
        outcome.cancelled = outcome.cancelled || args.cancelled;
    }
    return outcome;
}

Code Engine::fail_process(std::int32_t kind) {
    Code code = CODE_OK;
    auto handlers = m_objects->process_failed_handlers;
    for (auto& handler : handlers) {
        FakeProcessFailedArgs args(m_objects, kind);
        code = handler(m_objects->core.get(), &args);
    }
    return code;
}

Code Engine::fail_process_without_sender(std::int32_t kind) {
    Code code = CODE_OK;
    auto handlers = m_objects->process_failed_handlers;
    for (auto& handler : handlers) {
        FakeProcessFailedArgs args(m_objects, kind);
        code = handler(nullptr, &args);
    }
    return code;
}

Engine::KeyOutcome Engine::press_accelerator_key(std::int32_t kind, std::uint32_t virtual_key,
                                                 bool control_down, bool was_key_down) {
    KeyOutcome outcome;
    auto handlers = m_objects->accelerator_handlers;
    for (auto& handler : handlers) {
        FakeAcceleratorArgs args(m_objects, kind, virtual_key, control_down, was_key_down);
        outcome.code = handler(m_objects->controller.get(), &args);
        outcome.handled = outcome.handled || args.handled;
    }
    return outcome;
}

} // namespace framework::headless
