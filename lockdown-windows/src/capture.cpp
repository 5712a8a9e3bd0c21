#include "orlu/lockdown_windows/capture.hpp"

#include "orlu/base/log.hpp"

#include <fmt/format.h>

namespace orlu::lockdown_windows {

Result<void> exclude_from_capture(WindowCalls& machine, WindowId window) {
    if (auto set = machine.set_display_affinity(window, WDA_EXCLUDEFROMCAPTURE_AFFINITY); !set)
        return Error{set.error().text()};
    return check_capture_exclusion(machine, window);
}

Result<void> check_capture_exclusion(WindowCalls& machine, WindowId window) {
    auto affinity = machine.display_affinity(window);
    if (!affinity)
        return Error{affinity.error().text()};
    if (*affinity != WDA_EXCLUDEFROMCAPTURE_AFFINITY)
        return Error{fmt::format(
            "the window's display affinity is {:#x}, not WDA_EXCLUDEFROMCAPTURE", *affinity)};
    return {};
}

void allow_capture(WindowCalls& machine, WindowId window) {
    if (auto set = machine.set_display_affinity(window, WDA_NONE_AFFINITY); !set)
        ORLU_WARN(CAPTURE_TARGET, "could not let the window be captured again: {}",
                  set.error().system_error);
}

Result<void> set_topmost(WindowCalls& machine, WindowId window, Topmost topmost) {
    return machine.set_window_topmost(window, topmost).whole();
}

Result<void> take_foreground(WindowCalls& machine, WindowId window) {
    if (machine.is_iconic(window))
        machine.show_restored(window);
    const WindowId foreground = machine.foreground_window();
    const std::uint32_t foreground_thread =
        foreground != 0 ? machine.window_thread(foreground).thread_id : 0;
    const std::uint32_t own_thread = machine.current_thread_id();
    bool attached = false;
    if (foreground_thread != 0 && foreground_thread != own_thread)
        attached = machine.attach_thread_input(own_thread, foreground_thread, Attach::Attach);
    machine.bring_to_top(window);
    machine.set_foreground(window);
    if (attached)
        machine.attach_thread_input(own_thread, foreground_thread, Attach::Detach);
    if (machine.foreground_window() != window)
        return Error{std::string(FOREGROUND_REFUSED)};
    return {};
}

} // namespace orlu::lockdown_windows
