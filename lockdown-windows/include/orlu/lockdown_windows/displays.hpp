#pragma once
// The display covers (black, topmost windows over every display but the exam window's) and the
// display signals.

#include "orlu/base/result.hpp"
#include "orlu/lockdown_windows/calls/displays.hpp"
#include "orlu/lockdown_windows/calls/windows.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace orlu::lockdown_windows {

inline constexpr std::string_view COVER_CLASS_NAME = "KestrovaLockwayDisplayCover";
inline constexpr std::string_view DISPLAYS_TARGET = "orlu_lockdown_windows::win32::displays";
inline constexpr std::string_view COVER_CLOSED = "a display cover was closed or hidden";

// The cover windows in monitor order. Destroying it destroys the windows.
class DisplayCovers {
public:
    DisplayCovers() = default;
    DisplayCovers(DisplayCalls& machine, std::vector<WindowId> windows)
        : m_machine(&machine), m_windows(std::move(windows)) {}
    DisplayCovers(DisplayCovers&& other) noexcept
        : m_machine(other.m_machine), m_windows(std::move(other.m_windows)) {
        other.m_windows.clear();
    }
    DisplayCovers& operator=(DisplayCovers&& other) noexcept;
    DisplayCovers(const DisplayCovers&) = delete;
    DisplayCovers& operator=(const DisplayCovers&) = delete;
    ~DisplayCovers() { destroy(); }

    [[nodiscard]] const std::vector<WindowId>& windows() const noexcept { return m_windows; }
    // Destroys every window, in order; a failure is warned about and the rest still go.
    void destroy() noexcept;

private:
    DisplayCalls* m_machine = nullptr;
    std::vector<WindowId> m_windows;
};

// A cover over every monitor but the exam window's. On a failed creation the covers made so far
// are destroyed.
Result<DisplayCovers> create_display_covers(DisplayCalls& machine,
                                            const std::vector<Rect>& monitors,
                                            const std::optional<Rect>& exam_monitor);
inline void destroy_covers(DisplayCovers& covers) {
    covers.destroy();
}
// Every cover still a window and visible; stops at the first that is not.
bool covers_intact(WindowCalls& machine, const DisplayCovers& covers);

// The active display paths when known, else the monitors when they can be read, else 0.
std::size_t count_displays(DisplayCalls& machine);
// More active paths than monitors; none when either cannot be read.
std::optional<bool> displays_mirrored(DisplayCalls& machine);

} // namespace orlu::lockdown_windows
