#pragma once
// How far the candidate's session has come and, above all, whether leaving needs the candidate's
// confirmation. The phase only ever moves forward.

#include <cstdint>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace framework {
class App;
}

namespace orlu::app {

// The order matters: a phase at most Ready is Launching or Ready.
enum class SessionPhase : std::uint8_t { Launching, Ready, ExitAllowed, Quitting };

std::string_view phase_name(SessionPhase phase) noexcept;

// A refused move: where the phase was and where it was meant to go.
struct TransitionError {
    SessionPhase from;
    SessionPhase to;

    bool operator==(const TransitionError&) const = default;
};

// "cannot move from Launching to Quitting"
std::string to_string(const TransitionError& error);

// The shared phase. Every read or change holds the mutex for that one step only, and no other lock
// is ever taken while it is held.
class SessionState {
public:
    static constexpr std::string_view STATE_NAME = "orlu_app::session::SessionState";

    SessionState() = default;
    // Moved once, into the framework's managed state, before any other thread can see it.
    SessionState(SessionState&& other) noexcept : m_phase(other.phase()) {}
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    [[nodiscard]] SessionPhase phase() const;

    // Launching -> Ready, when a frontend page has finished loading. Any other phase refuses.
    [[nodiscard]] bool mark_ready();

    // Launching or Ready -> ExitAllowed; ExitAllowed and Quitting stay. Returns whether it moved.
    bool allow_exit();

    // A refusal found at start-up: leaving needs no confirmation any more.
    void refuse();

    // ExitAllowed -> Quitting: nothing when it moved, otherwise the refused move (which quit logs
    // as "not quitting: ..."). Only one caller can make this move; every later one is refused.
    [[nodiscard]] std::optional<TransitionError> begin_quitting();

private:
    mutable std::mutex m_mutex;
    SessionPhase m_phase = SessionPhase::Launching;
};

// The launcher's outdated answer, as a main-thread task: leaving needs no confirmation any more,
// and the exam window shows the local page's outdated message. The lockdown stays in force.
void show_outdated(const framework::App& app);

} // namespace orlu::app

// Phases format as their bare names; width and alignment are not applied.
template <>
struct fmt::formatter<orlu::app::SessionPhase> {
    constexpr auto parse(fmt::format_parse_context& context) {
        auto it = context.begin();
        while (it != context.end() && *it != '}')
            ++it;
        return it;
    }
    template <typename Context>
    auto format(orlu::app::SessionPhase phase, Context& context) const {
        const std::string_view name = orlu::app::phase_name(phase);
        return std::copy(name.begin(), name.end(), context.out());
    }
};

template <>
struct fmt::formatter<orlu::app::TransitionError> : fmt::formatter<orlu::app::SessionPhase> {
    template <typename Context>
    auto format(const orlu::app::TransitionError& error, Context& context) const {
        return fmt::format_to(context.out(), "cannot move from {} to {}", error.from, error.to);
    }
};
