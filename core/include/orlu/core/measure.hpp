#pragma once
// The nine protections a lockdown reports on. Their order is the order of every report.

#include <array>
#include <cstdint>
#include <string_view>

namespace orlu {

enum class Measure : std::uint8_t {
    CaptureExclusion,
    ForegroundEnforcement,
    ShortcutInterception,
    ProcessMonitor,
    PresentationOptions,
    ClipboardCleared,
    DisplayCover,
    AssessmentMode,
    AssistantsOff,
};

inline constexpr std::array<Measure, 9> ALL_MEASURES = {
    Measure::CaptureExclusion, Measure::ForegroundEnforcement, Measure::ShortcutInterception,
    Measure::ProcessMonitor,   Measure::PresentationOptions,   Measure::ClipboardCleared,
    Measure::DisplayCover,     Measure::AssessmentMode,        Measure::AssistantsOff,
};

// The measures the Windows lockdown applies; it walks this list whenever it sets all of them to
// one failure reason.
inline constexpr std::array<Measure, 6> WINDOWS_MEASURES = {
    Measure::CaptureExclusion, Measure::ForegroundEnforcement, Measure::ShortcutInterception,
    Measure::ProcessMonitor,   Measure::ClipboardCleared,      Measure::DisplayCover,
};

// "capture_exclusion", ... as written in the report's JSON and the integrity-events file.
std::string_view json_word(Measure measure) noexcept;
// "CaptureExclusion", ... as written in debug forms.
std::string_view variant_name(Measure measure) noexcept;

} // namespace orlu
