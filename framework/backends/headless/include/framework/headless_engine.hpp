#pragma once
// The headless web engine: a scriptable fake of the engine objects, in a library of its own so that
// a platform backend can host it (the Win32 backend's stand-in engine) without linking the headless
// backend.

#include "framework/engine.hpp"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace framework::headless {

// The fake web engine of one window. Call names are the engine's own ("get_Settings",
// "put_ZoomFactor", ...); a call can be made to fail or to succeed without an object.
class Engine {
public:
    Engine();
    ~Engine();

    // Configuration.
    std::string browser_version = "120.0.2210.91";
    bool has_webview22 = true;
    bool has_settings3 = true;
    bool has_settings4 = true;
    void fail_call(std::string name, engine::Code code, std::string message = {});
    // The call succeeds but hands back no object.
    void answer_without_object(std::string name);
    void clear_failures();

    // What the shell did.
    std::vector<std::string> calls; // every call's name, in order
    std::optional<bool> default_context_menus_enabled;
    std::optional<bool> host_objects_allowed;
    std::optional<bool> browser_accelerator_keys_enabled;
    std::optional<bool> password_autosave_enabled;
    std::optional<bool> general_autofill_enabled;
    struct Filter {
        std::string uri;
        engine::ResourceContext context = engine::ResourceContext::All;
        std::optional<std::uint32_t> source_kinds; // set by the newer filter call
    };
    std::vector<Filter> filters;
    double zoom_factor = 1.0;
    int reloads = 0;

    // Raising events; each answers what the handlers did.
    struct RequestOutcome {
        engine::Code code = engine::CODE_OK;
        std::shared_ptr<engine::WebResourceResponse> response; // none: left alone
    };
    RequestOutcome request_document(std::string uri);
    struct NavigationOutcome {
        engine::Code code = engine::CODE_OK;
        bool cancelled = false;
    };
    NavigationOutcome start_frame_navigation(std::string uri);
    engine::Code fail_process(std::int32_t kind);
    struct KeyOutcome {
        engine::Code code = engine::CODE_OK;
        bool handled = false;
    };
    KeyOutcome press_accelerator_key(std::int32_t kind, std::uint32_t virtual_key,
                                     bool control_down = false, bool was_key_down = false);
    // Events with missing sender or arguments.
    engine::Code fail_process_without_sender(std::int32_t kind);

    [[nodiscard]] std::size_t handler_count(std::string_view event) const;
    [[nodiscard]] engine::PlatformWebview platform_webview() const;

    // Internal: used by the fake's objects.
    struct Objects;
    [[nodiscard]] engine::Status enter(std::string_view name);
    [[nodiscard]] bool without_object(std::string_view name) const;

private:
    std::shared_ptr<Objects> m_objects;
    std::map<std::string, engine::Status, std::less<>> m_failures;
    std::set<std::string, std::less<>> m_without_object;
};

} // namespace framework::headless
