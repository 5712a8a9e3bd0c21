#include "orlu/lockdown_windows/displays.hpp"

#include "orlu/base/log.hpp"

#include <fmt/format.h>

namespace orlu::lockdown_windows {

DisplayCovers& DisplayCovers::operator=(DisplayCovers&& other) noexcept {
    if (this != &other) {
        destroy();
        m_machine = other.m_machine;
        m_windows = std::move(other.m_windows);
        other.m_windows.clear();
    }
    return *this;
}

void DisplayCovers::destroy() noexcept {
    std::vector<WindowId> windows;
    windows.swap(m_windows);
    if (m_machine == nullptr)
        return;
    for (const WindowId window : windows) {
        if (auto destroyed = m_machine->destroy_window(window); !destroyed)
            ORLU_WARN(DISPLAYS_TARGET, "could not remove a display cover: {}",
                      destroyed.error().system_error);
    }
}

Result<DisplayCovers> create_display_covers(DisplayCalls& machine,
                                            const std::vector<Rect>& monitors,
                                            const std::optional<Rect>& exam_monitor) {
    if (!exam_monitor)
        return Error{"could not tell which display the exam window is on"};
    ORLU_TRY(machine.register_cover_class().whole());
    std::vector<WindowId> made;
    for (const Rect& monitor : monitors) {
        if (monitor == *exam_monitor)
            continue;
        auto window = machine.create_cover_window(monitor);
        if (!window) {
            DisplayCovers partial(machine, std::move(made));
            partial.destroy();
            return Error{window.error().text()};
        }
        made.push_back(*window);
    }
    return DisplayCovers(machine, std::move(made));
}

bool covers_intact(WindowCalls& machine, const DisplayCovers& covers) {
    for (const WindowId window : covers.windows()) {
        if (!machine.is_window(window) || !machine.is_window_visible(window))
            return false;
    }
    return true;
}

std::size_t count_displays(DisplayCalls& machine) {
    if (const auto paths = machine.active_display_paths())
        return *paths;
    if (auto monitors = machine.monitor_rects())
        return monitors->size();
    return 0;
}

std::optional<bool> displays_mirrored(DisplayCalls& machine) {
    const auto paths = machine.active_display_paths();
    if (!paths)
        return std::nullopt;
    auto monitors = machine.monitor_rects();
    if (!monitors)
        return std::nullopt;
    return *paths > monitors->size();
}

} // namespace orlu::lockdown_windows
