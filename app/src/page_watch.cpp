/*
 * Shows a local page when no load has finished within PAGE_LOAD_TIMEOUT. Each watch is a detached
 * thread that sleeps once and then asks fire whether its generation is still armed. Arming gives
 * out a new number and disarming clears it, so a sleeping thread needs no cancelling: it wakes,
 * finds its number gone and ends. The mutex guards both fields, as the timer threads and other
 * callers share them.
 */
#include "orlu/base/log.hpp"
#include "thread_name.hpp"

#include <framework/app.hpp>
#include <framework/detached_thread.hpp>
#include <orlu/app/page_watch.hpp>
#include <orlu/app/session.hpp>
#include <orlu/app/window.hpp>
#include <orlu/core/clock.hpp>
#include <thread>

namespace orlu::app {

namespace {

constexpr std::string_view TARGET = "orlu_app::page_watch";

} // namespace

// Only the source is locked, as no other thread can know the object under construction. The mutex
// isn't moved; the new object has its own.
PageWatch::PageWatch(PageWatch&& other) noexcept {
    std::lock_guard guard(other.m_lock);
    m_armed = other.m_armed;
    m_last_generation = other.m_last_generation;
}

std::optional<std::uint64_t> PageWatch::arm() {
    std::lock_guard guard(m_lock);
    if (m_armed)
        return std::nullopt;
    // Counting up before storing makes the first generation 1 and keeps a number from being given
    // out twice.
    m_armed = ++m_last_generation;
    return m_armed;
}

void PageWatch::watch(const framework::App& app) {
    const std::optional<std::uint64_t> armed = app.state<PageWatch>().arm();
    if (!armed)
        return;
    const std::uint64_t generation = *armed;
    try {
        // The thread holds its own copy of the handle, because the caller's reference may end long
        // before the sleep does.
        framework::start_detached([app, generation] {
            set_current_thread_name("orlu-page-watch");
            page_watch_timer(app, generation);
        });
    } catch (const std::exception& error) {
        // The generation stays armed: no watch runs until a finished load disarms it.
        ORLU_ERROR(TARGET, "could not wait for the page to load: {}", error.what());
    }
}

void PageWatch::disarm() {
    std::lock_guard guard(m_lock);
    m_armed.reset();
}

bool PageWatch::fire(std::uint64_t generation) {
    std::lock_guard guard(m_lock);
    // An empty optional differs from any number, so a disarmed watch fails here too. If generation
    // 1 was disarmed and 2 armed, the first timer compares 2 with 1 and leaves the second watch
    // alone.
    if (m_armed != generation)
        return false;
    m_armed.reset();
    return true;
}

std::optional<std::uint64_t> PageWatch::armed() const {
    std::lock_guard guard(m_lock);
    return m_armed;
}

std::uint64_t PageWatch::last_generation() const {
    std::lock_guard guard(m_lock);
    return m_last_generation;
}

void page_watch_timer(framework::App app, std::uint64_t generation) {
    clock::sleep_for(PAGE_LOAD_TIMEOUT);
    if (!app.state<PageWatch>().fire(generation))
        return;
    auto posted = app.run_on_main_thread([app] { show_not_loading(app); });
    if (!posted)
        ORLU_ERROR(TARGET, "could not reach the main thread to say Kestrova isn't loading: {}",
                   posted.error().text);
}

void show_not_loading(const framework::App& app) {
    // Checked here and not only in the timer, since the phase can change before this task runs.
    // Once exit is allowed, a refusal page may be showing, and navigating would replace it.
    const SessionPhase phase = app.state<SessionState>().phase();
    if (phase == SessionPhase::ExitAllowed || phase == SessionPhase::Quitting)
        return;
    ORLU_WARN(TARGET, "no page finished loading within {}s; saying Kestrova isn't loading",
              PAGE_LOAD_TIMEOUT.count());
    const std::optional<framework::WebviewWindow> window = exam_window(app);
    if (!window)
        return;
    if (auto done = window->navigate(std::string(local_page_url("not-loading").get_href())); !done)
        ORLU_ERROR(TARGET, "could not say Kestrova isn't loading: {}", done.error().text);
}

} // namespace orlu::app
