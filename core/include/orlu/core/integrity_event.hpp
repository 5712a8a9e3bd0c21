#pragma once
// An integrity event is one observation the shell makes during a sitting. Each kind is a small
// struct carrying its JSON word and debug name; the variant's index is the kind's fixed number.

#include "orlu/core/measure.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orlu {

enum class InterruptionReason : std::uint8_t { ScreenLocked, UserSwitched, SecureScreen };

enum class WebViewFailure : std::uint8_t {
    PageEnded,
    PageUnresponsive,
    FrameEnded,
    GraphicsEnded,
    BrowserEnded,
    HelperEnded,
};

enum class PageAction : std::uint8_t { Paste, Drop, FilePicker, Print, Save, Open };

std::string_view json_word(InterruptionReason reason) noexcept;
std::string_view variant_name(InterruptionReason reason) noexcept;
std::string_view json_word(WebViewFailure failure) noexcept;
std::string_view variant_name(WebViewFailure failure) noexcept;
std::string_view json_word(PageAction action) noexcept;
std::string_view variant_name(PageAction action) noexcept;

// The page reports a blocked action by its JSON word; anything else is not an action.
std::optional<PageAction> parse_page_action(std::string_view word) noexcept;

namespace event {

#define ORLU_EVENT_KIND(name_, word_)                                                              \
    static constexpr std::string_view NAME = name_;                                                \
    static constexpr std::string_view WORD = word_

struct FocusLost {
    ORLU_EVENT_KIND("FocusLost", "focus_lost");
    std::string application;
    bool operator==(const FocusLost&) const = default;
};
struct ProcessClosed {
    ORLU_EVENT_KIND("ProcessClosed", "process_closed");
    std::string name;
    bool closed = false;
    bool operator==(const ProcessClosed&) const = default;
};
struct DisplayCountChanged {
    ORLU_EVENT_KIND("DisplayCountChanged", "display_count_changed");
    std::uint64_t count = 0;
    bool operator==(const DisplayCountChanged&) const = default;
};
struct MeasureLost {
    ORLU_EVENT_KIND("MeasureLost", "measure_lost");
    Measure measure = Measure::CaptureExclusion;
    std::string reason;
    bool operator==(const MeasureLost&) const = default;
};
struct NavigationBlocked {
    ORLU_EVENT_KIND("NavigationBlocked", "navigation_blocked");
    std::string url;
    bool operator==(const NavigationBlocked&) const = default;
};
struct NewWindowBlocked {
    ORLU_EVENT_KIND("NewWindowBlocked", "new_window_blocked");
    std::string url;
    bool operator==(const NewWindowBlocked&) const = default;
};
struct DownloadBlocked {
    ORLU_EVENT_KIND("DownloadBlocked", "download_blocked");
    std::string url;
    bool operator==(const DownloadBlocked&) const = default;
};
struct PageActionBlocked {
    ORLU_EVENT_KIND("PageActionBlocked", "page_action_blocked");
    PageAction action = PageAction::Paste;
    bool operator==(const PageActionBlocked&) const = default;
};
struct ExamInterrupted {
    ORLU_EVENT_KIND("ExamInterrupted", "exam_interrupted");
    InterruptionReason reason = InterruptionReason::SecureScreen;
    bool operator==(const ExamInterrupted&) const = default;
};
struct ExamResumed {
    ORLU_EVENT_KIND("ExamResumed", "exam_resumed");
    InterruptionReason reason = InterruptionReason::SecureScreen;
    bool operator==(const ExamResumed&) const = default;
};
struct ShellPaused {
    ORLU_EVENT_KIND("ShellPaused", "shell_paused");
    std::uint64_t seconds = 0;
    bool operator==(const ShellPaused&) const = default;
};
struct OverlayShown {
    ORLU_EVENT_KIND("OverlayShown", "overlay_shown");
    std::string application;
    bool operator==(const OverlayShown&) const = default;
};
struct RemoteSessionChanged {
    ORLU_EVENT_KIND("RemoteSessionChanged", "remote_session_changed");
    bool active = false;
    bool operator==(const RemoteSessionChanged&) const = default;
};
struct DisplayMirroringChanged {
    ORLU_EVENT_KIND("DisplayMirroringChanged", "display_mirroring_changed");
    bool mirrored = false;
    bool operator==(const DisplayMirroringChanged&) const = default;
};
struct ClipboardImageCleared {
    ORLU_EVENT_KIND("ClipboardImageCleared", "clipboard_image_cleared");
    bool operator==(const ClipboardImageCleared&) const = default;
};
struct InjectedInput {
    ORLU_EVENT_KIND("InjectedInput", "injected_input");
    bool operator==(const InjectedInput&) const = default;
};
struct WebViewFailed {
    ORLU_EVENT_KIND("WebViewFailed", "web_view_failed");
    WebViewFailure failure = WebViewFailure::PageEnded;
    bool operator==(const WebViewFailed&) const = default;
};

#undef ORLU_EVENT_KIND

} // namespace event

// The alternatives are in the kinds' fixed order: producers and the writer agree on it.
using IntegrityEvent =
    std::variant<event::FocusLost, event::ProcessClosed, event::DisplayCountChanged,
                 event::MeasureLost, event::NavigationBlocked, event::NewWindowBlocked,
                 event::DownloadBlocked, event::PageActionBlocked, event::ExamInterrupted,
                 event::ExamResumed, event::ShellPaused, event::OverlayShown,
                 event::RemoteSessionChanged, event::DisplayMirroringChanged,
                 event::ClipboardImageCleared, event::InjectedInput, event::WebViewFailed>;

inline constexpr std::size_t INTEGRITY_EVENT_KINDS = std::variant_size_v<IntegrityEvent>;
static_assert(INTEGRITY_EVENT_KINDS == 17);

// The kind's JSON word ("focus_lost", ...) and its debug name ("FocusLost", ...).
std::string_view json_word(const IntegrityEvent& event) noexcept;
std::string_view variant_name(const IntegrityEvent& event) noexcept;

} // namespace orlu
