#pragma once
// The page watch notices a page that does not finish loading: a watch armed when a page starts
// loading and still armed PAGE_LOAD_TIMEOUT later sends the exam window to the local page's
// not-loading state.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace framework {
class App;
}

namespace orlu::app {

inline constexpr std::chrono::seconds PAGE_LOAD_TIMEOUT{30};

// Managed state. The lock is held only to read or change the two fields.
class PageWatch {
public:
    static constexpr std::string_view STATE_NAME = "orlu_app::page_watch::PageWatch";

    PageWatch() = default;
    PageWatch(PageWatch&& other) noexcept;
    PageWatch& operator=(PageWatch&&) = delete;

    // Arms the application's watch, with its own thread, unless one is armed: the running watch
    // keeps its deadline.
    static void watch(const framework::App& app);
    // The generation armed now, or none when a watch was armed already.
    [[nodiscard]] std::optional<std::uint64_t> arm();
    // A page finished loading: whichever page armed the watch, it is disarmed.
    void disarm();
    // The watch of `generation` ends: true when it was still the armed one, which it disarms.
    [[nodiscard]] bool fire(std::uint64_t generation);

    [[nodiscard]] std::optional<std::uint64_t> armed() const;
    [[nodiscard]] std::uint64_t last_generation() const;

private:
    mutable std::mutex m_lock;
    std::optional<std::uint64_t> m_armed;
    std::uint64_t m_last_generation = 0;
};

// The body of a watch's thread: waits PAGE_LOAD_TIMEOUT, then posts show_not_loading when its
// generation is still armed.
void page_watch_timer(framework::App app, std::uint64_t generation);

// Main thread: sends the exam window to the not-loading page, unless leaving is already allowed.
void show_not_loading(const framework::App& app);

} // namespace orlu::app
