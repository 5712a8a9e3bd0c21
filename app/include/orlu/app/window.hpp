#pragma once
// The exam window: the shell's one web-view window, its frame in each mode, and the four window
// handlers that keep the candidate inside the exam and drive the page watch.

#include <cstdint>
#include <framework/app.hpp>
#include <framework/window.hpp>
#include <memory>
#include <optional>
#include <orlu/app/events.hpp>
#include <orlu/core/config.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orlu::app {

enum class ExamWindowMode : std::uint8_t {
    Plain = 0,    // the lockdown is off: an ordinary window
    Briefing = 1, // the lockdown is on and the candidate reads the briefing first
    Locked = 2,   // the lockdown is on: borderless full screen from the first frame
};

inline constexpr std::string_view EXAM_WINDOW_LABEL = "exam";
inline constexpr std::string_view LOCAL_PAGE = "index.html";

// Creates the exam window on the local page, in `mode`'s frame, with the page script and the four
// handlers. Main thread, once.
[[nodiscard]] orlu::Result<framework::WebviewWindow>
create_exam_window(const framework::App& app, const Config& config, const ShellOptions& options,
                   ExamWindowMode mode, std::string page_script, EventsWriter events);

// The exam window, or none once it is gone. Any thread.
std::optional<framework::WebviewWindow> exam_window(const framework::App& app);

// The local page with `query` (taken as it is): "http://<local host>/index.html?<query>".
Url local_page_url(std::string_view query);

// A main-frame navigation: false cancels it (the policy blocks it; it is recorded).
bool on_navigation(const FrontendSettings& frontend, const EventsWriter& events,
                   std::string_view url);
// Every new window is refused and recorded.
framework::NewWindowResponse on_new_window(const EventsWriter& events, std::string_view url);
// Every download is refused; one about to start is recorded.
bool on_download(const EventsWriter& events, const framework::DownloadEvent& event);
// Logs the load, arms or disarms the page watch, and on a frontend origin raises the phase to
// Ready and hands over the launch id.
void on_page_load(const framework::App& app, const std::vector<std::string>& frontend_origins,
                  const framework::WebviewWindow& window, std::string_view url,
                  framework::PageLoadEvent event);

// The address as page loads are logged: a local page whole, any other without its query, or
// without its fragment when it has no query.
std::string page_load_address(const Url& url);

// The origin's ASCII serialization ("null" for an opaque origin).
std::string page_origin(const Url& url);

// An application handle that does not keep the application alive: handlers the window holds use
// it, so that the window and the application do not hold each other.
class AppRef {
public:
    explicit AppRef(const framework::App& app) : m_state(app.inner()) {}
    [[nodiscard]] std::optional<framework::App> lock() const;

private:
    std::weak_ptr<framework::detail::AppState> m_state;
};

} // namespace orlu::app
