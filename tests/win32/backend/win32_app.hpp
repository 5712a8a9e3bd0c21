#pragma once
// An application on the Win32 backend with the stand-in engine. The test's thread runs the real
// loop; the test body runs on a driver thread that reaches the main thread through the framework
// and checks the windows with Win32 queries. Every wait is bounded.

#include "unit/framework/harness.hpp"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <framework/framework.hpp>
#include <framework/win32.hpp>
#include <framework/win32_stand_in.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace framework::testing {

inline constexpr auto WAIT_LIMIT = std::chrono::seconds(20);

// Polls `done` until it holds or the limit passes; answers done().
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = WAIT_LIMIT) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        Sleep(5);
    }
    return true;
}

class Win32App {
public:
    ProcessRecorder process;
    Context context = test_context();
    std::optional<App> app;

    // Builds the application, runs the loop on this thread and `body` on a driver thread; the
    // loop ends when the body has returned (or earlier, when the body makes it end).
    void run(Builder builder, const std::function<void(const App&)>& body,
             RunEventHandler extra = {}) {
        auto backend = win32::make_backend();
        ASSERT_TRUE(backend) << backend.error().text;
        auto built =
            builder.build(std::move(context), std::shared_ptr<Backend>(std::move(*backend)));
        ASSERT_TRUE(built) << built.error().text;
        app.emplace(built.value());
        std::thread driver;
        app->run([&](const App& handle, RunEvent& event) {
            record(event);
            if (extra)
                extra(handle, event);
            if (event.kind == RunEvent::Kind::Ready)
                driver = std::thread([this, &body] {
                    body(*app);
                    app->exit(0);
                });
        });
        if (driver.joinable())
            driver.join();
    }

    // Runs `task` on the main thread and answers its value.
    template <typename Task>
    auto on_main(Task task) -> decltype(task()) {
        using Value = decltype(task());
        struct Waiter {
            std::mutex lock;
            std::condition_variable done;
            std::optional<Value> value;
        };
        auto waiter = std::make_shared<Waiter>();
        auto posted = app->run_on_main_thread([waiter, task]() mutable {
            auto value = task();
            std::lock_guard guard(waiter->lock);
            waiter->value.emplace(std::move(value));
            waiter->done.notify_all();
        });
        EXPECT_TRUE(posted);
        std::unique_lock guard(waiter->lock);
        const bool answered =
            waiter->done.wait_for(guard, WAIT_LIMIT, [&] { return waiter->value.has_value(); });
        EXPECT_TRUE(answered) << "the main thread did not answer";
        if (!answered)
            std::abort(); // the task still holds references into the test
        return std::move(*waiter->value);
    }

    // Opens a window on the main thread; fails the test when it cannot.
    std::optional<WebviewWindow> open(WebviewWindowBuilder builder) {
        auto built = on_main([builder]() mutable { return builder.build(); });
        EXPECT_TRUE(built) << (built ? "" : built.error().text);
        if (!built)
            return std::nullopt;
        return built.value();
    }

    // The window's handle, as the framework gives it.
    HWND hwnd(const WebviewWindow& window) {
        auto handle = window.native_handle();
        EXPECT_TRUE(handle) << (handle ? "" : handle.error().text);
        if (!handle)
            return nullptr;
        EXPECT_EQ(handle->kind, NativeHandle::Kind::Win32);
        return reinterpret_cast<HWND>(handle->value);
    }

    // The stand-in engine of a window (use it on the main thread only).
    win32::StandInEngine* stand_in(const WebviewWindow& window) {
        HWND handle = hwnd(window);
        return on_main([handle] { return win32::StandInEngine::of(handle); });
    }

    // Every run event so far, as the framework's tests describe them.
    std::vector<std::string> events() const {
        std::lock_guard guard(m_lock);
        return m_events;
    }
    std::size_t count(const std::string& event) const {
        std::size_t n = 0;
        for (const auto& seen : events())
            n += seen == event ? 1 : 0;
        return n;
    }

private:
    void record(const RunEvent& event) {
        std::lock_guard guard(m_lock);
        m_events.push_back(HeadlessApp::describe(event));
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_events;
};

// An exam-like window: a local page at 720 by 700, centred.
inline WebviewWindowBuilder exam_window(const App& app, std::string label = "main") {
    WebviewWindowBuilder builder(app, std::move(label), WebviewUrl::app("index.html"));
    builder.title("Backend test").inner_size(720, 700).center();
    return builder;
}

inline DWORD style_of(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}
inline DWORD ex_style_of(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
}
inline RECT window_rect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}
inline RECT client_rect(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}
inline bool same_rect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::string describe_rect(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
           std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}
// Whether `first` comes before `second` in the top-level z-order.
inline bool above(HWND first, HWND second) {
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        if (window == first)
            return true;
        if (window == second)
            return false;
    }
    return false;
}
inline MONITORINFO monitor_of(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info;
}

} // namespace framework::testing
