#include "orlu/lockdown_windows/watch.hpp"

#include "orlu/base/log.hpp"
#include "orlu/base/win32/utf16.hpp"
#include "orlu/lockdown_windows/capture.hpp"
#include "orlu/lockdown_windows/text.hpp"

#include <fmt/format.h>

namespace orlu::lockdown_windows {

void WatchState::watch_on(WindowId window) {
    m_queue.emplace();
    m_exam_window = window;
}

void WatchState::watch_off() {
    m_queue.reset();
}

void WatchState::push(WatchItem item) {
    if (m_queue)
        m_queue->push_back(item);
}

std::vector<WatchItem> WatchState::drain() {
    if (!m_queue)
        return {};
    std::vector<WatchItem> items;
    items.swap(*m_queue);
    return items;
}

bool WatchState::enter() noexcept {
    if (m_busy)
        return false;
    m_busy = true;
    return true;
}

WinEventHooks& WinEventHooks::operator=(WinEventHooks&& other) noexcept {
    if (this != &other) {
        release();
        m_machine = other.m_machine;
        m_hooks = std::move(other.m_hooks);
        other.m_hooks.clear();
        other.m_machine = nullptr;
    }
    return *this;
}

void WinEventHooks::release() noexcept {
    if (m_machine != nullptr)
        unhook_win_events(*m_machine, m_hooks);
    m_machine = nullptr;
}

void unhook_win_events(WindowCalls& machine, std::vector<std::uintptr_t>& hooks) {
    for (const auto hook : hooks)
        machine.unhook_win_event(hook);
    hooks.clear();
    machine.watch_state().watch_off();
}

Result<WinEventHooks> set_win_event_hooks(WindowCalls& machine) {
    std::vector<std::uintptr_t> hooks;
    for (const std::uint32_t event : {EVENT_SYSTEM_FOREGROUND_ID, EVENT_SYSTEM_DESKTOPSWITCH_ID}) {
        const auto hook = machine.set_win_event_hook(event);
        if (!hook) {
            unhook_win_events(machine, hooks);
            return Error{fmt::format("SetWinEventHook failed for event {:#x}", event)};
        }
        hooks.push_back(*hook);
    }
    return WinEventHooks(machine, std::move(hooks));
}

void on_foreground_event(WindowCalls& machine, WatchState& state) {
    if (!state.is_on() || !state.enter())
        return;
    const WindowId exam_window = state.exam_window();
    state.leave();
    const WindowId foreground = machine.foreground_window();
    if (foreground == 0 || foreground == exam_window ||
        machine.root_owner(foreground) == exam_window)
        return;
    const std::uint32_t pid = machine.window_thread(foreground).process_id;
    if (pid == machine.current_process_id())
        return;
    auto retake = set_topmost(machine, exam_window, Topmost::Yes);
    if (retake)
        retake = take_foreground(machine, exam_window);
    if (!retake)
        ORLU_DEBUG(WATCH_TARGET, "couldn't take the foreground back at once: {}",
                   retake.error().text);
    if (!state.enter())
        return;
    state.push(Foreground{pid});
    state.leave();
}

void on_desktop_switch(WatchState& state, bool secure) {
    if (!state.enter())
        return;
    state.push(DesktopSwitch{secure});
    state.leave();
}

bool desktop_is_secure(std::optional<std::u16string_view> name_buffer) {
    if (!name_buffer)
        return true;
    std::u16string_view name = *name_buffer;
    if (const auto zero = name.find(u'\0'); zero != std::u16string_view::npos)
        name = name.substr(0, zero);
    const auto decoded = base::win32::utf8_from_utf16_strict(name);
    return !decoded || !equals_ignoring_ascii_case(*decoded, "default");
}

} // namespace orlu::lockdown_windows
