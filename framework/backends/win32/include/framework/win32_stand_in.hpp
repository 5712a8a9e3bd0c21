#pragma once
// The stand-in web engine: the headless engine's objects living in a real child window, for
// builds and tests without a real engine. It never ships in a product.
//
// What it does by itself: it paints a plain background whose colour depends on the page's origin,
// with the page's address on it; it loads what the program navigates to (the navigation handler
// first, then the load's start and, unless loads are stalled, its end; pages on the local origins
// are fetched from the core); it turns the real key messages of its window into the
// AcceleratorKeyPressed event with their virtual-key codes, and then carries out the browser keys
// an engine would (F5 and Ctrl+R reload; with the zoom keys on, Ctrl with plus, minus or 0 zoom)
// unless a handler marked the key handled or the settings turned browser keys off.
//
// What a test does through it (act as the page, raise the engine's events): every call below, on
// the main thread. `of` finds the stand-in of a framework window by its native handle.

#include "framework/backend.hpp"
#include "framework/headless_engine.hpp"
#include "framework/win32.hpp"

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework::win32 {

// The stand-in engine for make_backend: application pages on the local http origin, page
// messages through window.chrome.webview.postMessage as a real engine's would be.
[[nodiscard]] EngineKind stand_in_engine();

// The Win32 backend with the stand-in engine: what a test build's main hands to the application.
// Call on the thread that will run the loop.
[[nodiscard]] orlu::Result<std::unique_ptr<Backend>> make_backend();

class StandInEngine final : public WebEngine {
public:
    // The stand-in of the framework window with this handle; none for another window.
    [[nodiscard]] static StandInEngine* of(HWND framework_window) noexcept;

    explicit StandInEngine(const EngineSetup& setup);
    ~StandInEngine() override;
    orlu::Result<void> open();

    // The engine objects and their events: request_document, start_frame_navigation,
    // fail_process, press_accelerator_key, and what the shell set (settings, filters, zoom).
    [[nodiscard]] headless::Engine& engine() noexcept { return m_engine; }
    [[nodiscard]] HWND child_window() const noexcept { return m_child; }

    // Acting as the page.
    bool start_navigation(std::string url); // asks the navigation handler; true when allowed
    void start_load(std::string url);       // the address changes; the load's start is reported
    void finish_load(std::string url);      // the load's end
    bool load(std::string url);             // all three, while the handler allows it
    NewWindowResponse request_new_window(std::string url, NewWindowFeatures features = {});
    bool request_download(std::string url);
    void finish_download(std::string url, bool success);
    // Sends one text as the page bridge would, attributed to `page_url`.
    void send_ipc_text(std::string_view text, std::string_view page_url);
    // Calls a command as a page at `page_url` would, with JSON arguments; answers the call's id.
    std::uint64_t invoke(std::string_view page_url, std::string_view command,
                         std::string_view args_json = "{}");
    struct Answer {
        bool ok = false;
        std::string value; // JSON: the resolved value, or the rejection's text as a string
    };
    [[nodiscard]] std::optional<Answer> answer(std::uint64_t id) const;
    // Loads the program starts finish by themselves unless stalled.
    void set_loads_finish(bool finish) noexcept { m_loads_finish = finish; }

    // What the program did.
    [[nodiscard]] const std::string& address() const noexcept { return m_address; }
    [[nodiscard]] const std::vector<std::string>& navigations() const noexcept {
        return m_navigations;
    }
    [[nodiscard]] const std::vector<std::string>& evaluated_scripts() const noexcept {
        return m_scripts;
    }
    [[nodiscard]] const std::vector<InitScript>& injected_scripts() const noexcept;
    [[nodiscard]] int reloads() const noexcept { return m_reloads; }
    [[nodiscard]] double zoom() const noexcept { return m_zoom; }
    // The status the core answered for the last local page loaded; none for other pages.
    [[nodiscard]] std::optional<int> local_status() const noexcept { return m_local_status; }

    // WebEngine
    orlu::Result<void> navigate(std::string_view url) override;
    orlu::Result<void> eval(std::string_view script) override;
    orlu::Result<void> reload() override;
    orlu::Result<void> set_zoom(double factor) override;
    orlu::Result<std::string> url() override;
    std::optional<engine::PlatformWebview> platform_webview() override;
    void resize(const RECT& bounds) noexcept override;
    void focus() noexcept override;
    bool deliver_ipc_answer(std::uint64_t id, bool ok, std::string_view value) override;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam,
                                      LPARAM lparam) noexcept;
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    void key(UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    void paint() noexcept;
    void begin_load(const std::string& url);

    EngineSetup m_setup;
    headless::Engine m_engine;
    HWND m_child = nullptr;
    bool m_ready = false;
    bool m_loads_finish = true;
    std::string m_address;
    std::vector<std::string> m_navigations;
    std::deque<std::string> m_pending; // navigations not started yet
    std::vector<std::string> m_scripts;
    std::uint64_t m_next_call = 1;
    std::vector<std::pair<std::uint64_t, Answer>> m_answers;
    int m_reloads = 0;
    double m_zoom = 1.0;
    std::optional<int> m_local_status;
};

} // namespace framework::win32
