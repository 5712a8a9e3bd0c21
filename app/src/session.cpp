/*
 * Holds the session's phase behind a mutex and lets it move only forward: Launching, Ready,
 * ExitAllowed, Quitting. Each transition checks and sets the phase under one lock, so two threads
 * can't both make the same step.
 */
#include "orlu/app/session.hpp"

#include "orlu/app/page_script.hpp"
#include "orlu/app/window.hpp"

#include <framework/app.hpp>

namespace orlu::app {

std::string_view phase_name(SessionPhase phase) noexcept {
    switch (phase) {
    case SessionPhase::Launching:
        return "Launching";
    case SessionPhase::Ready:
        return "Ready";
    case SessionPhase::ExitAllowed:
        return "ExitAllowed";
    case SessionPhase::Quitting:
        return "Quitting";
    }
    return "Quitting";
}

std::string to_string(const TransitionError& error) {
    return fmt::format("{}", error);
}

SessionPhase SessionState::phase() const {
    const std::lock_guard lock(m_mutex);
    return m_phase;
}

bool SessionState::mark_ready() {
    const std::lock_guard lock(m_mutex);
    if (m_phase != SessionPhase::Launching)
        return false;
    m_phase = SessionPhase::Ready;
    return true;
}

bool SessionState::allow_exit() {
    const std::lock_guard lock(m_mutex);
    // Relies on the declaration order of the phases. Launching and Ready both pass, so exit can be
    // allowed before the page was ever ready.
    if (m_phase > SessionPhase::Ready)
        return false;
    m_phase = SessionPhase::ExitAllowed;
    return true;
}

void SessionState::refuse() {
    (void)allow_exit();
}

std::optional<TransitionError> SessionState::begin_quitting() {
    const std::lock_guard lock(m_mutex);
    // Quitting can't be reached directly from Ready: allow_exit has to come first. The error
    // carries the phase found, for the caller's message.
    if (m_phase != SessionPhase::ExitAllowed)
        return TransitionError{.from = m_phase, .to = SessionPhase::Quitting};
    m_phase = SessionPhase::Quitting;
    return std::nullopt;
}

// Exit is allowed before the window is looked up, so a missing window doesn't keep the session
// closed.
void show_outdated(const framework::App& app) {
    (void)app.state<SessionState>().allow_exit();
    auto window = exam_window(app);
    if (!window)
        return;
    // A failed navigation is dropped: the phase already lets the candidate leave.
    (void)window->navigate(std::string(
        local_page_url(fmt::format("refusal={}", refusal_name(Refusal::Outdated))).get_href()));
}

} // namespace orlu::app
