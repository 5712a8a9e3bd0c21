#pragma once
// The one interface through which the shell locks the machine, and the report that describes the
// state of the lock. The Windows lockdown implements it; the shell core holds and calls it.

#include "orlu/base/result.hpp"
#include "orlu/core/integrity_event.hpp"
#include "orlu/core/measure.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orlu {

// The fixed failure reasons a lockdown uses besides the texts of its failed steps.
inline constexpr std::string_view REASON_NOT_APPLIED = "the lockdown hasn't been applied";
inline constexpr std::string_view REASON_NOT_WIN32 = "the exam window isn't a Win32 window";
inline constexpr std::string_view REASON_NO_WINDOW = "the exam window doesn't exist";
inline constexpr std::string_view REASON_WINDOW_GONE = "the exam window is gone";
inline constexpr std::string_view REASON_RESTORED = "the lockdown was restored";

// The state of one measure: in force, not in force (and why), or not offered by this platform.
class Outcome {
public:
    enum class Kind : std::uint8_t { Applied, Failed, Unsupported };

    static Outcome applied() { return Outcome(Kind::Applied, {}); }
    static Outcome failed(std::string reason) { return Outcome(Kind::Failed, std::move(reason)); }
    static Outcome unsupported() { return Outcome(Kind::Unsupported, {}); }

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] bool is_applied() const noexcept { return m_kind == Kind::Applied; }
    [[nodiscard]] bool is_failed() const noexcept { return m_kind == Kind::Failed; }
    [[nodiscard]] bool is_unsupported() const noexcept { return m_kind == Kind::Unsupported; }
    // The failure's reason; empty unless failed.
    [[nodiscard]] const std::string& reason() const noexcept { return m_reason; }

    bool operator==(const Outcome&) const = default;

private:
    Outcome(Kind kind, std::string reason) : m_kind(kind), m_reason(std::move(reason)) {}

    Kind m_kind;
    std::string m_reason;
};

// What the lockdown measured about the machine. Absent values have not been measured (or could not
// be read).
struct Signals {
    std::optional<bool> hypervisor_present;
    std::optional<bool> virtual_machine;
    std::optional<bool> remote_session;
    std::size_t display_count = 0;
    std::optional<bool> display_mirrored;

    bool operator==(const Signals&) const = default;
};

// A value: handing a report out copies it. Every report a lockdown hands out holds all nine
// measures; the map keeps them in Measure order.
struct LockdownReport {
    std::map<Measure, Outcome> measures;
    Signals signals;

    bool operator==(const LockdownReport&) const = default;
};

// All nine measures unsupported, no display counted, no signal measured.
LockdownReport fresh_report();

// The only way a measure changes between apply and restore. Success makes it applied; a failure
// makes it failed with the reason and, when it was applied until now, appends MeasureLost to
// `pending`.
void update_measure(LockdownReport& report, Measure measure, const Result<void>& result,
                    std::vector<IntegrityEvent>& pending);

// Whether the report holds Applied for DisplayCover.
bool display_cover_applied(const LockdownReport& report) noexcept;

// Debug forms, as log lines show them:
//   LockdownReport { measures: {CaptureExclusion: Applied, ...}, signals: Signals { ... } }
std::string debug_form(Measure measure);
std::string debug_form(const Outcome& outcome);
std::string debug_form(const Signals& signals);
std::string debug_form(const LockdownReport& report);

// The compact JSON form: {"measures":{"capture_exclusion":{"status":"applied"},...},
// "signals":{"hypervisor_present":null,...}}, all nine measures in order, absent signals null.
std::string report_json(const LockdownReport& report);

// The exam window's native handle. Only the Win32 form is lockable on Windows; any other is
// refused with REASON_NOT_WIN32.
struct Win32Window {
    std::uintptr_t hwnd = 0;
    bool operator==(const Win32Window&) const = default;
};
struct OtherWindow {
    std::string platform; // such as "gtk" or "headless"
    bool operator==(const OtherWindow&) const = default;
};
using ExamWindowHandle = std::variant<Win32Window, OtherWindow>;

// The platform lockdown. Every operation runs on the main thread, one at a time. An implementation
// must call restore() from its own destructor: destroying a lockdown undoes the lock before its
// state is released (the base destructor cannot reach the derived restore).
class Lockdown {
public:
    virtual ~Lockdown() = default;
    Lockdown(const Lockdown&) = delete;
    Lockdown& operator=(const Lockdown&) = delete;

    // Locks the machine around the exam window, undoing any earlier application first, and
    // returns a copy of the resulting report. A window it cannot lock is refused in the report.
    virtual LockdownReport apply(ExamWindowHandle window) = 0;
    // The per-second upkeep; returns the events gathered since the previous call, in order.
    virtual std::vector<IntegrityEvent> tick() = 0;
    // A copy of the current report.
    [[nodiscard]] virtual LockdownReport report() const = 0;
    // Undoes every measure in force; on a lockdown that is not applied it does nothing at all.
    virtual void restore() = 0;
    // The display names of the running disallowed applications, sorted and without duplicates.
    virtual std::vector<std::string> applications() = 0;

protected:
    Lockdown() = default;
};

} // namespace orlu
